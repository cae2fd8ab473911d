// AVI files with B-frames, whose chunks are stored in decoding order: the
// reader gives frame n as the picture shown at n, read in order, in reverse,
// shuffled and across key frames, checked against ffmpeg's own decoding of
// every frame. Besides the MPEG-4 files ffmpeg writes (under its own FourCC
// and under "XVID") and an H.264 one, the "packed" form DivX and XviD wrote
// is made from them: a reference frame's chunk also holds the B-frame after
// it, each further B-frame moves one chunk earlier and a tiny not-coded
// frame fills the chunk left over. And a not-coded frame in a stream
// without B-frames.
#include "media/ImageBuffer.h"
#include "plugin/io/AviFileInput.h"
#include "plugin/io/BuiltInReaders.h"

#include "media/RiffTestFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

// Named: the test sources are compiled together in one unit.
namespace ReorderedAviTest {

using Plugin::AviFileInput;
using RiffTest::Bytes;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 40;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 2; // YUY2

std::shared_ptr<AviFileInput> openAvi(const std::filesystem::path& path)
{
    Plugin::AviFileReader reader;
    return std::dynamic_pointer_cast<AviFileInput>(reader.open(path.wstring(), 0));
}

void append(Bytes& bytes, const void* data, std::size_t size)
{
    const auto* at = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), at, at + size);
}

void append32(Bytes& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes chunk(const char* id, const Bytes& data)
{
    Bytes bytes;
    append(bytes, id, 4);
    append32(bytes, static_cast<std::uint32_t>(data.size()));
    append(bytes, data.data(), data.size());
    if (data.size() & 1)
        bytes.push_back(0);
    return bytes;
}

Bytes list(const char* type, const Bytes& data)
{
    Bytes body;
    append(body, type, 4);
    append(body, data.data(), data.size());
    return chunk("LIST", body);
}

const std::uint8_t kVopStart[] = {0, 0, 1, 0xB6};

// The coding type of the chunk's first picture: 'I', 'P', 'B' or 'S'.
char vopType(const Bytes& frame)
{
    const auto at = std::search(frame.begin(), frame.end(), std::begin(kVopStart), std::end(kVopStart));
    return frame.end() - at < 5 ? '?' : "IPBS"[at[4] >> 6];
}

// The packed form of an unpacked MPEG-4 AVI that ffmpeg wrote, under the
// FourCC "XVID", with the user data that names a packed DivX stream. An
// index of the frames in the old form; no OpenDML index.
Bytes packedCopy(const Bytes& original)
{
    const std::vector<RiffTest::Chunk> chunks = RiffTest::chunksOf(original);
    std::vector<Bytes> frames;
    for (const RiffTest::Chunk& c : chunks)
        if (c.id == "00dc")
            frames.push_back(c.data);
    std::vector<char> types;
    for (const Bytes& frame : frames)
        types.push_back(vopType(frame));

    const std::string userData = std::string("\0\0\1\xB2", 4) + "DivX503b1393p";
    // A P picture that is not coded: start code, type 01 and a time stamp.
    const Bytes notCoded = {0, 0, 1, 0xB6, 0x50, 0x00, 0x00};
    std::vector<Bytes> packed;
    std::vector<bool> keys;
    for (std::size_t i = 0; i < frames.size();) {
        Bytes frame = frames[i];
        if (i == 0) {
            const auto at = std::search(frame.begin(), frame.end(), std::begin(kVopStart), std::end(kVopStart));
            frame.insert(at, userData.begin(), userData.end());
        }
        const bool key = types[i] == 'I';
        if (types[i] != 'B' && i + 1 < frames.size() && types[i + 1] == 'B') {
            std::size_t next = i + 1;
            append(frame, frames[next].data(), frames[next].size());
            packed.push_back(frame);
            keys.push_back(key);
            for (++next; next < frames.size() && types[next] == 'B'; ++next) {
                packed.push_back(frames[next]);
                keys.push_back(false);
            }
            packed.push_back(notCoded);
            keys.push_back(false);
            i = next;
        } else {
            packed.push_back(frame);
            keys.push_back(key);
            ++i;
        }
    }
    EXPECT_EQ(packed.size(), frames.size());

    Bytes movi;
    Bytes index;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        append(index, "00dc", 4);
        append32(index, keys[i] ? 0x10 : 0);
        append32(index, static_cast<std::uint32_t>(4 + movi.size())); // from the "movi" list type
        append32(index, static_cast<std::uint32_t>(packed[i].size()));
        const Bytes c = chunk("00dc", packed[i]);
        append(movi, c.data(), c.size());
    }
    Bytes strh = RiffTest::firstChunk(chunks, "strh");
    Bytes strf = RiffTest::firstChunk(chunks, "strf");
    std::memcpy(strh.data() + 4, "XVID", 4);
    std::memcpy(strf.data() + 16, "XVID", 4);
    Bytes strl = chunk("strh", strh);
    const Bytes format = chunk("strf", strf);
    append(strl, format.data(), format.size());
    Bytes hdrl = chunk("avih", RiffTest::firstChunk(chunks, "avih"));
    const Bytes streamList = list("strl", strl);
    append(hdrl, streamList.data(), streamList.size());

    Bytes body;
    append(body, "AVI ", 4);
    for (const Bytes& part : {list("hdrl", hdrl), list("movi", movi), chunk("idx1", index)})
        append(body, part.data(), part.size());
    return chunk("RIFF", body);
}

// What ffprobe prints of the file, one value a line.
std::string probe(const std::string& entries, const std::filesystem::path& path)
{
    const std::string command = "ffprobe -v error " + entries + " -of csv=p=0 '" + path.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    std::string text;
    char block[4096];
    while (pipe && std::fgets(block, sizeof(block), pipe.get()))
        text += block;
    return text;
}

double psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t size)
{
    double sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * size / sum);
}

// One file to read and the file ffmpeg decodes for the frames it must give.
struct Movie {
    const char* name;
    std::filesystem::path path;
    Bytes expected; // every frame as YUY2, ffmpeg's decoding
    bool mpeg4 = true;
};

class AviReorderedVideo : public ::testing::Test {
protected:
    // A colour turned far round each frame, so neighbouring frames are told
    // apart at once.
    static std::string sourceArguments(int frames, const std::string& codec = "mpeg4 -q:v 3")
    {
        return "-f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
               ":rate=25 -vf hue=H=n*2.1 -frames:v " + std::to_string(frames) + " -c:v " + codec + " ";
    }

    static void SetUpTestSuite()
    {
        // Made once for every test: the encodes and ffmpeg's decoding take
        // the longest. MPEG-4 in its default groups of 12 frames: several key
        // frames, each with B-frames stored after it that are shown before it.
        folder_ = new TestSupport::TempFolder();
        const std::string source = sourceArguments(kFrames);
        const auto made = [](const char* name, const std::string& arguments) {
            const auto path = folder_->path() / name;
            return RiffTest::runFfmpeg(arguments + " " + path.string()) ? path : std::filesystem::path();
        };
        const auto twoB = made("bframes.avi", source + "-bf 2");
        const auto xvid = made("xvid.avi", source + "-bf 2 -vtag XVID");
        const auto oneB = made("bframe.avi", source + "-bf 1");
        // H.264 holds pictures back further (B-frames as references too).
        const auto h264 = made("h264.avi", sourceArguments(kFrames, "libx264") + "-bf 3 -g 12");
        // Key frames that let B-frames after them refer to the frames before
        // (an open group of pictures): started at such a key frame, the
        // decoder gives those B-frames too, from what it has.
        const auto openGroups =
            made("h264-open.avi", sourceArguments(kFrames, "libx264") + "-bf 3 -g 12 -x264-params open-gop=1");
        const auto decoded = [](const std::filesystem::path& path) {
            return path.empty() ? Bytes()
                                : RiffTest::ffmpegOutput("-i " + path.string() + " -f rawvideo -pix_fmt yuyv422");
        };
        const auto packed = [](const std::filesystem::path& from, const char* name) {
            if (from.empty())
                return std::filesystem::path();
            const auto path = folder_->path() / name;
            const Bytes bytes = packedCopy(RiffTest::readFile(from));
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            return path;
        };
        movies_ = new std::vector<Movie>{
            {"bframes", twoB, decoded(twoB)},
            {"xvid", xvid, decoded(xvid)},
            // The packed files show what the files they were made from show.
            {"packed", packed(twoB, "packed.avi"), decoded(twoB)},
            {"packed-one", packed(oneB, "packed-one.avi"), decoded(oneB)},
            {"h264", h264, decoded(h264), false},
            {"h264-open", openGroups, decoded(openGroups), false},
        };
    }
    static void TearDownTestSuite()
    {
        delete movies_;
        delete folder_;
    }

    // Reads the frames in the order given from a freshly opened file and
    // compares each with the frame it must show.
    static void readInOrder(const Movie& movie, const std::vector<std::pair<int, int>>& requests, const char* what,
                            int frames = kFrames)
    {
        const auto file = openAvi(movie.path);
        ASSERT_TRUE(file) << movie.name;
        ASSERT_EQ(file->frameCount, frames) << movie.name;
        ASSERT_EQ(file->pixelFormat, 107u) << movie.name;
        for (const auto& [request, shown] : requests) {
            const auto image = file->readVideo(request);
            ASSERT_TRUE(image) << movie.name << " " << what << " frame " << request;
            ASSERT_EQ(image->width, std::uint32_t{kWidth});
            ASSERT_EQ(image->height, std::uint32_t{kHeight});
            Bytes picture;
            for (std::uint32_t y = 0; y < image->height; ++y)
                append(picture, image->getRow(y), kWidth * 2);
            const std::uint8_t* expected = movie.expected.data() + static_cast<std::size_t>(shown) * kFrameBytes;
            EXPECT_GE(psnr(picture.data(), expected, kFrameBytes), 45.0)
                << movie.name << " " << what << " frame " << request << " should show " << shown;
        }
    }

    static std::vector<std::pair<int, int>> same(const std::vector<int>& frames)
    {
        std::vector<std::pair<int, int>> requests;
        for (int frame : frames)
            requests.emplace_back(frame, frame);
        return requests;
    }

    static TestSupport::TempFolder* folder_;
    static std::vector<Movie>* movies_;
};

TestSupport::TempFolder* AviReorderedVideo::folder_ = nullptr;
std::vector<Movie>* AviReorderedVideo::movies_ = nullptr;

TEST_F(AviReorderedVideo, FixturesHoldReorderedFramesThatDifferStrongly)
{
    for (const Movie& movie : *movies_) {
        ASSERT_FALSE(movie.path.empty()) << movie.name;
        ASSERT_EQ(movie.expected.size(), kFrames * kFrameBytes) << movie.name;
        // Neighbouring frames are far apart, so showing the wrong one fails.
        for (int frame = 0; frame + 1 < kFrames; ++frame)
            ASSERT_LT(psnr(movie.expected.data() + frame * kFrameBytes,
                           movie.expected.data() + (frame + 1) * kFrameBytes, kFrameBytes),
                      20.0)
                << movie.name << " " << frame;
        // The chunks really are stored out of display order, as ffprobe
        // sees them: B-frames, and key frames that are not the first frame.
        const std::string types = probe("-show_frames -show_entries frame=pict_type", movie.path);
        const std::string flags = probe("-show_packets -show_entries packet=flags", movie.path);
        EXPECT_NE(types.find('B'), std::string::npos) << movie.name << " " << types;
        EXPECT_NE(flags.find('K', flags.find('K') + 1), std::string::npos) << movie.name << " " << flags;
    }
}

TEST_F(AviReorderedVideo, FramesInOrderAreTheFramesShownAndEachChunkIsDecodedOnce)
{
    std::vector<int> frames(kFrames);
    std::iota(frames.begin(), frames.end(), 0);
    for (const Movie& movie : *movies_) {
        readInOrder(movie, same(frames), "in order");
        const auto file = openAvi(movie.path);
        ASSERT_TRUE(file);
        for (int frame = 0; frame < kFrames; ++frame)
            ASSERT_TRUE(file->readVideo(frame)) << movie.name << frame;
        EXPECT_LE(file->getDecodedChunkCount(), std::uint64_t{kFrames}) << movie.name;
    }
}

TEST_F(AviReorderedVideo, SeeksBackwardsShuffledAndPastTheEndsGiveTheFramesShown)
{
    // In the MPEG-4 files key frames are stored at 10, 22 and 34; the two
    // B-frames stored after each are shown before it (frames 10, 11 before
    // the key frame's 12).
    const std::vector<std::pair<int, int>> seeks = {
        {11, 11}, {10, 10}, {12, 12},           {13, 13}, {9, 9}, {22, 22}, {21, 21}, {23, 23},
        {24, 24}, {39, 39}, {38, 38},           {37, 37}, {0, 0}, {1, 1},   {35, 35}, {34, 34},
        {36, 36}, {-5, 0},  {kFrames + 10, 39}, {33, 33}, {2, 2},
    };
    std::vector<int> reverse(kFrames);
    std::iota(reverse.rbegin(), reverse.rend(), 0);
    std::vector<int> shuffled(kFrames);
    std::iota(shuffled.begin(), shuffled.end(), 0);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20240611));
    for (const Movie& movie : *movies_) {
        readInOrder(movie, seeks, "seeking");
        readInOrder(movie, same(reverse), "in reverse");
        readInOrder(movie, same(shuffled), "shuffled");
    }
}

TEST_F(AviReorderedVideo, RereadsAndShortStepsBackDecodeNothingAndSeeksStartAtKeyFrames)
{
    for (const Movie& movie : *movies_) {
        const auto file = openAvi(movie.path);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->readVideo(30));
        const std::uint64_t seek = file->getDecodedChunkCount();
        EXPECT_LT(seek, 30u) << movie.name; // from a key frame, not from the first frame
        for (int frame : {30, 29, 28})
            ASSERT_TRUE(file->readVideo(frame));
        EXPECT_EQ(file->getDecodedChunkCount(), seek) << movie.name;
        // On from the frame read last, about one chunk a frame.
        for (int frame = 31; frame <= 35; ++frame)
            ASSERT_TRUE(file->readVideo(frame));
        EXPECT_LE(file->getDecodedChunkCount() - seek, 6u) << movie.name;
        // Back to frame 30 from elsewhere: the first seek decoded from the
        // key frame before its own (the B-frames shown before a key frame
        // refer to the frames before it). The MPEG-4 decoder drops just
        // those when it starts at the key frame, and by now it is known how
        // many there are: decoding starts at the key frame, half the work.
        ASSERT_TRUE(file->readVideo(2));
        const std::uint64_t before = file->getDecodedChunkCount();
        ASSERT_TRUE(file->readVideo(30));
        if (movie.mpeg4) {
            EXPECT_LE(file->getDecodedChunkCount() - before, seek / 2) << movie.name;
        }
    }
}

// The data offset and size of each video chunk of the "movi" list, in order.
std::vector<std::pair<std::size_t, std::uint32_t>> videoChunks(const Bytes& file)
{
    std::vector<std::pair<std::size_t, std::uint32_t>> chunks;
    const std::uint8_t moviList[] = {'m', 'o', 'v', 'i'};
    const auto movi = std::search(file.begin(), file.end(), std::begin(moviList), std::end(moviList));
    if (movi == file.end() || movi - file.begin() < 8)
        return chunks;
    const std::size_t start = static_cast<std::size_t>(movi - file.begin());
    const std::size_t end = std::min(file.size(), start - 4 + 4 + RiffTest::readU32(file, start - 4));
    for (std::size_t at = start + 4; at + 8 <= end;) {
        const std::uint32_t size = RiffTest::readU32(file, at + 4);
        if (std::memcmp(file.data() + at, "00dc", 4) == 0)
            chunks.emplace_back(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return chunks;
}

TEST_F(AviReorderedVideo, NotCodedFrameShowsThePictureBeforeIt)
{
    // Without B-frames each chunk is shown as it is decoded. Chunk 5 is made
    // a picture that is not coded (the codec's way of repeating a frame):
    // ffmpeg's decoder gives no picture for it.
    constexpr int kShortFrames = 20;
    constexpr int kNotCoded = 5;
    const auto path = folder_->path() / "notcoded.avi";
    ASSERT_TRUE(RiffTest::runFfmpeg(sourceArguments(kShortFrames) + "-bf 0 " + path.string()));
    Bytes bytes = RiffTest::readFile(path);
    const auto chunks = videoChunks(bytes);
    ASSERT_EQ(chunks.size(), std::size_t{kShortFrames});
    const auto [offset, size] = chunks[kNotCoded];
    ASSERT_GE(size, 12u);
    ASSERT_EQ(std::memcmp(bytes.data() + offset, kVopStart, 4), 0);
    // After the start code: the coding type (2 bits), the modulo time base
    // (ones ended by a zero), a marker, the time increment (5 bits at 25
    // frames a second), a marker, then "coded" — cleared here, and the rest
    // of the chunk stuffing and zeros.
    std::vector<int> bits;
    for (std::size_t i = 4; i < 12; ++i)
        for (int bit = 7; bit >= 0; --bit)
            bits.push_back(bytes[offset + i] >> bit & 1);
    ASSERT_EQ(bits[0] * 2 + bits[1], 1); // a P picture
    std::size_t coded = 2;
    while (bits[coded] == 1)
        ++coded;
    coded += 1 + 1 + 5 + 1;
    ASSERT_EQ(bits[coded], 1);
    bits.resize(coded);
    bits.push_back(0);
    for (bits.push_back(0); bits.size() % 8 != 0;)
        bits.push_back(1);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(offset + 4),
              bytes.begin() + static_cast<std::ptrdiff_t>(offset + size), 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bytes[offset + 4 + i / 8] |= static_cast<std::uint8_t>(bits[i] << (7 - i % 8));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    // ffmpeg's pictures as they come out of the decoder, gaps not filled.
    const Movie movie{
        "not-coded", path,
        RiffTest::ffmpegOutput("-i " + path.string() + " -fps_mode passthrough -f rawvideo -pix_fmt yuyv422")};
    ASSERT_EQ(movie.expected.size(), (kShortFrames - 1) * kFrameBytes);
    std::vector<std::pair<int, int>> frames;
    for (int frame = 0; frame < kShortFrames; ++frame)
        frames.emplace_back(frame, frame < kNotCoded ? frame : frame - 1);
    readInOrder(movie, frames, "in order", kShortFrames);
    std::reverse(frames.begin(), frames.end());
    readInOrder(movie, frames, "in reverse", kShortFrames);
}

} // namespace ReorderedAviTest
