#pragma once

// Plays a WAV file once, in the background, on an audio device of its own
// (never the player's): the sound that ends an export. The device closes by
// itself when the sound has played; sounds still playing when the program
// ends are cut off. Main thread only.

#include <cstdint>
#include <string>

namespace Platform {

class SoundFile {
public:
    SoundFile() = delete;

    // Loads the WAV file at path (UTF-8) and starts it; returns at once.
    // False, with the reason in error, when the file cannot be opened (what
    // is not a regular file never opens) or read as WAV, or no audio device
    // opens.
    static bool play(const std::string& path, std::string& error);
    // How many sounds started in this process.
    static std::uint64_t getStartCount();
};

} // namespace Platform
