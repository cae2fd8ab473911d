#pragma once

// The obj functions that run filter effects on the object image in the
// middle of a script: obj.effect (the filters after the script's own effect
// in the chain, or one built-in video filter by its display name with name
// and value pairs for its items) and obj.filter, which this system does not
// offer. Each is the body of its obj table entry, entered through
// LuaInstance::callProtected after the entry checked for a render object
// where it needs one.

namespace Lua {
struct lua_State;
}

namespace Plugin::LuaFunctions {

int effect(Lua::lua_State* state);
int filter(Lua::lua_State* state);

} // namespace Plugin::LuaFunctions
