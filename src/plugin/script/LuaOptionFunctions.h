#pragma once

// obj.setoption and obj.getoption: the scripts' keyed access to the run's
// drawing settings (draw target, draw state, blend mode, sampler, culling,
// billboard, fixed-size focus), to the camera control's parameters, and to
// facts that are no plain object variables (a track's movement, the section
// count, the neighbouring script effects). Option names are compared
// exactly, case included. Each is the body of its obj table entry, run
// through LuaInstance::callProtected, and acts on the active run.

namespace Lua {
struct lua_State;
}

namespace Plugin {

int objSetOption(Lua::lua_State* state);
int objGetOption(Lua::lua_State* state);

} // namespace Plugin
