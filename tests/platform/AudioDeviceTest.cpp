#include "platform/AudioDevice.h"

#include "platform/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using PlatformTest::ScopedEnvironment;

// Records the pull calls the audio thread makes and lets the test wait for
// them with a time limit. Each block it fills goes on counting where the
// block before ended (1, 2, 3... over both channels), so what a driver wrote
// tells which samples it was handed, in which order.
class PullRecorder {
public:
    std::size_t operator()(float* samples, std::size_t frameCount)
    {
        std::lock_guard lock(mutex_);
        ++calls_;
        lastFrames_ = frameCount;
        sawSamples_ = samples != nullptr;
        if (samples != nullptr) {
            for (std::size_t index = 0; index < frameCount * 2; ++index)
                samples[index] = static_cast<float>(++samplesWritten_);
        }
        changed_.notify_all();
        return frameCount;
    }

    bool waitForCalls(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return calls_ >= count; });
    }

    int calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t lastFrames() const
    {
        std::lock_guard lock(mutex_);
        return lastFrames_;
    }
    bool sawSamples() const
    {
        std::lock_guard lock(mutex_);
        return sawSamples_;
    }
    std::uint32_t samplesWritten() const
    {
        std::lock_guard lock(mutex_);
        return samplesWritten_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    std::size_t lastFrames_ = 0;
    bool sawSamples_ = false;
    std::uint32_t samplesWritten_ = 0;
};

// Tests never play through a real sound card.
class AudioDeviceTest : public ::testing::Test {
protected:
    ScopedEnvironment dummyDriver_{"SDL_AUDIODRIVER", "dummy"};
    PullRecorder recorder_;
    Platform::AudioDevice device_{[this](float* samples, std::size_t frames) { return recorder_(samples, frames); }};
};

TEST_F(AudioDeviceTest, OpensFloatStereoAt48000Hz)
{
    device_.open();
    ASSERT_TRUE(device_.isOpen());
    EXPECT_EQ(device_.driverName(), "dummy");

    const Platform::AudioFormat& format = device_.format();
    EXPECT_EQ(format.sampleRate, 48000);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.bitsPerSample, 32);
    EXPECT_TRUE(format.floatSamples);
    EXPECT_GT(format.bufferFrames, 0);
    EXPECT_TRUE(device_.isPaused());
}

TEST_F(AudioDeviceTest, PullFunctionRunsOnlyWhileUnpaused)
{
    device_.open();
    // Opened paused: the audio thread does not ask for samples.
    EXPECT_FALSE(recorder_.waitForCalls(1, 100ms));

    device_.setPaused(false);
    ASSERT_TRUE(recorder_.waitForCalls(2, 30s)) << "the pull function was never called";
    EXPECT_EQ(recorder_.lastFrames(), static_cast<std::size_t>(device_.format().bufferFrames));
    EXPECT_TRUE(recorder_.sawSamples());

    // After pausing returns, no further block is pulled.
    device_.setPaused(true);
    const int callsAtPause = recorder_.calls();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(recorder_.calls(), callsAtPause);

    device_.close();
    EXPECT_FALSE(device_.isOpen());
}

TEST_F(AudioDeviceTest, OpeningAndClosingTwiceAreSafe)
{
    device_.open();
    device_.open(); // same rate: the open device stays
    EXPECT_TRUE(device_.isOpen());
    EXPECT_EQ(device_.format().sampleRate, 48000);

    device_.close();
    device_.close();
    EXPECT_FALSE(device_.isOpen());
    EXPECT_EQ(device_.format().sampleRate, 0);
    EXPECT_EQ(device_.driverName(), "");

    // The subsystem was stopped cleanly: it starts again.
    device_.open();
    device_.setPaused(false);
    EXPECT_TRUE(recorder_.waitForCalls(1, 30s));
}

TEST_F(AudioDeviceTest, OpeningAtAnotherRateReopensPaused)
{
    device_.open();
    device_.setPaused(false);
    device_.open(44100);
    EXPECT_TRUE(device_.isOpen());
    EXPECT_EQ(device_.format().sampleRate, 44100);
    EXPECT_EQ(device_.format().channels, 2);
    EXPECT_TRUE(device_.isPaused());
}

TEST_F(AudioDeviceTest, AThrowingPullFunctionDoesNotStopTheDevice)
{
    Platform::AudioDevice device([](float*, std::size_t) -> std::size_t { throw std::runtime_error("mixer failed"); });
    device.open();
    device.setPaused(false);
    // Several failures in a row: the audio thread lived through the first.
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (device.pullFailureCount() < 3 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(device.pullFailureCount(), 3u);
    device.close();
}

TEST_F(AudioDeviceTest, UnknownDriverFailsNamingTheCall)
{
    {
        ScopedEnvironment badDriver("SDL_AUDIODRIVER", "nosuchdriver");
        try {
            device_.open();
            FAIL() << "opened with a driver that does not exist";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("SDL_InitSubSystem"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(device_.isOpen());
    }
    // The failed attempt left nothing behind.
    device_.open();
    EXPECT_EQ(device_.driverName(), "dummy");
}

TEST_F(AudioDeviceTest, NoPullCallRunsWhileTheLockIsHeld)
{
    std::atomic<bool> locked{false};
    std::atomic<int> callsInsideLock{0};
    std::atomic<int> calls{0};
    Platform::AudioDevice device([&](float*, std::size_t frames) {
        if (locked.load())
            callsInsideLock.fetch_add(1);
        calls.fetch_add(1);
        return frames;
    });
    {
        // Closed: the lock is no lock and does not block.
        Platform::AudioDevice::Lock idle(device);
    }
    device.initialize();
    device.initialize(); // safe to repeat
    device.open();
    device.setPaused(false);
    for (int round = 0; round < 20; ++round) {
        Platform::AudioDevice::Lock lock(device);
        locked.store(true);
        std::this_thread::sleep_for(3ms);
        locked.store(false);
    }
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (calls.load() < 3 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(2ms);
    EXPECT_GE(calls.load(), 3);
    EXPECT_EQ(callsInsideLock.load(), 0);
    device.close();
}

// The rates whose blocks of 1024 frames last a quarter second or less keep
// them: the pull function is asked for what it always was.
TEST_F(AudioDeviceTest, RatesFrom4096HzPullBlocksOf1024Frames)
{
    for (const int rate : {4096, 8000, 22050, 44100, 48000, 96000, 192000}) {
        SCOPED_TRACE(rate);
        PullRecorder recorder;
        Platform::AudioDevice device([&](float* samples, std::size_t frames) { return recorder(samples, frames); });
        device.open(rate);
        EXPECT_EQ(device.format().sampleRate, rate);
        EXPECT_EQ(device.format().bufferFrames, 1024);
        device.setPaused(false);
        ASSERT_TRUE(recorder.waitForCalls(2, 30s)) << "the pull function was never called";
        EXPECT_EQ(recorder.lastFrames(), 1024u);
        device.close();
    }
}

// SDL's disk driver writes what the device plays to a file: at the ordinary
// rates that is, between the silence of the paused device, every sample the
// pull function wrote, in order and unchanged, in blocks of 1024 frames.
TEST_F(AudioDeviceTest, OrdinaryRatesHandTheDriverThePulledSamplesUnchanged)
{
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        TestSupport::TempFolder folder;
        const std::filesystem::path played = folder.path() / "played.raw";
        ScopedEnvironment diskDriver("SDL_AUDIODRIVER", "disk");
        ScopedEnvironment diskFile("SDL_DISKAUDIOFILE", played.string());
        PullRecorder recorder;
        Platform::AudioDevice device([&](float* samples, std::size_t frames) { return recorder(samples, frames); });
        device.open(rate);
        ASSERT_EQ(device.driverName(), "disk");
        device.setPaused(false);
        ASSERT_TRUE(recorder.waitForCalls(4, 30s)) << "the pull function was never called";
        device.setPaused(true);
        const std::uint32_t written = recorder.samplesWritten();
        device.close();

        std::ifstream in(played, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size() % (1024 * 2 * sizeof(float)), 0u) << bytes.size();
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        std::size_t first = 0;
        while (first < samples.size() && samples[first] == 0.0f)
            ++first;
        ASSERT_EQ(first % 2048, 0u) << "the samples did not start a block";
        ASSERT_GE(samples.size() - first, written);
        std::uint32_t mismatches = 0;
        for (std::uint32_t index = 0; index < written; ++index)
            mismatches += samples[first + index] != static_cast<float>(index + 1) ? 1 : 0;
        EXPECT_EQ(mismatches, 0u);
        std::uint32_t afterwards = 0;
        for (std::size_t index = first + written; index < samples.size(); ++index)
            afterwards += samples[index] != 0.0f ? 1 : 0;
        EXPECT_EQ(afterwards, 0u) << "the driver played samples nobody pulled";
    }
}

struct TinyRate {
    int rate;
    int blockFrames;
};

void PrintTo(const TinyRate& tiny, std::ostream* out)
{
    *out << tiny.rate << " Hz, blocks of " << tiny.blockFrames << " frames";
}

// At the rates whose 1024 frames would last longer than a quarter second the
// block is a quarter second of frames, one at the least; the device closes
// within seconds. Each rate runs in a child process that SIGALRM ends when
// the close hangs (at 1 Hz blocks of 1024 frames kept it waiting for most of
// an hour).
class AudioDeviceDeathTest : public testing::TestWithParam<TinyRate> {};

INSTANTIATE_TEST_SUITE_P(Rates, AudioDeviceDeathTest,
                         testing::Values(TinyRate{1, 1}, TinyRate{3, 1}, TinyRate{8, 2}, TinyRate{1000, 250},
                                         TinyRate{4095, 1023}),
                         [](const testing::TestParamInfo<TinyRate>& info) {
                             return std::to_string(info.param.rate) + "Hz";
                         });

TEST_P(AudioDeviceDeathTest, TinyRatesPullShortBlocksAndCloseWithinSeconds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnvironment dummyDriver("SDL_AUDIODRIVER", "dummy");
    const TinyRate expected = GetParam();
    EXPECT_EXIT(
        {
            // Three blocks of a second at 1 Hz, many times over.
            ::alarm(60);
            PullRecorder recorder;
            Platform::AudioDevice device([&](float* samples, std::size_t frames) { return recorder(samples, frames); });
            device.open(expected.rate);
            const int obtained = device.format().bufferFrames;
            device.setPaused(false);
            const bool pulled = recorder.waitForCalls(1, 20s);
            device.setPaused(true);
            device.close();
            if (obtained != expected.blockFrames || !pulled ||
                recorder.lastFrames() != static_cast<std::size_t>(expected.blockFrames)) {
                std::fprintf(stderr, "block of %d frames, %s of %zu\n", obtained, pulled ? "pulled" : "never pulled",
                             recorder.lastFrames());
                std::_Exit(2);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// SDL's audio subsystem leaves SIGTERM and SIGINT to their default action,
// which ends the process: its handlers only queue a quit event, which nothing
// here reads.
class AudioDeviceSignalDeathTest : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, AudioDeviceSignalDeathTest, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST_P(AudioDeviceSignalDeathTest, SignalEndsTheProcessWhileTheDeviceIsOpen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnvironment dummyDriver("SDL_AUDIODRIVER", "dummy");
    ScopedEnvironment sdlMayTakeSignals("SDL_NO_SIGNAL_HANDLERS", "0");
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            PullRecorder recorder;
            Platform::AudioDevice device([&](float* samples, std::size_t frames) { return recorder(samples, frames); });
            device.open();
            device.setPaused(false);
            recorder.waitForCalls(1, 30s);
            ::raise(signal);
            std::_Exit(0);
        },
        testing::KilledBySignal(signal), "");
}

TEST_F(AudioDeviceTest, PausingAClosedDeviceThrows)
{
    EXPECT_THROW(device_.setPaused(false), std::runtime_error);
    EXPECT_THROW(device_.open(0), std::runtime_error);
}

} // namespace
