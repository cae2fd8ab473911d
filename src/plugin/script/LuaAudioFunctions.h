#pragma once

// obj.getaudio: the sound at the run's current frame, as sample values, a
// level spectrum or the raw Fourier magnitudes, so that pictures can follow
// audio. The sound is the scene's own mix, rendered for the frame on the
// script's thread, or a media file's audio over the frame's sample window
// through the audio cache. The body of its obj table entry, entered through
// LuaInstance::callProtected.

namespace Lua {
struct lua_State;
}

namespace Plugin::LuaFunctions {

int getAudio(Lua::lua_State* state);

} // namespace Plugin::LuaFunctions
