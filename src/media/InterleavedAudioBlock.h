#pragma once

// A block of interleaved sample data as a reader delivers it from a file:
// sample frames one after the other, each holding one sample per channel.

#include "media/WaveFormat.h"
#include "system/AlignedBuffer.h"

#include <cstdint>

namespace Media {

struct InterleavedAudioBlock {
    // The sample data; its size field is the byte count.
    System::AlignedBuffer bytes;
    // 1 integer PCM, 3 IEEE float.
    std::uint32_t format = 0;
    // Samples per second; the conversion to float does not use it.
    std::uint32_t samplingRate = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t channels = 0;

    // Takes format, rate, bits and channels from a file's format record.
    void describe(const WaveFormat& wave)
    {
        format = wave.formatTag;
        samplingRate = wave.samplesPerSec;
        bitsPerSample = wave.bitsPerSample;
        channels = wave.channels;
    }
};

} // namespace Media
