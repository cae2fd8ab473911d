#pragma once

// The obj functions that read and write pixels: pixeloption, getpixel,
// putpixel, copypixel, getpixeldata and putpixeldata. Each is the body of
// its obj table entry, run through LuaInstance::callProtected, and acts on
// the active run.

namespace Lua {
struct lua_State;
}

namespace Plugin {

int objPixelOption(Lua::lua_State* state);
int objGetPixel(Lua::lua_State* state);
int objPutPixel(Lua::lua_State* state);
int objCopyPixel(Lua::lua_State* state);
int objGetPixelData(Lua::lua_State* state);
int objPutPixelData(Lua::lua_State* state);

} // namespace Plugin
