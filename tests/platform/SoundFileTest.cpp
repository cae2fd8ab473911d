// The sound that ends an export: a WAV file plays on an audio device of its
// own, which a thread closes once the sound has played; ending the program
// stops the threads still waiting and joins them. Runs on SDL's dummy driver,
// in a child process only: the audio library stays started once a sound has
// played, which would change what the other suites' devices find.
#include "platform/SoundFile.h"

#include "platform/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A mono 16-bit WAV file of frames samples of silence at 48000 Hz.
void writeSilence(const std::filesystem::path& path, std::uint32_t frames)
{
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            out.put(static_cast<char>((value >> shift) & 0xFF));
    };
    const auto u16 = [&](std::uint16_t value) {
        out.put(static_cast<char>(value & 0xFF));
        out.put(static_cast<char>(value >> 8));
    };
    const std::uint32_t bytes = frames * 2;
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);         // PCM
    u16(1);         // mono
    u32(48000);     // samples per second
    u32(48000 * 2); // bytes per second
    u16(2);         // bytes per frame
    u16(16);        // bits per sample
    out.write("data", 4);
    u32(bytes);
    out.write(std::string(bytes, '\0').data(), bytes);
}

// The threads this process runs now.
std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// The program ends after the sound has played and its device is closed, but
// before anything joined the thread that closed it: ending it must stop and
// join that thread without touching what the thread still reads.
TEST(SoundFileDeathTest, EndingTheProgramAfterASoundHasPlayedIsClean)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PlatformTest::ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    TestSupport::TempFolder folder;
    const std::filesystem::path sound = folder.path() / "done.wav";
    writeSilence(sound, 480);
    const std::filesystem::path notSound = folder.path() / "not.wav";
    std::ofstream(notSound) << "not a sound";
    EXPECT_EXIT(
        {
            std::string error;
            // Starts the audio library (a refused file still does), so that
            // what it keeps running counts in the threads before the sound.
            Platform::SoundFile::play(notSound.string(), error);
            // A sanitizer's runtime starts a thread of its own with the
            // program's first one: that one is made here, not by the sound.
            std::thread([] {}).join();
            const std::size_t before = threadCount();
            int status = 0;
            if (Platform::SoundFile::play(sound.string(), error)) {
                // The device's own thread and the one that closes it are
                // gone once the sound has played and the device is closed.
                const auto deadline = std::chrono::steady_clock::now() + 120s;
                while (threadCount() > before && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(10ms);
                status = threadCount() > before ? 3 : 0;
            } else {
                std::fprintf(stderr, "%s\n", error.c_str());
                status = 2;
            }
            // exit() runs the static destructors (the players' among them)
            // but not this test's own: its folder goes here.
            std::error_code ignored;
            std::filesystem::remove_all(folder.path(), ignored);
            std::exit(status);
        },
        ::testing::ExitedWithCode(0), "");
}

// While a sound plays, and after, SIGTERM and SIGINT keep their default
// action and end the program: the audio library's handlers would only queue
// a quit event, which nothing here reads.
class SoundFileSignalDeathTest : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, SoundFileSignalDeathTest, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST_P(SoundFileSignalDeathTest, SignalEndsTheProgramOnceASoundPlays)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PlatformTest::ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    PlatformTest::ScopedEnvironment sdlMayTakeSignals("SDL_NO_SIGNAL_HANDLERS", "0");
    TestSupport::TempFolder folder;
    const std::filesystem::path sound = folder.path() / "done.wav";
    writeSilence(sound, 48000);
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            std::string error;
            if (!Platform::SoundFile::play(sound.string(), error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::_Exit(2);
            }
            // The sound is read whole: its folder goes now, since neither
            // the signal nor _Exit runs this test's own destructors.
            std::error_code ignored;
            std::filesystem::remove_all(folder.path(), ignored);
            ::raise(signal);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(signal), "");
}

} // namespace
