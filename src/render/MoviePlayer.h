#pragma once

// The movie player: paces preview playback and feeds the audio device. So far
// nothing plays: playback follows with the renderer. stop is what the rest of
// the program calls before it shows a box or changes the project.

namespace Render {

class MoviePlayer {
public:
    MoviePlayer() = default;
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Stops playback when it runs; does nothing when nothing plays. flag is
    // passed on to the playback state change (false from shutdown and from
    // boxes).
    void stop(bool flag);

    bool isPlaying() const { return playing_; }

private:
    bool playing_ = false;
};

} // namespace Render
