#pragma once

// One pixel column of an object's waveform on the timeline, from the input's
// waveform summary: entries of two bytes, the block's minimum first and its
// maximum second, 128 being silence.

#include <cstdint>

namespace Component {

struct WaveformColumn {
    std::int32_t high = 128;
    std::int32_t low = 128;
};

// The column between the summary positions p0 and p1 (of the column's frame
// and of the next column's); false when either lies outside [0, count - 1].
// A span of one entry or more combines the entries at i0 and i0 + k × d / 4
// (k = 1, 2, 3; d the whole entries spanned) as the highest maximum and the
// lowest minimum; a shorter one interpolates between the entry at p0 and the
// next (silence after the last). absolute folds the column onto its
// distance from silence: (2 × max(|high - 128|, |low - 128|), 0).
bool makeWaveformColumn(const std::uint8_t* entries, std::int32_t count, double p0, double p1, bool absolute,
                        WaveformColumn& column);

// The row's y of a waveform value on a row of layerHeight pixels.
inline float waveformY(std::int32_t value, std::int32_t layerHeight)
{
    return static_cast<float>(layerHeight) - static_cast<float>(value) * static_cast<float>(layerHeight - 6) / 256.0f;
}

} // namespace Component
