#pragma once

// obj.copybuffer, which copies whole images between the buffers a script
// can name (the object image, the frame, the request cache's named images,
// and as a source an image file), and obj.clearbuffer, which fills one of
// them with a colour. Each is the body of its obj table entry, run through
// LuaInstance::callProtected on the active run.

namespace Lua {
struct lua_State;
}

namespace Plugin {

int objCopyBuffer(Lua::lua_State* state);
int objClearBuffer(Lua::lua_State* state);

} // namespace Plugin
