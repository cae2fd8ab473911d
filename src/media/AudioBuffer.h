#pragma once

// A block of audio as the system holds it everywhere inside: planar 32-bit
// float, one array per channel, at most two channels, nominal full scale
// ±1.0. Each array is 32-byte aligned and padded to a multiple of 32 bytes (8
// floats). Channel 1 of a one-channel buffer reads as channel 0. Copies are
// made only through clone().

#include "system/AlignedBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

struct RawAudioBuffer;

class AudioBuffer {
public:
    // Samples in one Fourier window of the spectrum analyses.
    static constexpr std::uint32_t fourierSize = 2048;
    // Levels of both analyses run from 0 to this value.
    static constexpr float levelMax = 32767.0f;

    AudioBuffer() = default;
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;
    AudioBuffer(AudioBuffer&&) noexcept = default;
    AudioBuffer& operator=(AudioBuffer&&) noexcept = default;

    // Sets both counts and makes channel 0 (and channel 1 for 2 channels)
    // hold that many floats; for any other channel count channel 1 is freed.
    // An array is reallocated only when it is too small, so the contents are
    // undefined afterwards.
    void allocate(std::uint32_t samples, std::uint32_t channels);

    // Channel 0 for channel 0 or a one-channel buffer, else channel 1.
    float* getChannelData(std::uint32_t channel);
    const float* getChannelData(std::uint32_t channel) const;

    // Sets every sample of the used channels to 0.
    void clear();
    // Sets the samples from position to the end to 0; nothing when position
    // is at or past the end.
    void clearFrom(std::uint32_t position);

    // Copies source samples [begin, end) here from position on, limited to
    // the space left; returns position plus the count copied (position when
    // end ≤ begin or nothing is left). Channel 0 takes the source's channel
    // 0; then this buffer's second channel takes the source's second, where
    // the second channel of a one-channel side is its channel 0. So a mono
    // source fills both channels of a stereo buffer, and a mono buffer ends up
    // holding a stereo source's channel 1.
    std::uint32_t copyFrom(std::uint32_t position, const AudioBuffer& source, std::uint32_t begin, std::uint32_t end);

    std::unique_ptr<AudioBuffer> clone() const;

    // Interleaves into the target's format, chosen by its channels, format
    // and bits: 16-bit PCM stereo (rounded to nearest, ties to even, clamped),
    // float stereo, or float mono as the sum of both channels. Sets the
    // target's samples and sizes its bytes. Any other combination throws
    // "audio format not supported.".
    void convertTo(RawAudioBuffer& target) const;

    // Level spectrum of the whole buffer in min(bandCount, 1024) bands, band
    // 0 the lowest frequencies, each in [0, 32767]: 512 logarithmic bands of
    // the peak level over every 2048-sample window of both channels,
    // smoothed, resampled to the band count and smoothed again.
    std::vector<float> getSpectrum(std::int32_t bandCount) const;
    // Magnitudes × 48 of the 2048-point transform of the mono mix, bins 0 to
    // 1023, each at most 32767. Every window overwrites the previous one, so
    // the result describes the last window.
    std::vector<float> getFourier() const;

    System::AlignedBuffer channel0;
    // Empty for a one-channel buffer.
    System::AlignedBuffer channel1;
    std::uint32_t channels = 0;
    // Samples per channel.
    std::uint32_t samples = 0;
};

} // namespace Media
