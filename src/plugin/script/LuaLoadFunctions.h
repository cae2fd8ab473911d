#pragma once

// obj.load, which replaces the run's object image with a movie frame, a
// picture, laid-out text, a figure, a plain plane, a region of the frame or
// of the "tempbuffer", another layer's input picture or the image of the
// object rendered before; and setfont (also obj.setfont), which sets the
// thread's script font that text loading uses. Each is the body of its
// table entry, run through LuaInstance::callProtected on the active run.

#include <string>

namespace Lua {
struct lua_State;
}

namespace Plugin {

class ScriptPluginInstance;

int objLoad(Lua::lua_State* state);
int setFont(Lua::lua_State* state);

// A file argument (UTF-8) as a path: each "\" becomes "/"; a path that then
// begins with "/" is used as it stands, any other is taken relative to the
// run's script folder.
std::wstring resolveScriptPath(const ScriptPluginInstance& run, const char* path);

} // namespace Plugin
