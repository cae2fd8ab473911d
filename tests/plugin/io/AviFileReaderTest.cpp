// The AVI/AVI2 reader against files the ffmpeg command line makes: the
// stream description, frames byte for byte against ffmpeg's own decoding,
// seeking over key frames and reordered (B-frame) streams, the three index
// forms, audio blocks, and damaged or hostile headers.
#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "plugin/io/AviFileInput.h"
#include "plugin/io/BuiltInReaders.h"

#include "media/RiffTestFile.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace {

using Plugin::AviFileInput;
using Plugin::AviFileReader;
using RiffTest::Bytes;

std::shared_ptr<AviFileInput> openAvi(const std::filesystem::path& path)
{
    AviFileReader reader;
    return std::dynamic_pointer_cast<AviFileInput>(reader.open(path.wstring(), 0));
}

// The processor time the calling thread has used. A hostile file must cost
// the reader little work; unlike the wall clock, this does not grow while a
// busy machine runs other work.
std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void put32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The offset of the first chunk (or list type) with the id.
std::size_t find(const Bytes& bytes, const char* id, std::size_t from = 0)
{
    for (std::size_t i = from; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, id, 4) == 0)
            return i;
    return std::string::npos;
}

// The picture's bytes without row padding, for comparing with ffmpeg's
// raw output. bytesPerPixel of the buffer; keep the first `keep` of them.
Bytes pictureBytes(const Media::ImageBuffer& image, int bytesPerPixel, int keep)
{
    Bytes bytes;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.getRow(y);
        for (std::uint32_t x = 0; x < image.width; ++x)
            bytes.insert(bytes.end(), row + x * bytesPerPixel, row + x * bytesPerPixel + keep);
    }
    return bytes;
}

Bytes ffmpegFrame(const std::filesystem::path& file, const char* pixelFormat, int frame, std::size_t frameBytes)
{
    const Bytes all = RiffTest::ffmpegOutput("-i " + file.string() + " -f rawvideo -pix_fmt " + pixelFormat);
    if (all.size() < (frame + 1) * frameBytes)
        return {};
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(frame * frameBytes),
                 all.begin() + static_cast<std::ptrdiff_t>((frame + 1) * frameBytes));
}

double psnr(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

class AviFileReaderTest : public ::testing::Test {
protected:
    std::filesystem::path make(const std::string& name, const std::string& video, const std::string& audio = "")
    {
        const auto path = folder_.path() / name;
        const std::string sine = audio.empty() ? "" : " -f lavfi -i sine=sample_rate=48000 -ac 2 " + audio;
        EXPECT_TRUE(RiffTest::runFfmpeg("-f lavfi -i testsrc=size=64x48:rate=30 -t 1" + sine + " -t 1 " + video + " " +
                                        path.string()));
        return path;
    }
    TestSupport::TempFolder folder_;
};

TEST_F(AviFileReaderTest, DescribesUncompressedVideoAndPcmAudio)
{
    const auto path = make("bgr.avi", "-c:v rawvideo -pix_fmt bgr24", "-c:a pcm_s16le");
    const auto file = openAvi(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->streamFlags, 3u);
    EXPECT_EQ(file->frameCount, 30);
    EXPECT_EQ(file->rate, 30);
    EXPECT_EQ(file->scale, 1);
    EXPECT_EQ(file->width, 64);
    EXPECT_EQ(file->height, 48);
    EXPECT_EQ(file->pixelFormat, 88u);
    EXPECT_EQ(file->sampleCount, 48000);
    EXPECT_EQ(file->formatTag, 1u);
    EXPECT_EQ(file->bitsPerSample, 16u);
    EXPECT_EQ(file->channelCount, 2u);
    EXPECT_EQ(file->sampleRate, 48000u);
    EXPECT_EQ(file->timeToFrame(0.5), 15);
    EXPECT_EQ(file->timeToFrame(99.0), 29);
}

TEST_F(AviFileReaderTest, PixelFormatsFollowTheStoredFrames)
{
    struct Case {
        const char* pixelFormat;
        const char* audio;
        std::uint32_t format;
        std::uint32_t flags;
        int bytesPerPixel, keep;
        const char* ffmpegFormat;
    };
    const std::vector<Case> cases = {
        {"bgr24", "-c:a pcm_s16le", 88, 3, 4, 3, "bgr24"},
        {"bgra", "-c:a pcm_s16le", 87, 3, 4, 4, "bgra"},
        {"yuyv422", "-c:a pcm_u8", 107, 1, 2, 2, "yuyv422"}, // 8-bit audio is not offered
    };
    for (const Case& c : cases) {
        const auto path =
            make(std::string(c.pixelFormat) + ".avi", std::string("-c:v rawvideo -pix_fmt ") + c.pixelFormat, c.audio);
        const auto file = openAvi(path);
        ASSERT_TRUE(file) << c.pixelFormat;
        EXPECT_EQ(file->pixelFormat, c.format) << c.pixelFormat;
        EXPECT_EQ(file->streamFlags, c.flags) << c.pixelFormat;
        const std::size_t frameBytes = 64 * 48 * static_cast<std::size_t>(c.keep == 3 ? 3 : c.bytesPerPixel);
        for (int frame : {0, 7, 29}) {
            const auto image = file->readVideo(frame);
            ASSERT_TRUE(image);
            EXPECT_EQ(pictureBytes(*image, c.bytesPerPixel, c.keep),
                      ffmpegFrame(path, c.ffmpegFormat, frame, frameBytes))
                << c.pixelFormat << " frame " << frame;
        }
        // Frames outside the file clamp to its ends.
        EXPECT_EQ(pictureBytes(*file->readVideo(-5), c.bytesPerPixel, c.keep),
                  pictureBytes(*file->readVideo(0), c.bytesPerPixel, c.keep));
        EXPECT_EQ(pictureBytes(*file->readVideo(40), c.bytesPerPixel, c.keep),
                  pictureBytes(*file->readVideo(29), c.bytesPerPixel, c.keep));
    }
}

TEST_F(AviFileReaderTest, AbsoluteAndMissingIndexesGiveTheSameFrames)
{
    const auto path = make("index.avi", "-c:v rawvideo -pix_fmt bgr24", "-c:a pcm_s16le");
    const Bytes original = RiffTest::readFile(path);
    const std::size_t movi = find(original, "movi");
    const std::size_t idx1 = find(original, "idx1");
    ASSERT_NE(idx1, std::string::npos);

    // Offsets made absolute: each relative offset + the position of "movi".
    Bytes absolute = original;
    const std::uint32_t count = RiffTest::readU32(original, idx1 + 4) / 16;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = idx1 + 8 + i * 16 + 8;
        put32(absolute, at, RiffTest::readU32(original, at) + static_cast<std::uint32_t>(movi));
    }
    writeBytes(folder_.path() / "absolute.avi", absolute);
    Bytes scanned = original;
    std::memcpy(scanned.data() + idx1, "JUNK", 4);
    writeBytes(folder_.path() / "scanned.avi", scanned);

    const auto reference = openAvi(path);
    ASSERT_TRUE(reference);
    for (const char* name : {"absolute.avi", "scanned.avi"}) {
        const auto file = openAvi(folder_.path() / name);
        ASSERT_TRUE(file) << name;
        EXPECT_EQ(file->frameCount, 30) << name;
        EXPECT_EQ(file->streamFlags, 3u) << name;
        for (int frame : {0, 13, 29})
            EXPECT_EQ(pictureBytes(*file->readVideo(frame), 4, 3), pictureBytes(*reference->readVideo(frame), 4, 3))
                << name << " frame " << frame;
        const auto audio = file->readAudio(0);
        const auto expected = reference->readAudio(0);
        ASSERT_TRUE(audio && expected);
        EXPECT_EQ(audio->samples, expected->samples);
    }
}

TEST_F(AviFileReaderTest, AudioBlocksHoldTheStreamThenSilence)
{
    const auto path = make("audio.avi", "-c:v rawvideo -pix_fmt bgr24", "-c:a pcm_s16le");
    const auto file = openAvi(path);
    ASSERT_TRUE(file);
    const Bytes pcm = RiffTest::ffmpegOutput("-i " + path.string() + " -f s16le -ac 2");
    ASSERT_GE(pcm.size(), 48000u * 4);
    const auto block = file->readAudio(0);
    ASSERT_TRUE(block);
    for (std::uint32_t i : {0u, 1234u, 47999u})
        EXPECT_NEAR(block->getChannelData(0)[i], static_cast<std::int16_t>(pcm[i * 4] | pcm[i * 4 + 1] << 8) / 32768.0f,
                    1e-6f)
            << i;
    const auto past = file->readAudio(3); // beyond the index: silence
    ASSERT_TRUE(past);
    for (std::uint32_t i = 0; i < 48000; i += 997)
        EXPECT_EQ(past->getChannelData(0)[i], 0.0f);
}

TEST_F(AviFileReaderTest, CompressedSeeksDecodeFromTheKeyFrame)
{
    const auto path = folder_.path() / "mpeg4.avi";
    ASSERT_TRUE(RiffTest::runFfmpeg("-f lavfi -i testsrc=size=64x48:rate=30 -t 4 -c:v mpeg4 -q:v 2 -g 25 -bf 0 " +
                                    path.string()));
    const auto file = openAvi(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frameCount, 120);
    EXPECT_EQ(file->pixelFormat, 107u);
    ASSERT_TRUE(file->readVideo(99));
    std::uint64_t before = file->getDecodedChunkCount();
    ASSERT_TRUE(file->readVideo(100));
    EXPECT_EQ(file->getDecodedChunkCount() - before, 1u);
    before = file->getDecodedChunkCount();
    const auto image = file->readVideo(60);
    ASSERT_TRUE(image);
    EXPECT_EQ(file->getDecodedChunkCount() - before, 11u); // 50 .. 60
    EXPECT_GE(psnr(pictureBytes(*image, 2, 2), ffmpegFrame(path, "yuyv422", 60, 64 * 48 * 2)), 40.0);
}

// A YUY2 picture is written straight into its image's rows: the pixels are
// ffmpeg's, and the bytes past each row are 0 even when the image's block
// last held other bytes (rows of 2000 bytes, 2016 apart).
TEST_F(AviFileReaderTest, DecodedRowsFillTheImageAndNothingElse)
{
    const auto path = folder_.path() / "wide.avi";
    ASSERT_TRUE(
        RiffTest::runFfmpeg("-f lavfi -i testsrc=size=1000x600:rate=30 -t 0.1 -c:v mjpeg -q:v 2 " + path.string()));
    const auto file = openAvi(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->pixelFormat, 107u);
    const Bytes expected = ffmpegFrame(path, "yuyv422", 2, 1000 * 600 * 2);
    {
        const auto used = Media::ImageBuffer::create(107, 1000, 600);
        ASSERT_GT(used->pitch, 2000u);
        std::memset(used->pixels.getData(), 0xAB, used->getUsedSize());
    }
    // The same frame twice: the second read writes the picture again.
    for (int read = 0; read < 2; ++read) {
        const auto image = file->readVideo(2);
        ASSERT_TRUE(image);
        for (std::uint32_t y = 0; y < image->height; ++y)
            for (std::uint32_t x = 2000; x < image->pitch; ++x)
                ASSERT_EQ(image->getRow(y)[x], 0) << "row " << y << " byte " << x;
        EXPECT_GE(psnr(pictureBytes(*image, 2, 2), expected), 40.0);
    }
}

// Motion JPEG pictures are full-range 4:2:0; their YUY2 is ffmpeg's to the
// byte: pictures with rows between the edge strips (wide and narrow, rows
// with and without padding), one of a strip's height and one too short for
// strips. Noise over the test picture reaches the clamping and the rounding.
TEST_F(AviFileReaderTest, FullRangePicturesBecomeFfmpegsYuy2)
{
    struct Size {
        int width;
        int height;
    };
    for (const Size c : {Size{1920, 1080}, Size{1000, 600}, Size{34, 18}, Size{66, 16}, Size{40, 12}}) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const auto path = folder_.path() / ("full" + size + ".avi");
        ASSERT_TRUE(RiffTest::runFfmpeg("-f lavfi -i testsrc2=size=" + size +
                                        ":rate=30,noise=alls=80:allf=t -t 0.1 -c:v mjpeg -q:v 2 " + path.string()));
        const auto file = openAvi(path);
        ASSERT_TRUE(file) << size;
        ASSERT_EQ(file->pixelFormat, 107u);
        const std::size_t frameBytes = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 2;
        const Bytes all = RiffTest::ffmpegOutput("-i " + path.string() + " -f rawvideo -pix_fmt yuyv422");
        ASSERT_GE(all.size(), 3 * frameBytes) << size;
        for (const int frame : {0, 2}) {
            const auto image = file->readVideo(frame);
            ASSERT_TRUE(image) << size;
            const Bytes ours = pictureBytes(*image, 2, 2);
            const auto from = all.begin() + static_cast<std::ptrdiff_t>(frame * frameBytes);
            const Bytes expected(from, from + static_cast<std::ptrdiff_t>(frameBytes));
            ASSERT_EQ(ours.size(), expected.size()) << size;
            const auto at = std::mismatch(ours.begin(), ours.end(), expected.begin()).first - ours.begin();
            EXPECT_EQ(at, static_cast<std::ptrdiff_t>(ours.size()))
                << size << " frame " << frame << ": first difference in row " << at / (c.width * 2) << ", byte "
                << at % (c.width * 2);
        }
    }
}

TEST_F(AviFileReaderTest, ReorderedFramesComeOutInDisplayOrder)
{
    const auto path = folder_.path() / "bframes.avi";
    ASSERT_TRUE(RiffTest::runFfmpeg("-f lavfi -i testsrc=size=64x48:rate=30 -t 4 -c:v mpeg4 -q:v 2 -g 25 -bf 2 " +
                                    path.string()));
    const auto file = openAvi(path);
    ASSERT_TRUE(file);
    const Bytes all = RiffTest::ffmpegOutput("-i " + path.string() + " -f rawvideo -pix_fmt yuyv422");
    const std::size_t frameBytes = 64 * 48 * 2;
    const auto frameOf = [&](int frame) {
        return Bytes(all.begin() + static_cast<std::ptrdiff_t>(frame * frameBytes),
                     all.begin() + static_cast<std::ptrdiff_t>((frame + 1) * frameBytes));
    };
    ASSERT_GE(all.size(), 120 * frameBytes);
    // A seek first, then onward, then back, then the very end.
    for (int frame : {60, 61, 62, 63, 10, 0, 1, 2, 3, 119}) {
        const auto image = file->readVideo(frame);
        ASSERT_TRUE(image) << frame;
        EXPECT_GE(psnr(pictureBytes(*image, 2, 2), frameOf(frame)), 40.0) << frame;
    }
}

TEST_F(AviFileReaderTest, HeaderClaimingMoreFramesIsCutToTheIndex)
{
    const auto path = make("claim.avi", "-c:v rawvideo -pix_fmt bgr24");
    const Bytes original = RiffTest::readFile(path);
    // 40 frames, and a length no index could hold (nothing is reserved for it).
    for (const std::uint32_t claimed : {40u, 0xFFFFFFFFu}) {
        Bytes bytes = original;
        put32(bytes, find(bytes, "strh") + 8 + 32, claimed);
        writeBytes(path, bytes);
        TestSupport::LogCapture log;
        const auto file = openAvi(path);
        ASSERT_TRUE(file) << claimed;
        EXPECT_EQ(file->frameCount, 30) << claimed;
        bool logged = false;
        for (const auto& line : log.lines())
            logged |= line.message == "invalid video frame num info." && line.type == &System::Log::Type::info;
        EXPECT_TRUE(logged) << claimed;
    }
}

TEST_F(AviFileReaderTest, DamagedAndHostileFilesGiveNothingQuickly)
{
    const auto path = make("base.avi", "-c:v rawvideo -pix_fmt bgr24", "-c:a pcm_s16le");
    const Bytes original = RiffTest::readFile(path);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    {
        Bytes bytes = original; // a chunk inside "hdrl" claiming nearly 4 GiB
        put32(bytes, find(bytes, "avih") + 4, 0xFFFFFFF8);
        cases.push_back({"huge-chunk", bytes});
    }
    {
        Bytes bytes = original; // "hdrl" itself claiming 4 GiB
        put32(bytes, find(bytes, "hdrl") - 4, 0xFFFFFFFF);
        cases.push_back({"huge-list", bytes});
    }
    {
        // The space ffmpeg keeps in "strl" for a super index, made into one
        // whose only entry claims 8 bytes (less than a standard index header);
        // the file is no OpenDML file, so "idx1" is read instead.
        Bytes bytes = original;
        const std::size_t junk = find(bytes, "JUNK", find(bytes, "strf"));
        ASSERT_NE(junk, std::string::npos);
        std::memcpy(bytes.data() + junk, "indx", 4);
        put32(bytes, junk + 8, 4);  // 4 words an entry, subtype and type 0
        put32(bytes, junk + 12, 1); // one entry
        std::memcpy(bytes.data() + junk + 16, "00db", 4);
        put32(bytes, junk + 32, 100); // its offset
        put32(bytes, junk + 36, 0);
        put32(bytes, junk + 40, 8); // its size
        cases.push_back({"super-index-8", bytes});
    }
    {
        Bytes bytes = original; // every chunk cut short: no whole frame left
        bytes.resize(find(bytes, "movi") + 4 + 8 + 1000);
        cases.push_back({"truncated", bytes});
    }
    for (const Case& c : cases) {
        writeBytes(folder_.path() / c.name, c.bytes);
        const auto start = threadCpuTime();
        const auto file = openAvi(folder_.path() / c.name);
        if (file && std::string(c.name) == "truncated") {
            // Chunks shorter than the picture give empty frames.
            for (int frame : {0, 29})
                EXPECT_FALSE(file->readVideo(frame)) << c.name;
        } else if (file) {
            // A super index in a plain AVI file is passed over.
            for (int frame : {0, 29})
                EXPECT_TRUE(file->readVideo(frame)) << c.name;
        }
        EXPECT_FALSE(file && std::string(c.name) != "truncated" && std::string(c.name) != "super-index-8") << c.name;
        EXPECT_LT(threadCpuTime() - start, std::chrono::seconds(1)) << c.name;
    }
}

// ffmpeg's small files keep the OpenDML header and the super indexes as
// "JUNK" placeholders. Made into an OpenDML file without "idx1" whose video
// super index has one entry, the reader has only that entry to go by.
TEST_F(AviFileReaderTest, SuperIndexIsTheOnlyIndexOfAnOpenDmlFile)
{
    // Video only: an audio stream without index entries would still open,
    // as silence of the header's length.
    const auto path = make("base.avi", "-c:v rawvideo -pix_fmt bgr24");
    const auto base = openAvi(path);
    ASSERT_TRUE(base);
    Bytes original = RiffTest::readFile(path);
    const std::size_t odml = find(original, "odml");
    ASSERT_EQ(std::memcmp(original.data() + odml - 8, "JUNK", 4), 0);
    std::memcpy(original.data() + odml - 8, "LIST", 4);

    // A standard index of the 30 video chunks where "idx1" was, the rest of
    // that space a "JUNK" chunk.
    const std::size_t movi = find(original, "movi");
    const std::size_t idx1 = find(original, "idx1");
    ASSERT_NE(idx1, std::string::npos);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> frames; // data offset, size
    for (std::size_t at = movi + 4; at + 8 <= idx1 && frames.size() < 30;) {
        const std::uint32_t size = RiffTest::readU32(original, at + 4);
        if (std::memcmp(original.data() + at, "00d", 3) == 0) // "00db" or "00dc"
            frames.emplace_back(static_cast<std::uint32_t>(at + 8), size);
        at += 8 + size + (size & 1);
    }
    ASSERT_EQ(frames.size(), 30u);
    const std::uint32_t idx1Size = RiffTest::readU32(original, idx1 + 4);
    const std::uint32_t standardSize = 24 + 8 * 30;
    ASSERT_GT(idx1Size, standardSize + 8);
    std::memcpy(original.data() + idx1, "ix00", 4);
    put32(original, idx1 + 4, standardSize);
    put32(original, idx1 + 8, 2 | 1u << 24); // 2 words an entry, an index of chunks
    put32(original, idx1 + 12, 30);
    std::memcpy(original.data() + idx1 + 16, "00db", 4);
    put32(original, idx1 + 20, 0); // base offset 0: the entries are absolute
    put32(original, idx1 + 24, 0);
    put32(original, idx1 + 28, 0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        put32(original, idx1 + 32 + 8 * i, frames[i].first);
        put32(original, idx1 + 36 + 8 * i, frames[i].second);
    }
    std::memcpy(original.data() + idx1 + 8 + standardSize, "JUNK", 4);
    put32(original, idx1 + 12 + standardSize, idx1Size - standardSize - 8);

    // The video "strl"'s placeholder made a super index of one entry.
    const std::size_t junk = find(original, "JUNK", find(original, "strf"));
    ASSERT_LT(junk, odml);
    std::memcpy(original.data() + junk, "indx", 4);
    put32(original, junk + 8, 4);  // 4 words an entry, an index of indexes
    put32(original, junk + 12, 1); // one entry
    std::memcpy(original.data() + junk + 16, "00db", 4);
    const auto withEntry = [&](std::uint64_t offset, std::uint32_t size) {
        Bytes bytes = original;
        put32(bytes, junk + 32, static_cast<std::uint32_t>(offset));
        put32(bytes, junk + 36, static_cast<std::uint32_t>(offset >> 32));
        put32(bytes, junk + 40, size);
        return bytes;
    };

    struct Case {
        const char* name;
        Bytes bytes;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"sound", withEntry(idx1, standardSize + 8), true},
        // Smaller than an index header: the size says nothing of the entry
        // count, and reserves nothing; the index it points at still reads.
        {"size-8", withEntry(idx1, 8), true},
        // Pointing at no standard index: nothing to read, nothing to fall
        // back on.
        {"size-8-nowhere", withEntry(100, 8), false},
        // Pointing past the end of the file: no index is taken from it, and
        // the chunks of "movi" are found by a scan.
        {"size-8-past-end", withEntry(std::uint64_t{1} << 40, 8), true},
    };
    for (const Case& c : cases) {
        writeBytes(folder_.path() / c.name, c.bytes);
        const auto start = threadCpuTime();
        const auto file = openAvi(folder_.path() / c.name);
        EXPECT_LT(threadCpuTime() - start, std::chrono::seconds(1)) << c.name;
        ASSERT_EQ(file != nullptr, c.opens) << c.name;
        if (!file)
            continue;
        EXPECT_EQ(file->frameCount, 30) << c.name;
        EXPECT_LE(file->getVideoIndex().capacity(), 64u) << c.name;
        for (int frame : {0, 17, 29}) {
            const auto picture = file->readVideo(frame);
            const auto expected = base->readVideo(frame);
            ASSERT_TRUE(picture && expected) << c.name << frame;
            EXPECT_EQ(pictureBytes(*picture, 4, 3), pictureBytes(*expected, 4, 3)) << c.name << frame;
        }
    }
}

TEST_F(AviFileReaderTest, OtherFilesNameWhatIsMissing)
{
    TestSupport::LogCapture log;
    const auto wav = folder_.path() / "sound.avi";
    ASSERT_TRUE(RiffTest::runFfmpeg("-f lavfi -i sine -t 0.1 -f wav " + wav.string()));
    const auto text = folder_.write("text.avi", "This is not a movie at all, only text.\n");
    const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {wav, "AVI chunk not found."},
        {text, "invalid RIFF file."},
    };
    for (const auto& [path, message] : cases) {
        log.clear();
        EXPECT_FALSE(openAvi(path));
        bool logged = false;
        for (const auto& line : log.lines())
            logged |= line.message.find(message) != std::string::npos;
        EXPECT_TRUE(logged) << message;
    }
}

TEST_F(AviFileReaderTest, OpenDmlFileOverOneGibibyteReadsEveryPart)
{
    // 400 frames of 1280 × 720 × 3 bytes: beyond 1 GiB, so ffmpeg writes
    // further "AVIX" parts reached through the super index.
    const auto path = folder_.path() / "odml.avi";
    ASSERT_TRUE(
        RiffTest::runFfmpeg("-f lavfi -i testsrc=size=1280x720:rate=30 -frames:v 400 -c:v rawvideo "
                            "-pix_fmt bgr24 " +
                            path.string()));
    ASSERT_GT(std::filesystem::file_size(path), 1ull << 30);
    const std::string probe =
        "ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + path.string();
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(probe.c_str(), "r"), &::pclose);
    char line[64] = {};
    ASSERT_TRUE(pipe && std::fgets(line, sizeof(line), pipe.get()));
    const auto file = openAvi(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frameCount, std::atoi(line));
    EXPECT_GT(file->getVideoIndex().back().offset, std::int64_t{1} << 30);
    const auto last = file->readVideo(399);
    ASSERT_TRUE(last);
    const Bytes expected = RiffTest::ffmpegOutput("-i " + path.string() +
                                                  " -vf 'select=eq(n\\,399)' -frames:v 1 -f rawvideo -pix_fmt bgr24");
    EXPECT_EQ(pictureBytes(*last, 4, 3), expected);
}

TEST(AviFourcc, ComparesUpperCasedWithUncompressedAliases)
{
    const auto code = [](const char(&text)[5]) { return Media::RiffFile::fourcc(text); };
    EXPECT_TRUE(AviFileInput::isSameFourcc(code("vids"), code("VIDS")));
    EXPECT_TRUE(AviFileInput::isSameFourcc(code("DIB "), 0));
    EXPECT_TRUE(AviFileInput::isSameFourcc(Media::makeFourCC('\0', 'D', 'I', 'B'), code("dib ")));
    EXPECT_FALSE(AviFileInput::isSameFourcc(code("00dc"), code("00db")));
    EXPECT_FALSE(AviFileInput::isSameFourcc(code("YUY2"), 0));
}

} // namespace
