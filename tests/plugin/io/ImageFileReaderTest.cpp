// The image readers: uncompressed BMP and TGA read by the reader itself
// (files written by Python here, byte by byte, so every header field is
// known), and PNG through the image service against PIL's decoding.
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "plugin/io/BuiltInReaders.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Plugin::ImageFileReader;
using Plugin::WindowsImageReader;
using Bytes = std::vector<std::uint8_t>;

// The picture: 5 × 3 pixels, each (B, G, R) = (x·40, y·80, x + y·5 + 1),
// row 0 the top row; A = 200 for 32-bit files.
constexpr const char* kWriter = R"PY(
import struct, sys
folder = sys.argv[1]
W, H = 5, 3
def px(x, y): return bytes([x * 40, y * 80, x + y * 5 + 1])
def bmp(name, bits, top_down, compression=0, bit_count=None):
    stride = (W * bits // 8 + 3) // 4 * 4
    rows = list(range(H)) if top_down else list(reversed(range(H)))
    data = b''
    for y in rows:
        row = b''.join(px(x, y) + (b'\xc8' if bits == 32 else b'') for x in range(W))
        data += row + b'\0' * (stride - len(row))
    info = struct.pack('<IiiHHIIiiII', 40, W, -H if top_down else H, 1, bit_count or bits, compression, len(data), 0, 0, 0, 0)
    head = b'BM' + struct.pack('<IHHI', 14 + 40 + len(data), 0, 0, 54)
    open(f'{folder}/{name}', 'wb').write(head + info + data)
def tga(name, bits, top_left, image_type=2, color_map=False):
    rows = list(range(H)) if top_left else list(reversed(range(H)))
    data = b''.join(b''.join(px(x, y) + (b'\xc8' if bits == 32 else b'') for x in range(W)) for y in rows)
    image_id = b'id!'
    cmap = bytes(range(12)) if color_map else b''
    head = struct.pack('<BBBHHBHHHHBB', len(image_id), 1 if color_map else 0, image_type, 0, 4 if color_map else 0,
                       24 if color_map else 0, 0, 0, W, H, bits, (32 if top_left else 0) | (8 if bits == 32 else 0))
    open(f'{folder}/{name}', 'wb').write(head + image_id + cmap + data)
bmp('up24.bmp', 24, False); bmp('down24.bmp', 24, True); bmp('up32.bmp', 32, False)
bmp('rle.bmp', 24, False, compression=1)
tga('bl24.tga', 24, False); tga('tl24.tga', 24, True); tga('map24.tga', 24, False, color_map=True)
tga('tl32.tga', 32, True); tga('rle.tga', 24, False, image_type=10)
)PY";

// Each test gets its own folder with a fresh set of files, so a test may change or cut them
// without touching another.
class ImageFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto script = folder_.write("write.py", kWriter);
        // A fatal failure in SetUp() keeps the test body from running, so a missing Python shows
        // up here and not as a string of failed opens.
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script.string() + " " + folder_.str()).c_str()), 0);
    }
    // Gives a null pointer for a file the reader refuses. The tests rely on that in both
    // directions.
    std::shared_ptr<Plugin::InputFile> open(const char* name)
    {
        return reader_.open((folder_.path() / name).wstring(), 0);
    }
    // The picture's first `keep` bytes of each 4-byte pixel, top row first.
    static Bytes pixels(const Media::ImageBuffer& image, int keep)
    {
        Bytes bytes;
        // Every row is fetched through getRow(), so the comparison does not depend on the buffer's
        // rows following each other without gaps.
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x)
                bytes.insert(bytes.end(), image.getRow(y) + x * 4, image.getRow(y) + x * 4 + keep);
        return bytes;
    }
    // The same formula as px() in the Python script; the two must change together. For x = 2, y =
    // 1 it gives 80, 80, 8 and then 200, which a keep of 3 leaves out.
    static Bytes expected(int keep)
    {
        Bytes bytes;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // No value wraps: the largest are 160, 160 and 15.
                const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 80),
                                               static_cast<std::uint8_t>(x + y * 5 + 1), 200};
                bytes.insert(bytes.end(), pixel, pixel + keep);
            }
        return bytes;
    }
    TestSupport::TempFolder folder_;
    ImageFileReader reader_;
};

TEST_F(ImageFileReaderTest, UncompressedFilesComeOutUpright)
{
    struct Case {
        const char* name;
        std::uint32_t format;
        int keep;
    };
    // Files with rows stored bottom first and top first are held against the same pixels, so a
    // reader that ignored the row order would fail on one kind. map24.tga also has 12 bytes of
    // colour map before its pixels, which must be stepped over.
    for (const Case& c :
         {Case{"up24.bmp", 88, 3}, Case{"down24.bmp", 88, 3}, Case{"up32.bmp", 87, 4}, Case{"bl24.tga", 88, 3},
          Case{"tl24.tga", 88, 3}, Case{"map24.tga", 88, 3}, Case{"tl32.tga", 87, 4}}) {
        const auto file = open(c.name);
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->streamFlags, 1u);
        EXPECT_EQ(file->frameCount, 1);
        EXPECT_EQ(file->width, 5);
        EXPECT_EQ(file->height, 3);
        EXPECT_EQ(file->pixelFormat, c.format) << c.name;
        // A still picture has one frame, so a time far past the start also maps to frame 0.
        EXPECT_EQ(file->timeToFrame(12.0), 0);
        const auto image = file->readVideo(7); // any frame is the picture
        ASSERT_TRUE(image);
        EXPECT_EQ(pixels(*image, c.keep), expected(c.keep)) << c.name;
        // The comparison above leaves this byte out for 24-bit files, so it is checked here, on
        // the middle row.
        if (c.format == 88) { // the fourth byte of a 24-bit picture is 0
            for (std::uint32_t x = 0; x < 5; ++x)
                EXPECT_EQ(image->getRow(1)[x * 4 + 3], 0) << c.name;
        }
    }
}

TEST_F(ImageFileReaderTest, RefusesWhatItDoesNotRead)
{
    folder_.write("text.bmp", "not a bitmap at all, just some text here that is long enough.....");
    folder_.write("short.tga", "abc");
    // The two rle files hold plain rows like the readable ones and differ only in the header's
    // compression or type field, so the refusal must come from that field. Neither up24.png nor
    // missing.bmp is ever written.
    for (const char* name : {"rle.bmp", "rle.tga", "text.bmp", "short.tga", "up24.png", "missing.bmp"})
        EXPECT_FALSE(open(name)) << name;
}

TEST_F(ImageFileReaderTest, SidesBeyondTheLimitAreRefused)
{
    Bytes bytes;
    {
        // An intact file is the base, so the height is the only thing wrong with each copy's
        // header.
        std::ifstream in(folder_.path() / "up24.bmp", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // 16385 is one more than the side used in the next test. A negative height means top-down
    // rows, and INT32_MIN is the one value whose sign cannot be turned within 32 bits.
    const std::vector<std::pair<const char*, std::int32_t>> heights = {
        {"zero.bmp", 0}, {"tall.bmp", 16385}, {"min.bmp", INT32_MIN}};
    for (const auto& [name, height] : heights) {
        Bytes changed = bytes;
        // The height sits at byte 22: 14 bytes of file header, then 4 of header size and 4 of
        // width. It is stored low byte first, so 16385 becomes 01 40 00 00.
        for (int i = 0; i < 4; ++i)
            changed[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * i));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before open() reads it.
        std::ofstream(folder_.path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(changed.data()), static_cast<std::streamsize>(changed.size()));
        EXPECT_FALSE(open(name)) << name;
    }
}

// The pixels are stored uncompressed, so a header naming more pixel bytes
// than the file holds is refused when the file is opened, before any buffer
// is sized from it: a 60-byte file claiming 16384 x 16384 pixels must not
// make the reader ask for 768 MiB.
TEST_F(ImageFileReaderTest, HeadersClaimingMorePixelsThanTheFileHoldsAreRefused)
{
    // One header field to overwrite, given by its position in the file.
    struct Patch {
        std::size_t offset;
        std::uint32_t value;
        int bytes; // 2 or 4, little-endian
    };
    struct Case {
        const char* source;
        const char* name;
        std::vector<Patch> patches;
        std::size_t cut; // bytes taken off the end
    };
    // The sizes show how far the claims go. up24.bmp has 54 header bytes and 3 rows of 16, 102 in
    // all. Its last byte is only row padding, yet a file without it is still refused. TGA rows
    // have no padding, so there the cut takes part of a pixel. tl32.tga with a width of 16384
    // would need 196608 pixel bytes and has 60.
    const std::vector<Case> cases = {
        // BMP: biWidth at 18, biHeight at 22, bfOffBits at 10.
        {"up24.bmp", "claims-16384-square.bmp", {{18, 16384, 4}, {22, 16384, 4}}, 0},
        {"up32.bmp", "claims-16384-top-down.bmp", {{18, 16384, 4}, {22, static_cast<std::uint32_t>(-16384), 4}}, 0},
        {"up24.bmp", "pixels-past-the-end.bmp", {{10, 0xFFFFFFF0u, 4}}, 0},
        {"up24.bmp", "last-byte-missing.bmp", {}, 1},
        // TGA: width at 12, height at 14, colour map length at 5.
        {"bl24.tga", "claims-16384-square.tga", {{12, 16384, 2}, {14, 16384, 2}}, 0},
        {"tl32.tga", "claims-16384-wide.tga", {{12, 16384, 2}}, 0},
        {"map24.tga", "colour-map-past-the-end.tga", {{5, 65535, 2}}, 0},
        {"tl24.tga", "last-byte-missing.tga", {}, 1},
    };
    for (const Case& c : cases) {
        std::ifstream in(folder_.path() / c.source, std::ios::binary);
        Bytes bytes{std::istreambuf_iterator<char>(in), {}};
        // Writes the value low byte first: 16384 in two bytes is 00 40. A two-byte patch must not
        // run on into the next TGA field.
        for (const Patch& patch : c.patches)
            for (int i = 0; i < patch.bytes; ++i)
                bytes[patch.offset + i] = static_cast<std::uint8_t>(patch.value >> (8 * i));
        // Applied after the patches, which lie in the header and so are not affected by the cut.
        bytes.resize(bytes.size() - c.cut);
        std::ofstream(folder_.path() / c.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_FALSE(open(c.name)) << c.name;
    }

    // A file cut after it was opened: the read fails with the short-read
    // error instead of giving a picture of undefined bytes.
    for (const char* name : {"up24.bmp", "bl24.tga"}) {
        // open() must succeed on the intact file first. The cut to 40 bytes then leaves bl24.tga
        // only 19 of its 45 pixel bytes and ends up24.bmp before its pixels begin.
        const auto file = open(name);
        ASSERT_TRUE(file) << name;
        std::filesystem::resize_file(folder_.path() / name, 40);
        EXPECT_THROW(file->readVideo(0), std::exception) << name;
    }
}

TEST(WindowsImageReaderTest, PngPixelsEqualPilDecoding)
{
    TestSupport::TempFolder folder;
    const std::string png = (folder.path() / "p.png").string();
    const std::string raw = (folder.path() / "p.rgba").string();
    // PIL saves the PNG and then decodes that same file again for the raw bytes, so two decoders
    // of one file are compared. Alpha runs from 255 down to 135, so a reader that dropped it or
    // multiplied the colours by it would be noticed.
    const std::string script =
        "from PIL import Image\n"
        "im = Image.new('RGBA', (7, 4))\n"
        "im.putdata([(x * 30, y * 60, (x * y * 17) % 256, 255 - x * 20) for y in range(4) "
        "for x in range(7)])\n"
        "im.save('" +
        png + "')\nopen('" + raw + "', 'wb').write(Image.open('" + png + "').convert('RGBA').tobytes())\n";
    folder.write("png.py", script);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + (folder.path() / "png.py").string()).c_str()), 0);
    // Not named again, but PNG files are read through the image service, so it is declared before
    // the reader and outlives it.
    Media::ImageService service;
    WindowsImageReader reader;
    const auto file = reader.open(std::filesystem::path(png).wstring(), 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->width, 7);
    EXPECT_EQ(file->height, 4);
    EXPECT_EQ(file->pixelFormat, 28u);
    const auto image = file->readVideo(0);
    ASSERT_TRUE(image);
    // Collects 7 x 4 = 28 bytes from each row and skips any padding, to match the closely packed
    // bytes PIL wrote.
    Bytes got;
    for (std::uint32_t y = 0; y < image->height; ++y)
        got.insert(got.end(), image->getRow(y), image->getRow(y) + image->width * 4);
    std::ifstream in(raw, std::ios::binary);
    const Bytes want{std::istreambuf_iterator<char>(in), {}};
    // Compares sizes as well as bytes, so a missing or extra row fails too.
    EXPECT_EQ(got, want);
    // A missing file gives a null pointer here too, not an exception.
    EXPECT_FALSE(reader.open((folder.path() / "missing.png").wstring(), 0));
}

} // namespace
