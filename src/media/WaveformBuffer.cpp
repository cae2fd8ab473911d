/*
 * Reduces audio to one byte pair per column, the lowest and highest sample, for drawing. The
 * columns must be allocated first; setBlock then fills those of one block at a time, in any order
 * of blocks, with both channels merged into one range.
 */
#include "media/WaveformBuffer.h"

#include "media/AudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Media {

namespace {

// trunc((value + 1) × 128) clamped to a byte; the clamp comes first so the
// conversion is always in range (fmax/fmin also send NaN to 0).
std::uint8_t columnByte(float value)
{
    const float scaled = std::fmin(std::fmax((value + 1.0f) * 128.0f, 0.0f), 255.0f);
    return static_cast<std::uint8_t>(scaled);
}

} // namespace

void WaveformBuffer::allocate(std::int32_t count)
{
    columnCount = std::max(count, 0);
    columns.allocMemory(static_cast<std::uint32_t>(columnCount) * 2);
}

void WaveformBuffer::setBlock(std::uint32_t block, const AudioBuffer* audio)
{
    const std::uint64_t firstColumn = static_cast<std::uint64_t>(block) * columnsPerBlock;
    if (firstColumn + columnsPerBlock > static_cast<std::uint64_t>(std::max(columnCount, 0)))
        return;
    std::uint8_t* out = columns.getData() + firstColumn * 2;
    if (audio == nullptr) {
        // The pair {0, 0} stays distinct from the {128, 128} that a silent block gives.
        std::memset(out, 0, columnsPerBlock * 2);
        return;
    }

    const float* left = audio->getChannelData(0);
    const float* right = audio->getChannelData(1);
    const std::uint64_t sampleCount = audio->samples;
    std::uint64_t begin = 0;
    for (std::uint64_t column = 1; column <= columnsPerBlock; ++column) {
        // Dividing the running product spreads a remainder over the columns and makes the last one
        // end exactly at sampleCount: 200 samples give the ends 1, 3, 4 and finally 200.
        const std::uint64_t end = column * sampleCount / columnsPerBlock;
        float minimum = 0.0f;
        float maximum = 0.0f;
        for (std::uint64_t i = begin; i < end; ++i) {
            minimum = std::min({minimum, left[i], right[i]});
            maximum = std::max({maximum, left[i], right[i]});
        }
        *out++ = columnByte(minimum);
        *out++ = columnByte(maximum);
        begin = end;
    }
}

} // namespace Media
