#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

// The format the audio device was opened with, as the driver reported it.
struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool floatSamples = false;
    int bufferFrames = 0; // frames asked of the pull function per call
};

// The sound output of the process: SDL2's audio subsystem (and nothing else of
// SDL) with one device playing interleaved 32-bit float stereo. The device
// pulls its samples: on SDL's audio thread it calls the function the owner
// gave, which fills a block and returns how many frames it wrote; the rest of
// the block plays as silence. The pull function runs under the device lock,
// so the owner guards the data it reads with a Lock. A block is 1024 frames,
// or a quarter second of frames at rates below 4096 Hz (one frame at the
// least): closing waits for up to three blocks' time, under a second at every
// rate from 4 Hz, three seconds at 1 Hz. Opened paused. Failures throw
// std::runtime_error.
class AudioDevice {
public:
    // Fills up to frameCount frames (frameCount × channels floats, interleaved)
    // and returns the number of frames written. Called on the audio thread; it
    // must not block for long. An exception it throws is caught and counted,
    // and that block plays as silence.
    using PullFunction = std::function<std::size_t(float* samples, std::size_t frameCount)>;

    static constexpr int defaultSampleRate = 48000;
    static constexpr int channelCount = 2;

    explicit AudioDevice(PullFunction pull);
    ~AudioDevice();

    // The audio thread holds a pointer to this object while a device is open.
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Holds the device lock for its lifetime: no pull call runs meanwhile.
    // Does nothing while the device is closed (then there is no audio thread).
    class Lock {
    public:
        explicit Lock(const AudioDevice& device);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        std::uint32_t lockedDevice_;
    };

    // Starts the audio subsystem with the driver SDL_AUDIODRIVER names (or
    // the first that works). Safe to repeat; open() calls it too.
    void initialize();
    // Starts the audio subsystem and opens the default device, paused. Opening
    // an open device at the same rate does nothing; at another rate the device
    // is closed and opened again at the new rate (paused).
    void open(int sampleRate = defaultSampleRate);
    // Closes the device (waiting for a running pull call to return) and stops
    // the audio subsystem. Safe to repeat.
    void close() noexcept;
    bool isOpen() const { return deviceId_ != 0; }

    // While paused the pull function is not called. Once setPaused(true) has
    // returned, no call is running and none starts.
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

    // The obtained format of the open device (all zero when closed).
    const AudioFormat& format() const { return format_; }
    // The SDL audio driver in use ("pulseaudio", "alsa", "dummy"...), or empty.
    std::string driverName() const;

    // How many times the pull function threw since the device was made.
    std::uint64_t pullFailureCount() const { return pullFailures_.load(); }

private:
    static void audioCallback(void* userData, std::uint8_t* stream, int lengthBytes);
    void fill(std::uint8_t* stream, int lengthBytes) noexcept;

    PullFunction pull_;
    std::uint32_t deviceId_ = 0;
    bool subsystemStarted_ = false;
    bool paused_ = true;
    AudioFormat format_;
    std::atomic<std::uint64_t> pullFailures_{0};
};

} // namespace Platform
