#include "platform/AudioDevice.h"
#include "platform/SdlAudioInternal.h"

#include <SDL.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace Platform {

namespace {

// The one place this file builds its failures, so the throw sites switch to the
// system's exception builders in one step.
[[noreturn]] void throwSdlCallFailed(const char* call, const char* place, const std::string& detail)
{
    throw std::runtime_error(fmt::format("{}: {} failed: {}", place, call, detail));
}

// Frames per block asked of the pull function: about 21 ms at 48 kHz, short
// enough for a responsive volume change, long enough not to starve.
constexpr int blockFrames = 1024;
// The longest block lasts a quarter second (the rate divided by this). On the
// drivers without a sound card of their own (dummy, disk) SDL's device thread
// sleeps one block's duration between pull calls, paused or not, and closing
// the device waits for that sleep and two blocks more: 1024 frames at a rate
// of 1 Hz would keep the close waiting for most of an hour.
constexpr int longestBlockDivisor = 4;

// The block for the rate: 1024 frames at every rate of 4096 Hz and up, a
// quarter second of frames below, one frame at the least (a second at 1 Hz).
Uint16 blockFramesAt(int sampleRate)
{
    return static_cast<Uint16>(std::clamp(sampleRate / longestBlockDivisor, 1, blockFrames));
}

} // namespace

namespace Internal {

int startSdlAudio()
{
    // Over the environment too: the editor never reads SDL's quit event, so
    // SDL's handlers would only keep SIGINT and SIGTERM from ending it.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    return SDL_InitSubSystem(SDL_INIT_AUDIO);
}

} // namespace Internal

AudioDevice::AudioDevice(PullFunction pull) : pull_(std::move(pull)) {}

AudioDevice::~AudioDevice()
{
    close();
}

AudioDevice::Lock::Lock(const AudioDevice& device) : lockedDevice_(device.deviceId_)
{
    if (lockedDevice_ != 0)
        SDL_LockAudioDevice(lockedDevice_);
}

AudioDevice::Lock::~Lock()
{
    if (lockedDevice_ != 0)
        SDL_UnlockAudioDevice(lockedDevice_);
}

void AudioDevice::initialize()
{
    if (subsystemStarted_)
        return;
    // Only the audio subsystem: video, events and input stay with Qt.
    if (Internal::startSdlAudio() != 0)
        throwSdlCallFailed("SDL_InitSubSystem", "Platform::AudioDevice::initialize", SDL_GetError());
    subsystemStarted_ = true;
}

void AudioDevice::open(int sampleRate)
{
    if (sampleRate <= 0) {
        throwSdlCallFailed("SDL_OpenAudioDevice", "Platform::AudioDevice::open",
                           fmt::format("invalid sampling rate {}", sampleRate));
    }
    if (isOpen()) {
        if (format_.sampleRate == sampleRate)
            return;
        close();
    }

    initialize();

    SDL_AudioSpec desired{};
    desired.freq = sampleRate;
    desired.format = AUDIO_F32SYS;
    desired.channels = channelCount;
    desired.samples = blockFramesAt(sampleRate);
    desired.callback = &AudioDevice::audioCallback;
    desired.userdata = this;

    // No changes allowed: SDL converts to whatever the hardware takes, so the
    // callback always sees float stereo at the asked rate.
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, 0);
    if (device == 0) {
        const std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted_ = false;
        throwSdlCallFailed("SDL_OpenAudioDevice", "Platform::AudioDevice::open", error);
    }

    deviceId_ = device;
    paused_ = true; // SDL opens devices paused
    format_.sampleRate = obtained.freq;
    format_.channels = obtained.channels;
    format_.bitsPerSample = SDL_AUDIO_BITSIZE(obtained.format);
    format_.floatSamples = SDL_AUDIO_ISFLOAT(obtained.format);
    format_.bufferFrames = obtained.samples;
}

void AudioDevice::close() noexcept
{
    if (deviceId_ != 0) {
        // Waits for a running callback to return before the device goes.
        SDL_CloseAudioDevice(deviceId_);
        deviceId_ = 0;
    }
    if (subsystemStarted_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted_ = false;
    }
    paused_ = true;
    format_ = AudioFormat{};
}

void AudioDevice::setPaused(bool paused)
{
    if (!isOpen()) {
        throwSdlCallFailed("SDL_PauseAudioDevice", "Platform::AudioDevice::setPaused", "the audio device is not open");
    }
    // SDL changes the flag under the device lock, which the callback holds
    // while it runs: after a pause returns, no callback is running.
    SDL_PauseAudioDevice(deviceId_, paused ? 1 : 0);
    paused_ = paused;
}

std::string AudioDevice::driverName() const
{
    const char* name = isOpen() ? SDL_GetCurrentAudioDriver() : nullptr;
    return name != nullptr ? std::string(name) : std::string();
}

void AudioDevice::audioCallback(void* userData, std::uint8_t* stream, int lengthBytes)
{
    static_cast<AudioDevice*>(userData)->fill(stream, lengthBytes);
}

void AudioDevice::fill(std::uint8_t* stream, int lengthBytes) noexcept
{
    const std::size_t bytes = lengthBytes > 0 ? static_cast<std::size_t>(lengthBytes) : 0;
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(channelCount);
    const std::size_t frames = bytes / frameBytes;
    float* samples = reinterpret_cast<float*>(stream);

    std::size_t written = 0;
    if (pull_ && frames > 0) {
        // No exception may unwind into SDL's C thread.
        try {
            written = std::min(pull_(samples, frames), frames);
        } catch (...) {
            pullFailures_.fetch_add(1);
            written = 0;
        }
    }
    // Whatever the pull function left unwritten plays as silence (0.0f is all
    // zero bits).
    std::memset(stream + written * frameBytes, 0, bytes - written * frameBytes);
}

} // namespace Platform
