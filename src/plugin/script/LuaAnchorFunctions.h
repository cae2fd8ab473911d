#pragma once

// obj.setanchor: draggable handles on the edit preview for a list of 2-D or
// 3-D points a script keeps (in a table parameter of its effect, in its
// track parameters, or in a Lua table), and guide lines between them. The
// script effect's anchor handling moves the stored values when a handle is
// dragged. The body of its obj table entry, entered through
// LuaInstance::callProtected after the entry checked for a render object.

namespace Lua {
struct lua_State;
}

namespace Plugin::LuaFunctions {

int setAnchor(Lua::lua_State* state);

} // namespace Plugin::LuaFunctions
