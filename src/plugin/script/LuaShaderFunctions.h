#pragma once

// The obj functions that run a script's own shaders: pixelshader (one
// full-target quad into one buffer) and computeshader (thread groups
// writing any number of buffers as images). The shaders are the blocks of
// the script text, compiled on first use into the script definition's
// shader table. Each function is the body of its obj table entry, run
// through LuaInstance::callProtected, and acts on the active run.

namespace Lua {
struct lua_State;
}

namespace Plugin {

int objPixelShader(Lua::lua_State* state);
int objComputeShader(Lua::lua_State* state);

} // namespace Plugin
