/*
 * Checks that codec ids, FourCCs and WAV format tags lead to the expected FFmpeg decoders, and
 * that a decoder found this way can decode a picture or reports why it cannot. The lookup tests
 * compare fixed tables with what the catalog returns. Two further tests create their input at run
 * time: a temporary folder receives a file from the ffmpeg command line, the file is read back
 * into bytes, and those bytes, or the format tag parsed from them, go to the catalog. They
 * therefore need ffmpeg on the path and a writable temporary directory.
 */
#include "platform/CodecCatalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Platform::CodecCatalog;
using Platform::CodecId;

// A temporary folder for fixtures made at test time, removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vomira-codec-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // real folder name can be copied to path_ only after the call.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Runs at the end of the test's scope, also when a failed ASSERT returns early, so fixtures do
    // not pile up.
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty vector rather than an error; callers notice a
    // missing fixture by that.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs the ffmpeg command line quietly; the fixture is made by a tool we did
// not write.
void runFfmpeg(const std::string& arguments)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    // A failed ASSERT returns from this helper alone, not from the calling test. The caller
    // carries on and must check the fixture itself, as both callers do before using a decoder.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::uint16_t readU16(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    // The shift binds tighter than the or: bytes 4D 4A give 0x4A4D. Reading past the end throws
    // std::out_of_range through at().
    return static_cast<std::uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

std::uint32_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    // The upper half is widened before the shift; as a promoted int, a value of 0x8000 or more
    // would not fit once moved up 16 bits.
    return readU16(bytes, offset) | static_cast<std::uint32_t>(readU16(bytes, offset + 2)) << 16;
}

// A tag left at 0 means that no "fmt " chunk was found.
struct WaveFormat {
    std::uint16_t tag = 0;
    int bitsPerSample = 0;
};

// The format tag and sample width of a WAV file's "fmt " chunk; for the
// extensible format the tag is the first two bytes of the sub-format GUID.
WaveFormat readWaveFormat(const std::vector<std::uint8_t>& bytes)
{
    std::size_t offset = 12; // past "RIFF", size, "WAVE"
    // Walks the chunks, each an 8-byte header (id, then size) followed by its body, and stops when
    // no whole header is left.
    while (offset + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                             bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 4);
        const std::uint32_t size = readU32(bytes, offset + 4);
        if (id == "fmt ") {
            // The body starts at offset + 8: the tag is its first field and the bits per sample
            // lie 14 bytes in, hence 22.
            WaveFormat format{readU16(bytes, offset + 8), readU16(bytes, offset + 22)};
            if (format.tag == 0xFFFE)
                format.tag = readU16(bytes, offset + 8 + 24);
            return format;
        }
        // Chunk bodies are padded to an even length and the size field leaves the pad byte out: a
        // size of 5 advances by 8 + 5 + 1 = 14.
        offset += 8 + size + (size & 1);
    }
    return {};
}

TEST(CodecCatalogTest, OurCodecIdsFindTheirDecoders)
{
    const struct {
        CodecId id;
        const char* name;
    } cases[] = {
        {CodecId::MJpeg, "mjpeg"},        {CodecId::PcmU8, "pcm_u8"},       {CodecId::PcmS16Le, "pcm_s16le"},
        {CodecId::PcmS24Le, "pcm_s24le"}, {CodecId::PcmS32Le, "pcm_s32le"}, {CodecId::PcmF32Le, "pcm_f32le"},
        {CodecId::PcmF64Le, "pcm_f64le"}, {CodecId::AdpcmMs, "adpcm_ms"},   {CodecId::AdpcmImaWav, "adpcm_ima_wav"},
    };
    for (const auto& item : cases) {
        const std::optional<Platform::DecoderInfo> decoder = CodecCatalog::findByCodecId(item.id);
        // ASSERT rather than EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(decoder.has_value()) << item.name;
        EXPECT_EQ(decoder->id, item.id) << item.name;
        EXPECT_EQ(decoder->name, item.name);
        EXPECT_NE(decoder->nativeId, 0) << item.name;
    }
    // Other stands for any codec without an id of its own, so it cannot be looked up, although a
    // FourCC lookup may return it.
    EXPECT_FALSE(CodecCatalog::findByCodecId(CodecId::Other).has_value());
}

TEST(CodecCatalogTest, FourccsFindVideoDecodersThroughTheRiffTable)
{
    const struct {
        const char* fourcc;
        CodecId id;
        const char* name;
    } cases[] = {
        {"MJPG", CodecId::MJpeg, "mjpeg"},
        {"mjpg", CodecId::MJpeg, "mjpeg"}, // no exact entry: letter case is ignored
        {"H264", CodecId::Other, "h264"},  // codecs outside our ids are still found
        {"MPG4", CodecId::Other, "msmpeg4v1"},
    };
    for (const auto& item : cases) {
        const std::optional<Platform::DecoderInfo> decoder = CodecCatalog::findByFourcc(item.fourcc);
        ASSERT_TRUE(decoder.has_value()) << item.fourcc;
        EXPECT_EQ(decoder->id, item.id) << item.fourcc;
        EXPECT_EQ(decoder->name, item.name) << item.fourcc;
    }
    // The value as read little-endian from the file: 'M' is the low byte.
    const std::optional<Platform::DecoderInfo> fromValue = CodecCatalog::findByFourcc(std::uint32_t{0x47504A4D});
    ASSERT_TRUE(fromValue.has_value());
    EXPECT_EQ(fromValue->id, CodecId::MJpeg);
}

TEST(CodecCatalogTest, UnknownOrMalformedFourccsFindNothing)
{
    // Four characters but not a known code; the next three have the wrong length, and the last
    // takes the integer overload.
    EXPECT_FALSE(CodecCatalog::findByFourcc("QQQQ").has_value());
    EXPECT_FALSE(CodecCatalog::findByFourcc("MJP").has_value());
    EXPECT_FALSE(CodecCatalog::findByFourcc("MJPGX").has_value());
    EXPECT_FALSE(CodecCatalog::findByFourcc("").has_value());
    EXPECT_FALSE(CodecCatalog::findByFourcc(std::uint32_t{0xDEADBEEF}).has_value());
}

TEST(CodecCatalogTest, FormatTagsFindAudioDecoders)
{
    // A width of 0 asks for the tag's default: 16 bits for tag 1, 32 for tag 3. An expected
    // nullopt means the lookup must fail: 40 bits is five whole bytes, yet has no decoder.
    const struct {
        std::uint16_t tag;
        int bitsPerSample;
        std::optional<CodecId> expected;
    } cases[] = {
        {0x0001, 0, CodecId::PcmS16Le},    {0x0001, 8, CodecId::PcmU8},     {0x0001, 16, CodecId::PcmS16Le},
        {0x0001, 12, CodecId::PcmS16Le}, // widths round up to whole bytes
        {0x0001, 24, CodecId::PcmS24Le},   {0x0001, 32, CodecId::PcmS32Le}, {0x0001, 40, std::nullopt},
        {0x0003, 0, CodecId::PcmF32Le},    {0x0003, 32, CodecId::PcmF32Le}, {0x0003, 64, CodecId::PcmF64Le},
        {0x0003, 16, std::nullopt},        {0x0002, 4, CodecId::AdpcmMs},   {0x0011, 4, CodecId::AdpcmImaWav},
        {0x0011, 0, CodecId::AdpcmImaWav}, {0xBEEF, 16, std::nullopt},
    };
    for (const auto& item : cases) {
        const std::optional<Platform::DecoderInfo> decoder =
            CodecCatalog::findByFormatTag(item.tag, item.bitsPerSample);
        // Both sides must agree on whether there is a result, so once decoder is set, expected can
        // be dereferenced too.
        ASSERT_EQ(decoder.has_value(), item.expected.has_value())
            << "tag " << item.tag << " bits " << item.bitsPerSample;
        if (decoder) {
            EXPECT_EQ(decoder->id, *item.expected) << "tag " << item.tag << " bits " << item.bitsPerSample;
        }
    }
}

TEST(CodecCatalogTest, FormatTagsThatFfmpegWritesFindTheSameCodec)
{
    TemporaryFolder folder;
    // The encoder name also serves as the file name and as the expected decoder name.
    const struct {
        const char* encoder;
        CodecId id;
    } cases[] = {
        {"pcm_u8", CodecId::PcmU8},       {"pcm_s16le", CodecId::PcmS16Le}, {"pcm_s24le", CodecId::PcmS24Le},
        {"pcm_f32le", CodecId::PcmF32Le}, {"adpcm_ms", CodecId::AdpcmMs},   {"adpcm_ima_wav", CodecId::AdpcmImaWav},
    };
    for (const auto& item : cases) {
        const std::filesystem::path file = folder.path() / (std::string(item.encoder) + ".wav");
        runFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.05 -ac 2 -c:a " +
                  std::string(item.encoder) + " '" + file.string() + "'");
        const WaveFormat format = readWaveFormat(readFile(file));
        // Also stops the test when ffmpeg failed: the missing file reads as empty and leaves the
        // tag at 0.
        ASSERT_NE(format.tag, 0) << item.encoder;
        const std::optional<Platform::DecoderInfo> decoder =
            CodecCatalog::findByFormatTag(format.tag, format.bitsPerSample);
        ASSERT_TRUE(decoder.has_value()) << item.encoder;
        EXPECT_EQ(decoder->id, item.id) << item.encoder;
        EXPECT_EQ(decoder->name, item.encoder);
    }
}

TEST(CodecCatalogTest, FoundMjpegDecoderDecodesAFrameOfTheRightSize)
{
    TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "frame.jpg";
    // An odd size, so a decoder that rounds to its block size would show.
    runFfmpeg("-f lavfi -i testsrc=size=33x17:rate=1 -frames:v 1 -c:v mjpeg -pix_fmt yuvj422p '" + file.string() + "'");
    const std::vector<std::uint8_t> jpeg = readFile(file);
    ASSERT_FALSE(jpeg.empty());

    const std::optional<Platform::DecoderInfo> decoder = CodecCatalog::findByFourcc("MJPG");
    ASSERT_TRUE(decoder.has_value());
    const Platform::VideoFrameSize size = CodecCatalog::decodeFrameSize(*decoder, jpeg.data(), jpeg.size());
    // With 4:2:2 sampling JPEG codes units of 16 by 8 pixels, so an uncropped result would be 48
    // by 24.
    EXPECT_EQ(size.width, 33);
    EXPECT_EQ(size.height, 17);
}

TEST(CodecCatalogTest, DecodingFailuresNameTheCall)
{
    const std::optional<Platform::DecoderInfo> mjpeg = CodecCatalog::findByCodecId(CodecId::MJpeg);
    ASSERT_TRUE(mjpeg.has_value());
    // Holds no 0xFF byte, so no JPEG marker can be found in it.
    const std::vector<std::uint8_t> garbage(64, 0x5A);
    try {
        CodecCatalog::decodeFrameSize(*mjpeg, garbage.data(), garbage.size());
        // Reached when nothing was thrown; FAIL records the failure and returns, so the handler
        // below does not see it.
        FAIL() << "garbage decoded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("avcodec_"), std::string::npos) << error.what();
    }
    EXPECT_THROW(CodecCatalog::decodeFrameSize(*mjpeg, nullptr, 0), std::runtime_error);

    // An audio decoder cannot give a picture.
    const std::optional<Platform::DecoderInfo> pcm = CodecCatalog::findByCodecId(CodecId::PcmS16Le);
    ASSERT_TRUE(pcm.has_value());
    // The 64 bytes are a whole number of 16-bit samples, so the refusal cannot be put down to a
    // broken length.
    EXPECT_THROW(CodecCatalog::decodeFrameSize(*pcm, garbage.data(), garbage.size()), std::runtime_error);
}

} // namespace
