// Interleaved file data to planar float: the conversion table, its WARN for
// other formats, and a cross-check against the ffmpeg command line's own
// conversion to float.

#include "media/AudioBlockBuffer.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace AudioBlockBufferTesting {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Wraps raw bytes in the block type the converter takes. The rate is fixed at 48000 because no
// test here looks at it after a conversion; format, bits and channels alone pick the case under
// test.
Media::InterleavedAudioBlock makeBlock(std::uint32_t format, std::uint32_t bits, std::uint32_t channels,
                                       const std::vector<std::uint8_t>& bytes)
{
    Media::InterleavedAudioBlock block;
    block.format = format;
    block.bitsPerSample = bits;
    block.channels = channels;
    block.samplingRate = 48000;
    // The storage has to exist before the copy below, which writes straight into it.
    block.bytes.allocMemory(static_cast<std::uint32_t>(bytes.size()));
    // An empty vector may hand out a null data pointer, and memcpy must not be given one even for
    // zero bytes. The empty table case comes through here.
    if (!bytes.empty())
        std::memcpy(block.bytes.getData(), bytes.data(), bytes.size());
    return block;
}

// Copies the floats in the host's own byte order, four bytes each, so a value such as 1.5f reaches
// the converter bit for bit.
std::vector<std::uint8_t> floatBytes(const std::vector<float>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Copies one planar channel out so that gmock can compare it as a container. The length comes from
// buffer.samples, which counts samples per channel, so zero samples give an empty vector.
std::vector<float> channel(const Media::AudioBuffer& buffer, std::uint32_t index)
{
    const float* data = buffer.getChannelData(index);
    return std::vector<float>(data, data + buffer.samples);
}

TEST(AudioBlockBuffer, SixteenBitMonoBecomesTwoEqualChannels)
{
    // 4 bytes of 16-bit mono: 2 samples, both channels equal.
    Media::AudioBlockBuffer buffer(makeBlock(1, 16, 1, {0x00, 0x80, 0x00, 0x40}));
    EXPECT_EQ(buffer.channels, 2u);
    EXPECT_EQ(buffer.samples, 2u);
    // Samples are little-endian and signed: 00 80 is -32768, and divided by 32768 gives -1.0; 00
    // 40 is 16384, which gives 0.5.
    EXPECT_THAT(channel(buffer, 0), ElementsAre(-1.0f, 0.5f));
    EXPECT_THAT(channel(buffer, 1), ElementsAre(-1.0f, 0.5f));
}

TEST(AudioBlockBuffer, ConvertsEveryFormatOfTheTable)
{
    struct Case {
        const char* name;
        std::uint32_t format, bits, channels;
        std::vector<std::uint8_t> bytes;
        std::uint32_t resultChannels;
        std::vector<float> left, right;
    };
    // Expected values are exact, since the divisors are powers of two and a 24-bit sample fits a
    // float's precision. In the 16-bit stereo row, FF 7F is the first right sample, 32767, and 01
    // 00 the second left one. Float rows hold values beyond 1.0, which must pass through
    // unclamped. In the 24-bit mono row, eight bytes make two samples and the last two bytes are
    // dropped.
    const std::vector<Case> cases = {
        {"float stereo", 3, 32, 2, floatBytes({0.25f, -0.5f, 1.5f, 2.0f}), 2, {0.25f, 1.5f}, {-0.5f, 2.0f}},
        // Mono float stays one channel; channel 1 reads as channel 0.
        {"float mono", 3, 32, 1, floatBytes({0.125f, -3.0f, 7.0f}), 1, {0.125f, -3.0f, 7.0f}, {0.125f, -3.0f, 7.0f}},
        {"16-bit stereo",
         1,
         16,
         2,
         {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF},
         2,
         {-1.0f, 1.0f / 32768},
         {32767.0f / 32768, -1.0f / 32768}},
        // Trailing byte of an incomplete frame is ignored.
        {"16-bit mono, odd byte count", 1, 16, 1, {0x00, 0x40, 0x00, 0xC0, 0x12}, 2, {0.5f, -0.5f}, {0.5f, -0.5f}},
        {"24-bit stereo",
         1,
         24,
         2,
         {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00},
         2,
         {-1.0f, 0.5f},
         {8388607.0f / 8388608, 1.0f / 8388608}},
        {"24-bit mono", 1, 24, 1, {0x00, 0x00, 0x80, 0x00, 0x00, 0xC0, 0xAA, 0xBB}, 2, {-1.0f, -0.5f}, {-1.0f, -0.5f}},
        {"empty 16-bit stereo", 1, 16, 2, {}, 2, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Media::AudioBlockBuffer buffer(makeBlock(test.format, test.bits, test.channels, test.bytes));
        EXPECT_EQ(buffer.channels, test.resultChannels);
        // Stops this test before the contents are compared if the per-channel count is wrong.
        ASSERT_EQ(buffer.samples, test.left.size());
        EXPECT_THAT(channel(buffer, 0), ElementsAreArray(test.left));
        EXPECT_THAT(channel(buffer, 1), ElementsAreArray(test.right));
        // Channel data must start on a 32-byte boundary. A null pointer would satisfy this too, so
        // the empty row demands no allocation.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.getChannelData(0)) % 32, 0u);
    }
}

TEST(AudioBlockBuffer, OtherFormatsWarnAndGiveAnEmptyStereoBuffer)
{
    struct Case {
        std::uint32_t format, bits, channels;
        const char* warning;
    };
    // Each row breaks the supported table in one way: sample width, channel count, float width, or
    // format tag. All get 64 non-zero bytes, so an empty result comes from the refusal and not
    // from missing input.
    for (const Case& test : {Case{1, 8, 1, "can not convert audio data. format=1 bit=8 channel=1"},
                             Case{1, 16, 6, "can not convert audio data. format=1 bit=16 channel=6"},
                             Case{3, 64, 2, "can not convert audio data. format=3 bit=64 channel=2"},
                             Case{2, 4, 2, "can not convert audio data. format=2 bit=4 channel=2"}}) {
        SCOPED_TRACE(test.warning);
        // Must be in place before the buffer is built, because the constructor itself logs the
        // warning.
        TestSupport::LogCapture log;
        Media::AudioBlockBuffer buffer(
            makeBlock(test.format, test.bits, test.channels, std::vector<std::uint8_t>(64, 7)));
        EXPECT_EQ(buffer.samples, 0u);
        EXPECT_EQ(buffer.channels, 2u);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        // The type is compared by address: a log entry points at a shared type object.
        EXPECT_EQ(lines[0].type, &System::Log::Type::warning);
        EXPECT_EQ(lines[0].function, "Media::AudioBlockBuffer::AudioBlockBuffer");
        EXPECT_EQ(lines[0].message, test.warning);
    }
}

TEST(AudioBlockBuffer, ReconversionReusesTheArrays)
{
    // 4096 bytes of 16-bit stereo make 1024 samples per channel, so the one-sample conversion
    // below fits in the arrays already held.
    Media::AudioBlockBuffer buffer(makeBlock(1, 16, 2, std::vector<std::uint8_t>(4096, 0)));
    const std::uint8_t* left = buffer.channel0.getData();
    const std::uint8_t* right = buffer.channel1.getData();
    buffer.convertFrom(makeBlock(1, 16, 2, {0x00, 0x40, 0x00, 0xC0}));
    EXPECT_EQ(buffer.samples, 1u);
    // Unchanged addresses show that the smaller conversion kept the memory, while samples dropped
    // to 1.
    EXPECT_EQ(buffer.channel0.getData(), left);
    EXPECT_EQ(buffer.channel1.getData(), right);
    EXPECT_THAT(channel(buffer, 0), ElementsAre(0.5f));
    EXPECT_THAT(channel(buffer, 1), ElementsAre(-0.5f));
    // Mono float frees channel 1.
    buffer.convertFrom(makeBlock(3, 32, 1, floatBytes({1.0f})));
    // Checked on the array itself, because getChannelData(1) falls back to channel 0 for mono
    // float and would hide the release.
    EXPECT_EQ(buffer.channel1.getData(), nullptr);
}

// ------------------------------------------------------------------------
// The same samples converted by ffmpeg: s16/s24 to float is value / 2^15 or
// the value shifted to 32 bits / 2^31 there too, so the results are equal.

std::vector<std::uint8_t> readAll(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty vector, not an error.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Returns void because ASSERT needs it. A failed command ends only this helper: the calling test
// is marked as failed but carries on.
void ffmpeg(const std::string& arguments)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(AudioBlockBuffer, MatchesFfmpegsConversionToFloat)
{
    TestSupport::TempFolder folder;
    struct Case {
        const char* codec;
        std::uint32_t bits;
        std::uint32_t channels;
    };
    for (const Case& test : {Case{"s16le", 16, 2}, Case{"s16le", 16, 1}, Case{"s24le", 24, 2}, Case{"s24le", 24, 1}}) {
        SCOPED_TRACE(std::string(test.codec) + " channels " + std::to_string(test.channels));
        const std::string pcm = (folder.path() / "in.pcm").string();
        const std::string floats = (folder.path() / "out.f32").string();
        // A loud chirp-like mix that reaches both ends of the range.
        ffmpeg("-f lavfi -i \"aevalsrc=0.999*sin(2*PI*(200+800*t)*t)|1.2*sin(2*PI*330*t):s=44100:d=0.1\" -ac " +
               std::to_string(test.channels) + " -f " + test.codec + " '" + pcm + "'");
        // Raw PCM has no header, so the sample format, rate and channel count are given again for
        // reading.
        ffmpeg("-f " + std::string(test.codec) + " -ar 44100 -ac " + std::to_string(test.channels) + " -i '" + pcm +
               "' -f f32le '" + floats + "'");
        const auto pcmBytes = readAll(pcm);
        const auto floatFile = readAll(floats);
        std::vector<float> expected(floatFile.size() / 4);
        std::memcpy(expected.data(), floatFile.data(), expected.size() * 4);

        Media::AudioBlockBuffer buffer(makeBlock(1, test.bits, test.channels, pcmBytes));
        // The float file is interleaved, so its length is samples times channels: at 44100 Hz, 0.1
        // s of stereo is 4410 samples per channel and 8820 floats.
        ASSERT_EQ(buffer.samples * test.channels, expected.size());
        for (std::uint32_t i = 0; i < buffer.samples; ++i) {
            const float left = expected[i * test.channels];
            // The last channel of the frame: index i * 2 + 1 for stereo, and i itself for mono,
            // where both output channels must equal the single input.
            const float right = expected[i * test.channels + test.channels - 1];
            ASSERT_EQ(buffer.getChannelData(0)[i], left) << "sample " << i;
            ASSERT_EQ(buffer.getChannelData(1)[i], right) << "sample " << i;
        }
    }
}

TEST(WaveFormat, ReadsTheFormatChunkOfAnFfmpegWaveFile)
{
    TestSupport::TempFolder folder;
    const std::string wav = (folder.path() / "tone.wav").string();
    ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=22050:duration=0.01\" -ac 2 -c:a pcm_s16le '" + wav + "'");
    const auto bytes = readAll(wav);
    // "RIFF" size "WAVE", then the first chunk of an ffmpeg file is "fmt ".
    ASSERT_GE(bytes.size(), 20u + 16u);
    ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "fmt ");
    // Joins the low two bytes of the little-endian size field at offset 16; the chunk's contents
    // follow at offset 20.
    const std::uint32_t chunkSize = bytes[16] | bytes[17] << 8;
    Media::WaveFormat format;
    ASSERT_TRUE(format.readFrom(bytes.data() + 20, chunkSize));
    Media::WaveFormat expected = Media::WaveFormat::pcm(2, 22050, 16);
    EXPECT_EQ(format, expected);
    // 22050 frames of 2 channels at 2 bytes each: 88200 bytes per second, 4 bytes per frame.
    EXPECT_EQ(expected.avgBytesPerSec, 88200u);
    EXPECT_EQ(expected.blockAlign, 4u);

    // The record written back reads as itself; a short chunk is refused.
    std::uint8_t record[Media::WaveFormat::recordBytes];
    Media::WaveFormat floatFormat = Media::WaveFormat::ieeeFloat(2, 48000);
    floatFormat.writeTo(record);
    // Byte 0 is the low byte of the format tag, 3 for IEEE float; byte 12 starts the block
    // alignment, 2 channels of 4 bytes.
    EXPECT_EQ(record[0], 3);
    EXPECT_EQ(record[12], 8);
    Media::WaveFormat readBack;
    ASSERT_TRUE(readBack.readFrom(record, sizeof record));
    EXPECT_EQ(readBack, floatFormat);
    // The fields through the bits per sample take 16 bytes, so 15 is one too few. The refusal must
    // also leave the earlier values untouched, as the next check shows.
    EXPECT_FALSE(readBack.readFrom(record, 15));
    EXPECT_EQ(readBack, floatFormat);

    Media::InterleavedAudioBlock block;
    // Carries the parsed header over to a block, giving the same format, width and channel fields
    // that select a conversion in the tests above.
    block.describe(format);
    EXPECT_EQ(block.format, 1u);
    EXPECT_EQ(block.samplingRate, 22050u);
    EXPECT_EQ(block.bitsPerSample, 16u);
    EXPECT_EQ(block.channels, 2u);
}

} // namespace AudioBlockBufferTesting
