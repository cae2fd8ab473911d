/*
 * Runs VideoDecompressor on short clips made by the ffmpeg command line and on hand-built headers.
 * makeAvi cuts a clip into its stream format and frame chunks, setFormat hands over the format,
 * and the tests then call openCodec, begin and decode in that order, because decode answers false
 * until both earlier calls have succeeded. The decoded pictures are compared with ffmpeg's own
 * conversion of the same file. Other tests cover the output header, refused calls, failed decodes
 * and the moment at which the destination buffer is made.
 */
#include "media/VideoDecompressor.h"

#include "media/RiffTestFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Media::VideoDecompressor;
using RiffTest::Bytes;

constexpr std::uint32_t kYuy2 = VideoDecompressor::kCompressionYuy2;
constexpr std::uint32_t kRgb = VideoDecompressor::kCompressionRgb;

// Two views of one clip: the file, which ffmpeg decodes as the reference, and the chunks cut from
// it, which go to the decompressor.
struct AviFixture {
    std::string path;
    Bytes format;              // the video stream's "strf" chunk
    std::vector<Bytes> frames; // the "00dc"/"00db" chunks in file order
};

// Makes a three-frame clip and reads it back chunk by chunk. The checks are EXPECTs because ASSERT
// cannot be used in a function that returns a value, so after a failure the fixture still comes
// back, perhaps without frames. Callers have to check for that before they index into it.
AviFixture makeAvi(const TestSupport::TempFolder& folder, const std::string& name, const std::string& encoding,
                   int width, int height)
{
    AviFixture fixture;
    fixture.path = (folder.path() / (name + ".avi")).string();
    // testsrc2 makes even widths only: the output size option scales to odd ones.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const bool made = RiffTest::runFfmpeg("-f lavfi -i testsrc2=size=" + size + ":rate=5 -frames:v 3 -s " + size + " " +
                                          encoding + " '" + fixture.path + "'");
    EXPECT_TRUE(made) << name;
    for (const RiffTest::Chunk& chunk : RiffTest::chunksOf(RiffTest::readFile(fixture.path))) {
        // The first non-empty "strf" wins, so the format of a later stream would not replace it.
        if (chunk.id == "strf" && fixture.format.empty())
            fixture.format = chunk.data;
        else if (chunk.id == "00dc" || chunk.id == "00db")
            fixture.frames.push_back(chunk.data);
    }
    // 40 bytes is a bare BITMAPINFOHEADER with nothing after it. The test that patches the width
    // and height in place relies on this layout.
    EXPECT_EQ(fixture.format.size(), 40u) << name;
    EXPECT_EQ(fixture.frames.size(), 3u) << name;
    return fixture;
}

// Fills the buffer that openCodec works from, so it has to come first. An empty chunk gives an
// allocation of 0 bytes and skips memcpy, whose pointers must be valid even for a length of 0.
void setFormat(VideoDecompressor& decompressor, const Bytes& format)
{
    decompressor.format.allocMemory(static_cast<std::uint32_t>(format.size()));
    if (!format.empty())
        std::memcpy(decompressor.format.getData(), format.data(), format.size());
}

// A 40-byte bitmap info header of an uncompressed or compressed stream.
Bytes bitmapHeader(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::uint32_t compression)
{
    Bytes header(40, 0);
    // Writes the lowest bytes of the value, least significant first, whatever the byte order of
    // the host: put(14, 24, 2) stores 0x18 and 0x00 at offsets 14 and 15.
    const auto put = [&](std::size_t offset, std::uint32_t value, int bytes) {
        for (int index = 0; index < bytes; ++index)
            header[offset + static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value >> (8 * index));
    };
    // The offsets are those of BITMAPINFOHEADER. The fields from offset 20 on, the image size
    // among them, stay 0.
    put(0, 40, 4);
    put(4, static_cast<std::uint32_t>(width), 4);
    // The cast keeps the bits of a negative height, so -4 is stored as FC FF FF FF, the mark of
    // rows kept top-down.
    put(8, static_cast<std::uint32_t>(height), 4);
    put(12, 1, 2);
    put(14, bitCount, 2);
    put(16, compression, 4);
    return header;
}

// The first character goes into the lowest byte, so that the little-endian header spells the code
// in reading order.
constexpr std::uint32_t kMjpg = 'M' | 'J' << 8 | 'P' << 16 | static_cast<std::uint32_t>('G') << 24;

// Compares every picture byte of every frame with ffmpeg's raw output. The cases combine
// compressed and raw sources, both row orders, and widths with and without row padding.
TEST(VideoDecompressorTest, FramesMatchTheFfmpegCommandLine)
{
    TestSupport::TempFolder folder;
    const struct {
        const char* name;
        const char* encoding;
        int width;
        int height;
        std::uint32_t compression;
        std::uint16_t bitCount;
        const char* referenceFormat;
        // Must agree with referenceFormat, since it gives the length of a reference row.
        int bytesPerPixel;
        // Whether the decompressor stores the last picture row first. The reference starts with
        // the top row in every case.
        bool bottomUp;
        // The largest difference allowed in a byte: 0 where RGB values are only moved, 2 where a
        // conversion from or to YUV may round differently.
        int tolerance;
    } cases[] = {
        {"mjpeg422", "-c:v mjpeg -pix_fmt yuvj422p -q:v 2", 64, 48, kYuy2, 16, "yuyv422", 2, false, 2},
        {"mjpeg422", "-c:v mjpeg -pix_fmt yuvj422p -q:v 2", 64, 48, kRgb, 32, "bgra", 4, true, 2},
        {"mjpeg422", "-c:v mjpeg -pix_fmt yuvj422p -q:v 2", 64, 48, kRgb, 24, "bgr24", 3, true, 2},
        // An odd width: 24-bit rows of 1923 bytes padded to 1924.
        {"mjpeg420odd", "-c:v mjpeg -pix_fmt yuvj420p -q:v 2", 641, 6, kRgb, 24, "bgr24", 3, true, 2},
        {"mjpeg420odd", "-c:v mjpeg -pix_fmt yuvj420p -q:v 2", 641, 6, kRgb, 32, "bgra", 4, true, 2},
        // Uncompressed rows stored bottom-up (a positive height)...
        {"rawBottomUp", "-c:v rawvideo -pix_fmt bgr24 -flipped_raw_rgb 1", 33, 17, kRgb, 24, "bgr24", 3, true, 0},
        {"rawBottomUp", "-c:v rawvideo -pix_fmt bgr24 -flipped_raw_rgb 1", 33, 17, kRgb, 32, "bgra", 4, true, 0},
        {"rawBottomUp", "-c:v rawvideo -pix_fmt bgr24 -flipped_raw_rgb 1", 34, 18, kYuy2, 16, "yuyv422", 2, false, 2},
        // ...and top-down (a negative height, kept by the output header).
        {"rawTopDown", "-c:v rawvideo -pix_fmt bgr24", 33, 17, kRgb, 24, "bgr24", 3, false, 0},
        {"rawTopDown", "-c:v rawvideo -pix_fmt bgr24", 34, 18, kYuy2, 16, "yuyv422", 2, false, 2},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(std::string(item.name) + " " + std::to_string(item.width) + "x" + std::to_string(item.height) +
                     " to " + item.referenceFormat);
        // The width is part of the name because the raw clips are made at 33 and at 34 pixels in
        // the same folder.
        const std::string name = std::string(item.name) + std::to_string(item.width);
        const AviFixture fixture = makeAvi(folder, name, item.encoding, item.width, item.height);
        const Bytes reference =
            RiffTest::ffmpegOutput("-i '" + fixture.path + "' -f rawvideo -pix_fmt " + item.referenceFormat);
        const std::size_t rowBytes = static_cast<std::size_t>(item.width) * item.bytesPerPixel;
        const std::size_t frameBytes = rowBytes * static_cast<std::size_t>(item.height);
        // The loops below step through the reference by whole frames, so its size has to match
        // before any pointer is formed.
        ASSERT_EQ(reference.size(), frameBytes * fixture.frames.size());

        VideoDecompressor decompressor;
        setFormat(decompressor, fixture.format);
        ASSERT_TRUE(decompressor.openCodec());
        ASSERT_TRUE(decompressor.begin(item.compression, item.bitCount));
        // Stored rows are rounded up to 4 bytes: 641 × 3 = 1923 gives 1926 / 4 × 4 = 1924, while
        // 34 × 2 = 68 stays 68.
        const std::size_t pitch = (rowBytes + 3) / 4 * 4;
        EXPECT_EQ(decompressor.destinationHeader.sizeImage, pitch * static_cast<std::size_t>(item.height));
        // The height is negative for top-down RGB output, so only its magnitude can be compared.
        EXPECT_EQ(std::abs(decompressor.destinationHeader.height), item.height);

        for (std::size_t frame = 0; frame < fixture.frames.size(); ++frame) {
            const Bytes& data = fixture.frames[frame];
            ASSERT_TRUE(decompressor.decode(data.data(), static_cast<std::uint32_t>(data.size()), false));
            ASSERT_EQ(decompressor.destinationBuffer.getSize(), decompressor.destinationHeader.sizeImage);
            // The largest difference is kept along with its place, so a bad frame gives one
            // message instead of one for each byte.
            int worst = 0;
            std::string where;
            for (int row = 0; row < item.height; ++row) {
                // In a bottom-up picture of 48 rows, the top row 0 is stored as row 47.
                const int stored = item.bottomUp ? item.height - 1 - row : row;
                const std::uint8_t* actual =
                    decompressor.destinationBuffer.getData() + static_cast<std::size_t>(stored) * pitch;
                // The reference has no padding and advances by rowBytes, while the buffer advances
                // by the pitch. Padding bytes are left out of the comparison.
                const std::uint8_t* expected =
                    reference.data() + frame * frameBytes + static_cast<std::size_t>(row) * rowBytes;
                for (std::size_t byte = 0; byte < rowBytes; ++byte) {
                    const int difference = std::abs(actual[byte] - expected[byte]);
                    if (difference > worst)
                        where = "row " + std::to_string(row) + " byte " + std::to_string(byte) + ": " +
                                std::to_string(actual[byte]) + " for " + std::to_string(expected[byte]);
                    worst = std::max(worst, difference);
                }
            }
            EXPECT_LE(worst, item.tolerance) << "frame " << frame << ", worst at " << where;
        }
    }
}

// The source is 641 × 4 at 24 bits. The output header has to describe the requested format even
// when begin refuses it, so the same checks follow both outcomes.
TEST(VideoDecompressorTest, BeginDescribesTheOutputOrRefusesIt)
{
    const struct {
        std::uint32_t compression;
        std::uint16_t bitCount;
        bool begins;
        std::uint16_t expectedBits;
        // One row with its padding: 641 × 4 = 2564 needs none, 641 × 2 = 1282 grows to 1284.
        std::uint32_t expectedRowBytes;
    } cases[] = {
        {kRgb, 24, true, 24, 1924}, // 641 × 3 = 1923, padded to 4 bytes
        {kRgb, 0, true, 24, 1924},  // 0 takes the source's bit count
        {kRgb, 32, true, 32, 2564},  {kYuy2, 16, true, 16, 1284},  {kYuy2, 24, false, 24, 1924},
        {kRgb, 16, false, 16, 1284}, {kMjpg, 24, false, 24, 1924},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE("compression " + std::to_string(item.compression) + " bits " + std::to_string(item.bitCount));
        VideoDecompressor decompressor;
        // No frame is needed here, because begin works from the header alone.
        setFormat(decompressor, bitmapHeader(641, 4, 24, kRgb));
        ASSERT_TRUE(decompressor.openCodec());
        EXPECT_EQ(decompressor.begin(item.compression, item.bitCount), item.begins);
        EXPECT_EQ(decompressor.isBegun(), item.begins);
        const VideoDecompressor::BitmapHeader& header = decompressor.destinationHeader;
        EXPECT_EQ(header.size, 40u);
        EXPECT_EQ(header.width, 641);
        EXPECT_EQ(header.height, 4);
        EXPECT_EQ(header.planes, 1);
        EXPECT_EQ(header.bitCount, item.expectedBits);
        EXPECT_EQ(header.compression, item.compression);
        // The picture has 4 rows, so 24-bit output takes 1924 × 4 = 7696 bytes.
        EXPECT_EQ(header.sizeImage, item.expectedRowBytes * 4);
    }
}

// Takes one object through closed, open, begun, refused and closed again. The same good frame is
// used throughout, so a false answer comes from the state and not from the data.
TEST(VideoDecompressorTest, NothingDecodesWithoutAnOpenCodecAndABegin)
{
    TestSupport::TempFolder folder;
    const AviFixture fixture = makeAvi(folder, "mjpeg", "-c:v mjpeg", 32, 16);
    ASSERT_FALSE(fixture.frames.empty());
    const Bytes& frame = fixture.frames.front();
    const auto size = static_cast<std::uint32_t>(frame.size());

    VideoDecompressor decompressor;
    setFormat(decompressor, fixture.format);
    // No codec yet: begin is refused, decode does nothing.
    EXPECT_FALSE(decompressor.begin(kRgb, 32));
    EXPECT_FALSE(decompressor.decode(frame.data(), size, false));

    // A codec but no begin: decode returns false without touching the buffer.
    ASSERT_TRUE(decompressor.openCodec());
    EXPECT_FALSE(decompressor.decode(frame.data(), size, false));
    EXPECT_EQ(decompressor.destinationBuffer.getSize(), 0u);

    ASSERT_TRUE(decompressor.begin(kRgb, 32));
    EXPECT_TRUE(decompressor.decode(frame.data(), size, false));

    // A refused begin afterwards leaves nothing begun.
    EXPECT_FALSE(decompressor.begin(kYuy2, 24));
    EXPECT_FALSE(decompressor.isBegun());
    EXPECT_FALSE(decompressor.decode(frame.data(), size, false));
    // The codec is still open after the refusal, so begin alone is enough to go on. It also gives
    // the close below something to end.
    ASSERT_TRUE(decompressor.begin(kRgb, 32));

    // Closing ends it; closing again does nothing; it can be opened again.
    decompressor.close();
    EXPECT_FALSE(decompressor.isBegun());
    EXPECT_FALSE(decompressor.isCodecOpen());
    EXPECT_FALSE(decompressor.decode(frame.data(), size, false));
    decompressor.close();
    ASSERT_TRUE(decompressor.openCodec());
    // Closing dropped the earlier begin too, so a new one is needed, and it may choose another
    // output format.
    ASSERT_TRUE(decompressor.begin(kYuy2, 16));
    EXPECT_TRUE(decompressor.decode(frame.data(), size, false));
}

// Each format fails for a different reason: no decoder for the code, a width of 0, 36 bytes where
// the header takes 40, and no bytes at all. A begin after the failed open has to be refused as
// well.
TEST(VideoDecompressorTest, StreamsWithoutACodecDoNotOpen)
{
    const struct {
        const char* name;
        Bytes format;
    } cases[] = {
        {"unknown fourcc", bitmapHeader(32, 16, 24, 'Q' | 'Q' << 8 | 'Q' << 16 | 'Q' << 24)},
        {"no size", bitmapHeader(0, 16, 24, kMjpg)},
        {"short header", Bytes(36, 0)},
        {"no header", {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        VideoDecompressor decompressor;
        setFormat(decompressor, item.format);
        EXPECT_FALSE(decompressor.openCodec());
        EXPECT_FALSE(decompressor.isCodecOpen());
        EXPECT_FALSE(decompressor.begin(kRgb, 32));
    }
}

TEST(VideoDecompressorTest, AFailedDecodeIsReportedAndShowsNoStaleMemory)
{
    TestSupport::TempFolder folder;
    const AviFixture fixture = makeAvi(folder, "mjpeg", "-c:v mjpeg", 32, 16);
    ASSERT_FALSE(fixture.frames.empty());
    VideoDecompressor decompressor;
    setFormat(decompressor, fixture.format);
    ASSERT_TRUE(decompressor.openCodec());
    ASSERT_TRUE(decompressor.begin(kRgb, 32));

    // Leave non-zero bytes in the heap block the buffer is likely to get next.
    const Bytes garbage(200, 0x5A);
    {
        auto* litter = static_cast<std::uint8_t*>(std::malloc(32 * 16 * 4));
        std::memset(litter, 0xA5, 32 * 16 * 4);
        // Keeps the compiler from dropping the writes to a block about to be freed.
        asm volatile("" : : "r"(litter) : "memory");
        std::free(litter);
    }
    EXPECT_FALSE(decompressor.decode(garbage.data(), static_cast<std::uint32_t>(garbage.size()), false));
    // decode makes the destination even when it fails, here 32 × 16 × 4 = 2048 bytes, and the
    // check below wants them all zero.
    ASSERT_EQ(decompressor.destinationBuffer.getSize(), 32u * 16 * 4);
    const std::uint8_t* pixels = decompressor.destinationBuffer.getData();
    EXPECT_TRUE(std::all_of(pixels, pixels + decompressor.destinationBuffer.getSize(),
                            [](std::uint8_t byte) { return byte == 0; }));

    // After a good frame, a failed one (and an empty one) keeps the picture.
    const Bytes& frame = fixture.frames.front();
    ASSERT_TRUE(decompressor.decode(frame.data(), static_cast<std::uint32_t>(frame.size()), false));
    // A copy, because the calls that follow could change the buffer itself.
    const Bytes good(pixels, pixels + decompressor.destinationBuffer.getSize());
    EXPECT_FALSE(decompressor.decode(garbage.data(), static_cast<std::uint32_t>(garbage.size()), true));
    EXPECT_FALSE(decompressor.decode(frame.data(), 0, true));
    EXPECT_TRUE(std::equal(good.begin(), good.end(), decompressor.destinationBuffer.getData()));
}

// The destination is sized from the stream header, which a file may fill
// with any size up to the editor's limit: it is made only once a picture has
// come out, so chunks that decode to nothing under a header claiming
// 8192 x 8192 cost no 128 MiB buffer.
TEST(VideoDecompressorTest, NoDestinationIsMadeBeforeAPictureComesOut)
{
    TestSupport::TempFolder folder;
    const AviFixture fixture = makeAvi(folder, "mjpeg", "-c:v mjpeg", 32, 16);
    ASSERT_FALSE(fixture.frames.empty());
    // Only the size is changed in this copy. The rest still describes the real stream, so
    // openCodec accepts it.
    Bytes claimed = fixture.format;
    // 8192 is 0x2000, so each field becomes 00 20 00 00.
    for (const std::size_t offset : {4u, 8u}) // biWidth, biHeight
        for (int index = 0; index < 4; ++index)
            claimed[offset + static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(8192u >> (8 * index));

    VideoDecompressor decompressor;
    setFormat(decompressor, claimed);
    ASSERT_TRUE(decompressor.openCodec());
    ASSERT_TRUE(decompressor.begin(kYuy2, 16));
    // 8192 × 8192 × 2 = 134217728 bytes. begin only works out this number and leaves the
    // allocation for later.
    EXPECT_EQ(decompressor.destinationHeader.sizeImage, 8192u * 8192 * 2);
    const Bytes garbage(200, 0x5A);
    std::int64_t tag = -1;
    // Whether the decoder takes the chunk or refuses it, no picture comes out.
    decompressor.sendFrame(garbage.data(), static_cast<std::uint32_t>(garbage.size()), false, 0);
    EXPECT_FALSE(decompressor.receiveFrame(tag));
    // The null chunk drains the decoder, so a picture it had held back would show up in the next
    // receiveFrame.
    EXPECT_TRUE(decompressor.sendFrame(nullptr, 0, false, -1)); // the end of the stream
    EXPECT_FALSE(decompressor.receiveFrame(tag));
    // Capacity is checked instead of size, since the point is that no memory was taken.
    EXPECT_EQ(decompressor.destinationBuffer.getCapacity(), 0u);

    // The stream's real size: a picture comes out and the buffer is made.
    VideoDecompressor real;
    setFormat(real, fixture.format);
    ASSERT_TRUE(real.openCodec());
    ASSERT_TRUE(real.begin(kYuy2, 16));
    EXPECT_FALSE(real.receiveFrame(tag));
    EXPECT_EQ(real.destinationBuffer.getCapacity(), 0u);
    // The second frame can be decoded first because each MJPEG frame is coded on its own.
    const Bytes& frame = fixture.frames[1];
    ASSERT_TRUE(real.sendFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), false, 7));
    ASSERT_TRUE(real.receiveFrame(tag));
    // The tag passed to sendFrame comes back with the picture made from that chunk.
    EXPECT_EQ(tag, 7);
    EXPECT_EQ(real.destinationBuffer.getSize(), 32u * 16 * 2);
}

} // namespace
