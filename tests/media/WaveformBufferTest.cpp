// The waveform summary: 128 columns per block, each column the range of its
// samples (always containing 0) as bytes b = trunc((v + 1) × 128).

#include "media/WaveformBuffer.h"

#include "media/AudioBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace WaveformBufferTesting {

struct Column {
    int minimum;
    int maximum;
};

std::vector<Column> blockColumns(const Media::WaveformBuffer& waveform, std::uint32_t block)
{
    std::vector<Column> columns;
    const std::uint8_t* bytes = waveform.columns.getData() + block * 256;
    for (int c = 0; c < 128; ++c)
        columns.push_back({bytes[2 * c], bytes[2 * c + 1]});
    return columns;
}

Media::AudioBuffer stereo(const std::vector<float>& left, const std::vector<float>& right)
{
    Media::AudioBuffer buffer;
    buffer.allocate(static_cast<std::uint32_t>(left.size()), 2);
    std::memcpy(buffer.getChannelData(0), left.data(), left.size() * 4);
    std::memcpy(buffer.getChannelData(1), right.data(), right.size() * 4);
    return buffer;
}

TEST(WaveformBuffer, SixtyFourSamplesLeaveEveryOtherColumnEmpty)
{
    // Column c ends at c × 64 / 128: odd columns (the first among them) get
    // no sample.
    std::vector<float> left(64), right(64);
    for (int i = 0; i < 64; ++i) {
        left[i] = -0.5f;
        right[i] = 0.25f;
    }
    Media::WaveformBuffer waveform;
    waveform.allocate(256);
    waveform.setBlock(1, nullptr);
    const auto buffer = stereo(left, right);
    waveform.setBlock(1, &buffer);
    const auto columns = blockColumns(waveform, 1);
    for (int c = 0; c < 128; ++c) {
        SCOPED_TRACE(c);
        if (c % 2 == 0) {
            EXPECT_EQ(columns[c].minimum, 128);
            EXPECT_EQ(columns[c].maximum, 128);
        } else {
            EXPECT_EQ(columns[c].minimum, 64);  // trunc(0.5 × 128)
            EXPECT_EQ(columns[c].maximum, 160); // trunc(1.25 × 128)
        }
    }
}

TEST(WaveformBuffer, ColumnBytesCoverTheRangeOfBothChannels)
{
    struct Case {
        const char* name;
        std::vector<float> left, right;
        Column first;
    };
    // 128 samples: one sample per column; the first column is checked.
    const std::vector<Case> cases = {
        {"full scale positive", {1.0f}, {0.0f}, {128, 255}},
        {"full scale negative", {-1.0f}, {0.0f}, {0, 128}},
        {"beyond full scale clamps", {3.0f}, {-3.0f}, {0, 255}},
        {"both channels count", {0.5f}, {-0.25f}, {96, 192}},
        {"positive only keeps 0 in the range", {0.1f}, {0.2f}, {128, 153}},
        {"truncation towards zero", {-0.999f}, {0.999f}, {0, 255}},
        {"silence", {0.0f}, {0.0f}, {128, 128}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<float> left(128, 0.0f), right(128, 0.0f);
        left[0] = test.left[0];
        right[0] = test.right[0];
        const auto buffer = stereo(left, right);
        Media::WaveformBuffer waveform;
        waveform.allocate(128);
        waveform.setBlock(0, &buffer);
        const auto columns = blockColumns(waveform, 0);
        EXPECT_EQ(columns[0].minimum, test.first.minimum);
        EXPECT_EQ(columns[0].maximum, test.first.maximum);
        EXPECT_EQ(columns[1].minimum, 128);
        EXPECT_EQ(columns[1].maximum, 128);
    }
}

TEST(WaveformBuffer, UnevenColumnsSplitByIntegerArithmetic)
{
    // 300 samples: column c (1 to 128) ends at c × 300 / 128, so the columns
    // begin at samples 0, 2, 4, 7, 9, 11, 14... Sample 6 belongs to the third
    // column and sample 13 to the sixth (an even split by 2 would put them
    // one column later).
    std::vector<float> left(300, 0.0f), right(300, 0.0f);
    left[6] = 0.5f;
    right[13] = -0.5f;
    const auto buffer = stereo(left, right);
    Media::WaveformBuffer waveform;
    waveform.allocate(128);
    waveform.setBlock(0, &buffer);
    const auto columns = blockColumns(waveform, 0);
    EXPECT_EQ(columns[2].maximum, 192);
    EXPECT_EQ(columns[3].maximum, 128);
    EXPECT_EQ(columns[5].minimum, 64);
    EXPECT_EQ(columns[6].minimum, 128);
    EXPECT_EQ(columns[5].maximum, 128);
}

TEST(WaveformBuffer, MissingAudioZeroesAndBlocksPastTheEndAreIgnored)
{
    Media::WaveformBuffer waveform;
    waveform.allocate(200); // one whole block and part of a second
    std::memset(waveform.columns.getData(), 0x55, 400);
    waveform.setBlock(0, nullptr);
    const auto first = blockColumns(waveform, 0);
    EXPECT_EQ(first[0].minimum, 0);
    EXPECT_EQ(first[127].maximum, 0);
    // Block 1 would need 256 columns: untouched.
    const std::vector<float> loud(128, 1.0f);
    const auto buffer = stereo(loud, loud);
    waveform.setBlock(1, &buffer);
    EXPECT_EQ(waveform.columns.getData()[256], 0x55);
    EXPECT_EQ(waveform.columns.getData()[399], 0x55);
}

} // namespace WaveformBufferTesting
