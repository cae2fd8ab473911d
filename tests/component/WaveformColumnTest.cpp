// The waveform column rule of the timeline on hand-made summaries.

#include "component/WaveformColumn.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Component::makeWaveformColumn;
using Component::WaveformColumn;

// Summary bytes from (high, low) pairs: the minimum comes first.
std::vector<std::uint8_t> summary(const std::vector<std::pair<int, int>>& pairs)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& [high, low] : pairs) {
        bytes.push_back(static_cast<std::uint8_t>(low));
        bytes.push_back(static_cast<std::uint8_t>(high));
    }
    return bytes;
}

TEST(WaveformColumn, SilenceSitsInTheMiddleOfTheBar)
{
    EXPECT_FLOAT_EQ(Component::waveformY(128, 26), 16.0f);
    EXPECT_FLOAT_EQ(Component::waveformY(0, 26), 26.0f);
    EXPECT_FLOAT_EQ(Component::waveformY(256, 26), 6.0f);
}

TEST(WaveformColumn, CombinesFourEntriesOrInterpolates)
{
    // Entries 0..8; for d = 8 the offsets k × d / 4 are 2, 4 and 6, so the
    // loudest entry 3 is not sampled.
    const std::vector<std::uint8_t> entries = summary(
        {{130, 120}, {129, 127}, {200, 100}, {255, 0}, {140, 40}, {128, 128}, {150, 110}, {128, 128}, {128, 128}});
    const struct {
        double p0, p1;
        bool absolute;
        bool shown;
        int high, low;
    } cases[] = {
        {0.0, 8.0, false, true, 200, 40},  // i0 0, d 8: entries 0, 2, 4, 6
        {0.0, 8.0, true, true, 176, 0},    // (200, 40) folded
        {8.0, 0.0, false, true, 200, 40},  // backwards, d −8: entries 8, 6, 4, 2
        {1.0, 1.5, false, true, 129, 127}, // under one entry: interpolated, fraction 0
        {1.5, 1.9, false, true, 164, 113}, // halfway between entries 1 and 2
        {8.5, 8.6, false, false, 0, 0},    // past the last entry
        {-0.5, 1.0, false, false, 0, 0},   // outside the summary
        {0.0, 9.0, false, false, 0, 0},
    };
    for (const auto& test : cases) {
        WaveformColumn column;
        const bool shown = makeWaveformColumn(entries.data(), 9, test.p0, test.p1, test.absolute, column);
        EXPECT_EQ(shown, test.shown) << test.p0 << " " << test.p1;
        if (!shown || !test.shown)
            continue;
        EXPECT_EQ(column.high, test.high) << test.p0 << " " << test.p1;
        EXPECT_EQ(column.low, test.low) << test.p0 << " " << test.p1;
    }
}

} // namespace
