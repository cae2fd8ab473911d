#include "platform/AudioDevice.h"

#include "platform/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using PlatformTest::ScopedEnvironment;

// Records the pull calls the audio thread makes and lets the test wait for
// them with a time limit.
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
                samples[index] = 0.25f;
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

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    std::size_t lastFrames_ = 0;
    bool sawSamples_ = false;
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

TEST_F(AudioDeviceTest, PausingAClosedDeviceThrows)
{
    EXPECT_THROW(device_.setPaused(false), std::runtime_error);
    EXPECT_THROW(device_.open(0), std::runtime_error);
}

} // namespace
