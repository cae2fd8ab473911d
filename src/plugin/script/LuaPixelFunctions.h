#pragma once

// The obj functions that read and write pixels: pixeloption, getpixel,
// putpixel, copypixel, getpixeldata and putpixeldata. Each is the body of a
// C function entered through LuaInstance::callProtected (the int is the
// entry's table index, unused) and acts on the active run.

namespace Lua {
struct lua_State;
}

namespace Plugin {

int objPixelOption(Lua::lua_State* state, int index);
int objGetPixel(Lua::lua_State* state, int index);
int objPutPixel(Lua::lua_State* state, int index);
int objCopyPixel(Lua::lua_State* state, int index);
int objGetPixelData(Lua::lua_State* state, int index);
int objPutPixelData(Lua::lua_State* state, int index);

} // namespace Plugin
