// Planar float buffers: allocation, clearing, copying between channel
// layouts, and the conversion to interleaved output.

#include "AudioBufferFixture.h"
#include "media/AudioBuffer.h"

#include "media/RawAudioBuffer.h"
#include "support/PythonOracle.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace AudioBufferTesting {

using testing::ElementsAre;
using testing::ElementsAreArray;

using TestSupport::makeAudioBuffer;

// Copies just the samples in use, without the padding behind them. For a one-channel buffer,
// channel 1 gives the values of channel 0.
std::vector<float> samplesOf(const Media::AudioBuffer& buffer, std::uint32_t channel)
{
    const float* data = buffer.getChannelData(channel);
    return std::vector<float>(data, data + buffer.samples);
}

TEST(AudioBuffer, AllocationIsAlignedPaddedAndReused)
{
    Media::AudioBuffer buffer;
    buffer.allocate(9, 2);
    EXPECT_EQ(buffer.samples, 9u);
    EXPECT_EQ(buffer.channels, 2u);
    // 9 floats padded to whole 32-byte vectors: 64 bytes per channel.
    EXPECT_EQ(buffer.channel0.getSize(), 64u);
    // Nine floats take 36 bytes, one vector and 4 bytes more, so the size goes up to the next
    // multiple of 32.
    EXPECT_EQ(buffer.channel1.getSize(), 64u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.channel0.getData()) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.channel1.getData()) % 32, 0u);

    // Kept to compare addresses. Three floats need 32 bytes, which fit in the 64 already held, so
    // the smaller allocation must not move the memory.
    const std::uint8_t* first = buffer.channel0.getData();
    buffer.allocate(3, 2);
    EXPECT_EQ(buffer.channel0.getData(), first);

    // One channel frees channel 1; channel 1 then reads as channel 0.
    buffer.allocate(3, 1);
    EXPECT_EQ(buffer.channel1.getData(), nullptr);
    // Code that reads two channels can thus use a mono buffer without a case of its own; the copy,
    // clone and conversion tests below rely on it.
    EXPECT_EQ(buffer.getChannelData(1), buffer.getChannelData(0));
}

TEST(AudioBuffer, ClearFromZeroesTheTailOfTheUsedChannels)
{
    auto buffer = makeAudioBuffer({{1, 2, 3, 4}, {5, 6, 7, 8}});
    // The argument is the first sample to clear, so samples 0 and 1 must survive in both channels.
    buffer.clearFrom(2);
    EXPECT_THAT(samplesOf(buffer, 0), ElementsAre(1, 2, 0, 0));
    EXPECT_THAT(samplesOf(buffer, 1), ElementsAre(5, 6, 0, 0));
    // A start at the end (4) or past it (100) must write nothing. A length computed as samples -
    // start would wrap round in unsigned arithmetic for 100.
    buffer.clearFrom(4);
    buffer.clearFrom(100);
    EXPECT_THAT(samplesOf(buffer, 0), ElementsAre(1, 2, 0, 0));
    buffer.clear();
    EXPECT_THAT(samplesOf(buffer, 0), ElementsAre(0, 0, 0, 0));
    EXPECT_THAT(samplesOf(buffer, 1), ElementsAre(0, 0, 0, 0));
}

// copyFrom returns the target position behind the copied samples, not their number, so a caller
// can pass it on as the next position. Copying 2 samples to position 1 gives 3; copying nothing
// gives the position back.
TEST(AudioBuffer, CopyFromFollowsTheChannelRules)
{
    struct Case {
        const char* name;
        std::vector<std::vector<float>> target;
        std::vector<std::vector<float>> source;
        // The position counts samples in the target, while begin and end bound a half-open range
        // in the source.
        std::uint32_t position, begin, end;
        std::uint32_t returned;
        std::vector<std::vector<float>> expected;
    };
    // In the limited case 3 samples are asked for at position 2 of 3, so one is copied and 3
    // returned. In a mono target, channel 1 is channel 0's memory, so the result is that of
    // writing the source's channel 0 and then channel 1 over it. With begin 2 and end 1, an
    // unsigned end - begin would wrap to a huge count.
    const std::vector<Case> cases = {
        {"stereo from stereo", {{0, 0, 0}, {0, 0, 0}}, {{1, 2, 3}, {4, 5, 6}}, 1, 0, 2, 3, {{0, 1, 2}, {0, 4, 5}}},
        {"limited to the space left",
         {{0, 0, 0}, {0, 0, 0}},
         {{1, 2, 3}, {4, 5, 6}},
         2,
         0,
         3,
         3,
         {{0, 0, 1}, {0, 0, 4}}},
        {"mono source fills both channels", {{0, 0}, {0, 0}}, {{7, 8}}, 0, 0, 2, 2, {{7, 8}, {7, 8}}},
        {"mono target ends with the source's channel 1", {{0, 0}}, {{1, 2}, {3, 4}}, 0, 0, 2, 2, {{3, 4}}},
        {"end before begin copies nothing", {{9, 9}, {9, 9}}, {{1, 2}, {3, 4}}, 1, 2, 1, 1, {{9, 9}, {9, 9}}},
        {"position at the end copies nothing", {{9, 9}, {9, 9}}, {{1, 2}, {3, 4}}, 2, 0, 2, 2, {{9, 9}, {9, 9}}},
        {"source range from the middle", {{0, 0}, {0, 0}}, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 0, 2, 4, 2, {{3, 4}, {7, 8}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The target is built anew for each case because copyFrom changes it; its initial values
        // show which samples were left alone.
        auto target = makeAudioBuffer(test.target);
        const auto source = makeAudioBuffer(test.source);
        EXPECT_EQ(target.copyFrom(test.position, source, test.begin, test.end), test.returned);
        for (std::uint32_t c = 0; c < test.expected.size(); ++c)
            EXPECT_THAT(samplesOf(target, c), ElementsAreArray(test.expected[c])) << "channel " << c;
    }
}

TEST(AudioBuffer, CloneCopiesCountsAndSamples)
{
    auto original = makeAudioBuffer({{1, -2, 3}, {4, 5, -6}});
    auto copy = original.clone();
    EXPECT_EQ(copy->samples, 3u);
    EXPECT_EQ(copy->channels, 2u);
    // The clone must have its own memory, or a change to one buffer would show in the other.
    EXPECT_NE(copy->channel0.getData(), original.channel0.getData());
    EXPECT_THAT(samplesOf(*copy, 0), ElementsAre(1, -2, 3));
    EXPECT_THAT(samplesOf(*copy, 1), ElementsAre(4, 5, -6));

    // The buffer cloned here is a temporary that is gone after this statement, so the checks below
    // read memory that the clone itself owns.
    auto mono = makeAudioBuffer({{0.5f}}).clone();
    EXPECT_EQ(mono->channels, 1u);
    EXPECT_THAT(samplesOf(*mono, 1), ElementsAre(0.5f));
}

// Describes the wanted output before convertTo, which then fills in the sample count and the
// bytes. The block size is the bytes of one frame: 16 bits in 2 channels make 4.
Media::RawAudioBuffer rawTarget(std::uint32_t blockSize, std::uint32_t format, std::uint32_t bits,
                                std::uint32_t channels)
{
    Media::RawAudioBuffer raw;
    raw.blockSize = blockSize;
    raw.format = format;
    raw.bitsPerSample = bits;
    raw.channels = channels;
    return raw;
}

// Reads the size and not the capacity, so spare room behind the last frame is left out. Copying
// the bytes avoids reading them through a pointer of another type.
template <typename T>
std::vector<T> rawValues(const Media::RawAudioBuffer& raw)
{
    std::vector<T> values(raw.bytes.getSize() / sizeof(T));
    std::memcpy(values.data(), raw.bytes.getData(), values.size() * sizeof(T));
    return values;
}

// Samples are scaled by 32768, rounded and clamped. 0.5 goes to 0, 1.5 to 2 and 2.5 to 2, where
// rounding halves up would give 1, 2 and 3. 1.0 becomes 32768 and 32767.5 rounds to 32768, both
// one above the range, so they end at 32767.
TEST(AudioBuffer, ConvertsToSixteenBitStereoRoundingTiesToEven)
{
    auto buffer = makeAudioBuffer({{1.0f, -1.0f, 0.5f / 32768, 1.5f / 32768, 2.0f, -0.25f},
                                   {-1.5f, 0.0f, -0.5f / 32768, -1.5f / 32768, 32767.5f / 32768, 2.5f / 32768}});
    auto raw = rawTarget(4, 1, 16, 2);
    buffer.convertTo(raw);
    EXPECT_EQ(raw.samples, 6u);
    EXPECT_EQ(raw.bytes.getSize(), 24u);
    // Room for a whole group of 8 frames behind the 6 held.
    EXPECT_GE(raw.bytes.getCapacity(), 32u);
    // The values alternate left and right: the first pair is 1.0 and -1.5, clamped to 32767 and
    // -32768.
    EXPECT_THAT(rawValues<std::int16_t>(raw),
                ElementsAre(32767, -32768, -32768, 0, 0, 0, 2, -2, 32767, 32767, -8192, 2));
}

TEST(AudioBuffer, ConvertsToFloatStereoAndToTheMonoSum)
{
    auto stereo = makeAudioBuffer({{0.25f, -1.5f, 3.0f}, {0.5f, 0.75f, -2.0f}});
    auto interleaved = rawTarget(8, 3, 32, 2);
    stereo.convertTo(interleaved);
    EXPECT_EQ(interleaved.bytes.getSize(), 24u);
    // Float output isn't clamped: 3.0 and -2.0 pass unchanged.
    EXPECT_THAT(rawValues<float>(interleaved), ElementsAre(0.25f, 0.5f, -1.5f, 0.75f, 3.0f, -2.0f));

    auto mono = rawTarget(4, 3, 32, 1);
    stereo.convertTo(mono);
    EXPECT_THAT(rawValues<float>(mono), ElementsAre(0.75f, -0.75f, 1.0f));

    // The sum, not the average: a one-channel source gives twice its value.
    auto oneChannel = makeAudioBuffer({{0.25f, -0.5f}});
    // The same target is used again after holding three samples, so its size must shrink to two
    // for the values to match.
    oneChannel.convertTo(mono);
    EXPECT_EQ(mono.samples, 2u);
    EXPECT_THAT(rawValues<float>(mono), ElementsAre(0.5f, -1.0f));
}

// The conversion takes 16-bit stereo and 32-bit float in stereo or mono. 16-bit mono is refused
// although float mono is accepted, and the message names format, bits and channels but not the
// block size.
TEST(AudioBuffer, OtherOutputFormatsThrowWithTheirDescription)
{
    struct Case {
        std::uint32_t blockSize, format, bits, channels;
        const char* note;
    };
    auto buffer = makeAudioBuffer({{0.5f}, {0.5f}});
    for (const Case& test :
         {Case{2, 1, 8, 2, "format = 1, bit = 8, ch = 2"}, Case{2, 1, 16, 1, "format = 1, bit = 16, ch = 1"},
          Case{6, 1, 24, 2, "format = 1, bit = 24, ch = 2"}, Case{16, 3, 64, 2, "format = 3, bit = 64, ch = 2"}}) {
        SCOPED_TRACE(test.note);
        auto raw = rawTarget(test.blockSize, test.format, test.bits, test.channels);
        EXPECT_EQ(TestSupport::thrownText([&] { buffer.convertTo(raw); }),
                  std::string("audio format not supported.\n\n[Note]\n") + test.note +
                      "\n\n[Place]\nMedia::AudioBuffer::convertTo()");
    }
}

// numpy's rint rounds half to even; the float32 product is the same.
TEST(AudioBuffer, SixteenBitOutputMatchesNumpy)
{
    std::mt19937 random(14);
    // The range goes beyond full scale on both sides, so the clamping is compared as well.
    std::uniform_real_distribution<float> wide(-1.2f, 1.2f);
    // Counts half output steps: 3 stands for 1.5 steps, a tie that rounds to 2, and 65536 for
    // 32768, which is clamped. These integers and the division by a power of two are exact in
    // float, so the ties stay ties.
    std::uniform_int_distribution<int> halfSteps(-65536, 65536);
    std::vector<float> left, right;
    // 500 frames are 62 groups of 8 and 4 more, so the end of an incomplete group is compared too.
    for (int i = 0; i < 500; ++i) {
        left.push_back(wide(random));
        right.push_back(static_cast<float>(halfSteps(random)) * 0.5f / 32768.0f); // many exact ties
    }
    auto buffer = makeAudioBuffer({left, right});
    auto raw = rawTarget(4, 1, 16, 2);
    buffer.convertTo(raw);

    // The reshape splits the input into a left and a right row, which needs both to be equally
    // long; the transpose then interleaves them as the buffer does.
    const std::string script = R"(
import sys, numpy as np
v = np.array(sys.stdin.read().split(), dtype=np.float32).reshape(2, -1)
out = np.clip(np.rint(v * np.float32(32768)), -32768, 32767).astype(np.int16).T.reshape(-1)
print(' '.join(str(int(x)) for x in out))
)";
    const auto expected = TestSupport::parseFloats(
        TestSupport::runPython(script, TestSupport::floatText(left) + "\n" + TestSupport::floatText(right)));
    const auto actual = rawValues<std::int16_t>(raw);
    ASSERT_EQ(actual.size(), expected.size());
    // Stops at the first difference, as a wrong rounding rule would otherwise report hundreds.
    // Even indices are left samples, odd ones right. Float holds 16-bit integers exactly, so the
    // cast back loses nothing.
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ(actual[i], static_cast<std::int16_t>(expected[i])) << "value " << i;
}

} // namespace AudioBufferTesting
