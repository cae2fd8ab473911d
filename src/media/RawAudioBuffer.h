#pragma once

// Interleaved output bytes made from a planar float buffer, for export and
// for the Fourier transform. The caller sets block size, format, bits and
// channels; AudioBuffer::convertTo sets samples and fills the bytes.

#include "system/AlignedBuffer.h"

#include <cstdint>

namespace Media {

struct RawAudioBuffer {
    // samples × blockSize bytes in the size field; the block behind them is
    // large enough for whole groups of 8 frames.
    System::AlignedBuffer bytes;
    // Sample frames held.
    std::uint32_t samples = 0;
    // Bytes per sample frame: 4 for 16-bit stereo or 32-bit mono, 8 for
    // 32-bit stereo.
    std::uint32_t blockSize = 0;
    // 1 integer PCM, 3 IEEE float.
    std::uint32_t format = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t channels = 0;
};

} // namespace Media
