#pragma once

// The one way the platform's sources start SDL's audio subsystem (the
// player's device and the sounds played once). Platform layer only.

namespace Platform {
namespace Internal {

// Starts SDL's audio subsystem, as SDL_InitSubSystem(SDL_INIT_AUDIO) does,
// without the handlers SDL would install for SIGINT and SIGTERM: they only
// queue a quit event, which nothing here reads, so the signals would no
// longer end the editor once a sound had played. 0 on success; otherwise
// SDL_GetError() tells why.
int startSdlAudio();

} // namespace Internal
} // namespace Platform
