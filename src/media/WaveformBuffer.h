#pragma once

// The compact min/max summary of an audio file that the timeline draws: 128
// columns per audio block, each a byte pair {minimum, maximum}. A byte b
// stands for the sample value b / 128 - 1: 0 is -1.0, 128 is silence, 255 is
// just under +1.0.

#include "system/AlignedBuffer.h"

#include <cstdint>

namespace Media {

class AudioBuffer;

class WaveformBuffer {
public:
    static constexpr std::int32_t columnsPerBlock = 128;

    // Sizes the summary to columnCount columns; their bytes are undefined
    // until set.
    void allocate(std::int32_t columnCount);

    // Fills the 128 columns of one block from its audio: column c (1 to 128)
    // holds samples [end of column c - 1, c × samples / 128) of both
    // channels, its range always containing 0, so a column without samples
    // is {128, 128}. Without audio the block's bytes become 0. A block past
    // the column count is left alone.
    void setBlock(std::uint32_t block, const AudioBuffer* audio);

    // Byte pairs {minimum, maximum}, one per column.
    System::AlignedBuffer columns;
    std::int32_t columnCount = 0;
};

} // namespace Media
