// The image file service: decoding files made by ImageMagick and PIL,
// failures with the decoder's texts, PNG and JPEG files checked with PIL
// (resolution, pixels, the quality that reached the encoder), saves that fail
// without harming an earlier file, and the embedded interface pictures.

#include "media/ImageService.h"

#include "media/EmbeddedImages.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "support/ThrownText.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::Each;
using testing::HasSubstr;
using testing::StartsWith;
using TestSupport::runPython;
using TestSupport::thrownText;

class ImageServiceTest : public testing::Test {
protected:
    Media::ImageService service_;
    TestSupport::TempFolder folder_;

    std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
    std::wstring wpath(const std::string& name) const { return (folder_.path() / name).wstring(); }

    // Runs a Python script with PIL on the file; returns its output.
    static std::string pil(const std::string& body, const std::string& file)
    {
        return runPython("from PIL import Image\nimport sys\npath = sys.stdin.readline().strip()\n" + body,
                         file + "\n");
    }

    static std::string readFile(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Every pixel of the buffer as "r,g,b,a" texts.
    static std::vector<std::string> pixelTexts(const Media::ImageBuffer& image)
    {
        std::vector<std::string> texts;
        for (std::uint32_t row = 0; row < image.height; ++row)
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint8_t* p = image.getRow(row) + x * 4;
                texts.push_back(fmt::format("{},{},{},{}", p[0], p[1], p[2], p[3]));
            }
        return texts;
    }
};

TEST_F(ImageServiceTest, AnimatedGifLoadsItsFirstFrameOnly)
{
    const std::string gif = path("three.gif");
    ASSERT_EQ(std::system(fmt::format("/usr/bin/convert -size 4x3 xc:red xc:lime xc:blue -loop 0 '{}'", gif).c_str()),
              0);
    ASSERT_EQ(pil("im = Image.open(path)\nprint(im.n_frames)\n", gif), "3\n");

    std::uint32_t format = 0, width = 0, height = 0;
    EXPECT_TRUE(service_.canLoadFile(wpath("three.gif"), format, width, height));
    EXPECT_EQ(format, 28u);
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 3u);

    auto image = service_.loadFromFile(wpath("three.gif"));
    EXPECT_EQ(image->format, 28u);
    EXPECT_EQ(image->width, 4u);
    EXPECT_EQ(image->height, 3u);
    EXPECT_EQ(image->pitch, 32u);
    EXPECT_THAT(pixelTexts(*image), Each(std::string("255,0,0,255")));
}

TEST_F(ImageServiceTest, TwentyFourBitBmpLoadsAsOpaqueRgba)
{
    const std::string bmp = path("rgb.bmp");
    ASSERT_EQ(pil("im = Image.new('RGB', (5, 3))\n"
                  "im.putdata([(x * 40 + 1, y * 60 + 2, x * 10 + y + 3) for y in range(3) for x in range(5)])\n"
                  "im.save(path)\nprint(Image.open(path).mode)\n",
                  bmp),
              "RGB\n");
    ASSERT_EQ(readFile(bmp)[28], 24) << "PIL wrote no 24-bit file";
    auto image = service_.loadFromFile(wpath("rgb.bmp"));
    ASSERT_EQ(image->format, 28u);
    ASSERT_EQ(image->width, 5u);
    ASSERT_EQ(image->height, 3u);
    std::vector<std::string> expected;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            expected.push_back(fmt::format("{},{},{},255", x * 40 + 1, y * 60 + 2, x * 10 + y + 3));
    EXPECT_EQ(pixelTexts(*image), expected);
}

TEST_F(ImageServiceTest, PngKeepsStraightAlphaAndIgnoresItsOrientation)
{
    // A 2 × 1 PNG with half alpha, and a JPEG whose orientation tag would turn
    // it: neither alpha nor tag is applied.
    const std::string png = path("alpha.png");
    ASSERT_EQ(pil("im = Image.new('RGBA', (2, 1))\nim.putdata([(200, 100, 50, 128), (1, 2, 3, 0)])\n"
                  "im.save(path)\nprint('ok')\n",
                  png),
              "ok\n");
    EXPECT_EQ(pixelTexts(*service_.loadFromFile(wpath("alpha.png"))),
              (std::vector<std::string>{"200,100,50,128", "1,2,3,0"}));

    const std::string jpeg = path("turned.jpg");
    ASSERT_EQ(pil("im = Image.new('RGB', (16, 8), (255, 255, 255))\nexif = Image.Exif()\nexif[0x0112] = 6\n"
                  "im.save(path, exif=exif)\nprint(Image.open(path).getexif()[0x0112])\n",
                  jpeg),
              "6\n");
    auto turned = service_.loadFromFile(wpath("turned.jpg"));
    EXPECT_EQ(turned->width, 16u);
    EXPECT_EQ(turned->height, 8u);
}

TEST_F(ImageServiceTest, UndecodableFilesRaiseTheDecoderText)
{
    folder_.write("x.png", "this is only text\n");
    folder_.write("drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>\n");
    struct Case {
        const char* name;
        const char* code;
    };
    for (const auto& test : {Case{"x.png", "HRESULT: 0x88982F50"}, Case{"drawing.svg", "HRESULT: 0x88982F50"},
                             Case{"missing.png", "HRESULT: 0x80070002"}}) {
        SCOPED_TRACE(test.name);
        const std::string loaded = thrownText([&] { service_.loadFromFile(wpath(test.name)); });
        EXPECT_THAT(loaded, StartsWith("factory->CreateDecoderFromFilename() failed.\n\n[Note]\n"));
        EXPECT_THAT(loaded, HasSubstr(test.code));
        EXPECT_THAT(loaded, HasSubstr(path(test.name)));
        EXPECT_THAT(loaded, HasSubstr("[Place]\nMedia::ImageService::loadFromFile()"));
        // Probing raises as well rather than answering false.
        std::uint32_t format = 0, width = 0, height = 0;
        const std::string probed = thrownText([&] { service_.canLoadFile(wpath(test.name), format, width, height); });
        EXPECT_THAT(probed, StartsWith("factory->CreateDecoderFromFilename() failed."));
        EXPECT_THAT(probed, HasSubstr("[Place]\nMedia::ImageService::canLoadFile()"));
    }
}

// A picture's size comes from its header, before a pixel is decoded: a
// header claiming a side beyond 16384 (the largest texture the editor draws)
// is refused there, so a file of a few dozen bytes claiming 30000 x 30000
// cannot make the reader ask for 3.6 GB. 16384 itself is taken.
TEST_F(ImageServiceTest, PicturesWiderOrTallerThan16384AreRefusedBeforeDecoding)
{
    // A PNG of only a header (and an empty image data chunk) claiming the size.
    const std::string writer = R"PY(import struct, zlib, sys
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
folder = sys.stdin.readline().strip()
for w, h in [(16385, 1), (1, 16385), (30000, 30000), (65535, 65535), (16384, 1)]:
    head = chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    body = chunk(b'IDAT', zlib.compress(b'')) + chunk(b'IEND', b'')
    open(f'{folder}/claims-{w}x{h}.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + head + body)
print('ok')
)PY";
    ASSERT_EQ(runPython(writer, folder_.str() + "\n"), "ok\n");
    for (const char* name :
         {"claims-16385x1.png", "claims-1x16385.png", "claims-30000x30000.png", "claims-65535x65535.png"}) {
        SCOPED_TRACE(name);
        std::uint32_t format = 0, width = 0, height = 0;
        const std::string probed = thrownText([&] { service_.canLoadFile(wpath(name), format, width, height); });
        EXPECT_THAT(probed, StartsWith("decoder->GetFrame() failed."));
        EXPECT_THAT(probed, HasSubstr("HRESULT: 0x88982F60"));
        const std::string loaded = thrownText([&] { service_.loadFromFile(wpath(name)); });
        EXPECT_THAT(loaded, StartsWith("decoder->GetFrame() failed."));
        EXPECT_THAT(loaded, HasSubstr("[Place]\nMedia::ImageService::loadFromFile()"));
    }
    // At the limit the header is taken; its pixels are missing, which only
    // decoding finds.
    std::uint32_t format = 0, width = 0, height = 0;
    service_.canLoadFile(wpath("claims-16384x1.png"), format, width, height);
    EXPECT_EQ(width, 16384u);
    EXPECT_EQ(height, 1u);
}

// A 3 × 2 frame of format 88 (B, G, R, X): pixel i is (B, G, R) = (i, 2i, 3i) × 20 + 5.
std::shared_ptr<Media::ImageBuffer> frame88()
{
    auto image = Media::ImageBuffer::create(88, 3, 2);
    for (std::uint32_t i = 0; i < 6; ++i) {
        std::uint8_t* p = image->getRow(i / 3) + (i % 3) * 4;
        p[0] = static_cast<std::uint8_t>(i * 20 + 5);
        p[1] = static_cast<std::uint8_t>(i * 40 + 5);
        p[2] = static_cast<std::uint8_t>(i * 30 + 5);
        p[3] = 0; // X: ignored
    }
    return image;
}

TEST_F(ImageServiceTest, WrittenPngHas72DpiAndTheFramesPixels)
{
    auto frame = frame88();
    service_.saveToFile(wpath("frame.png"), frame->pixels.getData(), 3, 2, frame->pitch, Media::ImagePixelFormat::Bgr32,
                        Media::ImageContainerFormat::Png);
    EXPECT_EQ(pil("im = Image.open(path)\nprint(im.format, [round(d) for d in im.info['dpi']], im.size)\n"
                  "print(list(im.convert('RGBA').getdata()))\n",
                  path("frame.png")),
              "PNG [72, 72] (3, 2)\n[(5, 5, 5, 255), (35, 45, 25, 255), (65, 85, 45, 255), (95, 125, 65, 255), "
              "(125, 165, 85, 255), (155, 205, 105, 255)]\n");

    // Premultiplied BGRA with alpha: the file holds straight colours.
    const std::uint8_t premultiplied[8] = {64, 0, 128, 128, 0, 0, 0, 0};
    service_.saveToFile(wpath("alpha.png"), premultiplied, 2, 1, 8, Media::ImagePixelFormat::Pbgra32,
                        Media::ImageContainerFormat::Png);
    // (128 / 128 × 255 is exact; 64 / 128 × 255 may round either way.)
    EXPECT_EQ(pil("im = Image.open(path).convert('RGBA')\n(r, g, b, a), second = im.getdata()\n"
                  "print(r, g, abs(b - 128) <= 1, a, second)\n",
                  path("alpha.png")),
              "255 0 True 128 (0, 0, 0, 0)\n");
}

// A full-size frame, its rows padded, read back texel for texel by three
// readers nobody here wrote, for the opaque and the straight-alpha layouts.
TEST_F(ImageServiceTest, AFullFramePngReadsBackTexelForTexelInEveryReader)
{
    constexpr std::uint32_t width = 1920;
    constexpr std::uint32_t height = 1080;
    constexpr std::uint32_t pitch = width * 4 + 64;
    struct Case {
        const char* what;
        Media::ImagePixelFormat format;
        const char* mode; // the file's channels as PIL, ImageMagick and ffmpeg name them
    };
    // One thread writes them all, the largest file first: each file's
    // encode reuses the scratch of the one before.
    for (const Case& c : {Case{"straight alpha", Media::ImagePixelFormat::Rgba32, "rgba"},
                          Case{"opaque", Media::ImagePixelFormat::Bgr32, "rgb"},
                          Case{"premultiplied, alpha 255", Media::ImagePixelFormat::Pbgra32, "rgba"}}) {
        SCOPED_TRACE(c.what);
        const bool opaque = c.format == Media::ImagePixelFormat::Bgr32;
        const bool premultiplied = c.format == Media::ImagePixelFormat::Pbgra32;
        // Gradients with noise over every byte value: every filter and
        // every literal of the deflate stream is exercised.
        std::vector<std::uint8_t> pixels(std::size_t{pitch} * height, 0xEE);
        std::string expected;
        std::uint32_t noise = 2463534242u;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const std::uint8_t r = static_cast<std::uint8_t>(x / 8 + (noise & 7));
                const std::uint8_t g = static_cast<std::uint8_t>(y / 4);
                const std::uint8_t b = static_cast<std::uint8_t>(noise >> 8);
                // Premultiplied texels are opaque, so that the file holds them as they are.
                const std::uint8_t a = premultiplied ? 255 : static_cast<std::uint8_t>((x + y) * 3);
                std::uint8_t* p = pixels.data() + std::size_t{y} * pitch + std::size_t{x} * 4;
                if (opaque) {
                    p[0] = b, p[1] = g, p[2] = r, p[3] = a; // the fourth byte is ignored
                    expected += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
                } else {
                    if (premultiplied)
                        p[0] = b, p[1] = g, p[2] = r, p[3] = a;
                    else
                        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
                    expected +=
                        {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), static_cast<char>(a)};
                }
            }
        folder_.write("expected.raw", expected);
        service_.saveToFile(wpath("frame.png"), pixels.data(), width, height, pitch, c.format,
                            Media::ImageContainerFormat::Png);
        EXPECT_EQ(runPython(R"(import subprocess, sys
from PIL import Image
png, raw, mode = sys.stdin.read().split()
expected = open(raw, 'rb').read()
im = Image.open(png)
print(im.format, im.mode, im.size, [round(d) for d in im.info['dpi']])
print('PIL', im.tobytes() == expected)
magick = subprocess.run(['convert', png, '-depth', '8', mode + ':-'], capture_output=True, check=True).stdout
print('ImageMagick', magick == expected)
ffmpeg = subprocess.run(['ffmpeg', '-v', 'error', '-i', png, '-f', 'rawvideo', '-pix_fmt', mode + ('24' if mode == 'rgb' else ''), '-'],
                        capture_output=True, check=True).stdout
print('ffmpeg', ffmpeg == expected)
)",
                            fmt::format("{} {} {}\n", path("frame.png"), path("expected.raw"), c.mode)),
                  fmt::format("PNG {} (1920, 1080) [72, 72]\nPIL True\nImageMagick True\nffmpeg True\n",
                              opaque ? "RGB" : "RGBA"));
    }
}

// Every premultiplied texel there is (each alpha with each colour value up
// to it) is written straight: premultiplying what a reader nobody here wrote
// gets back lands within half a step of the texel, alpha kept, a transparent
// texel all 0.
TEST_F(ImageServiceTest, EveryPremultipliedTexelIsWrittenStraightAndPremultipliesBack)
{
    std::vector<std::uint8_t> pixels(256 * 256 * 4);
    for (int alpha = 0; alpha < 256; ++alpha)
        for (int value = 0; value < 256; ++value) {
            const int c = std::min(value, alpha);
            std::uint8_t* p = pixels.data() + (alpha * 256 + value) * 4;
            // B, G, R, A: three different colours in each texel.
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(c / 2);
            p[2] = static_cast<std::uint8_t>(c * 3 / 4);
            p[3] = static_cast<std::uint8_t>(alpha);
        }
    service_.saveToFile(wpath("every.png"), pixels.data(), 256, 256, 256 * 4, Media::ImagePixelFormat::Pbgra32,
                        Media::ImageContainerFormat::Png);
    EXPECT_EQ(pil(R"(im = Image.open(path)
print(im.mode, im.size)
wrong = 0
for a in range(256):
    for v in range(256):
        c = min(v, a)
        r, g, b, alpha = im.getpixel((v, a))
        premultiplied = (c * 3 // 4, c // 2, c)
        if alpha != a:
            wrong += 1
        elif a == 0:
            wrong += (r, g, b) != (0, 0, 0)
        else:
            wrong += any(abs(s * a / 255 - p) > 0.5 + 1e-9 for s, p in zip((r, g, b), premultiplied))
print('wrong', wrong)
)",
                  path("every.png")),
              "RGBA (256, 256)\nwrong 0\n");
}

TEST_F(ImageServiceTest, JpegQualityReachesTheEncoder)
{
    // The first entry of the luminance table tells the quality libjpeg used:
    // 1 at quality 100, 255 (the baseline cap) at 0, 6 at 80, 8 at the
    // default 75, which stays when the encoder refuses a value above 100 or
    // below 0.
    auto frame = frame88();
    struct Case {
        int quality;
        int firstEntry;
    };
    for (const auto& test : {Case{100, 1}, Case{0, 255}, Case{80, 6}, Case{150, 8}, Case{-5, 8}}) {
        SCOPED_TRACE(test.quality);
        service_.saveToJpegFile(*frame, wpath("frame.jpg"), test.quality);
        EXPECT_EQ(pil("im = Image.open(path)\nprint(im.format, im.info['dpi'], im.info['jfif_unit'], "
                      "im.quantization[0][0], im.size)\n",
                      path("frame.jpg")),
                  fmt::format("JPEG (72, 72) 1 {} (3, 2)\n", test.firstEntry));
    }
    // At quality 100 the whole table is ones.
    service_.saveToJpegFile(*frame, wpath("best.jpg"), 100);
    EXPECT_EQ(pil("print(set(Image.open(path).quantization[0]))\n", path("best.jpg")), "{1}\n");
}

TEST_F(ImageServiceTest, FailedSaveKeepsTheEarlierFileAndLeavesNoTemporaryFile)
{
    folder_.write("frame.jpg", "earlier file");
    // Wider than JPEG allows: the encoder fails after the file was opened.
    auto wide = Media::ImageBuffer::create(88, 70000, 1);
    std::memset(wide->pixels.getData(), 0x80, wide->getUsedSize());
    const std::string text = thrownText([&] { service_.saveToJpegFile(*wide, wpath("frame.jpg"), 90); });
    EXPECT_THAT(text, StartsWith("frame->WriteSource() failed."));
    EXPECT_THAT(text, HasSubstr("[Place]\nMedia::ImageService::saveToFile()"));
    EXPECT_EQ(readFile(path("frame.jpg")), "earlier file");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"frame.jpg"});

    // A folder that does not exist: the file cannot be opened.
    EXPECT_THAT(thrownText([&] { service_.saveToJpegFile(*frame88(), wpath("no/frame.jpg"), 90); }),
                StartsWith("stream->InitializeFromFilename() failed.\n\n[Note]\nHRESULT: 0x80070002"));
    // Rows shorter than the width: not a picture.
    const std::uint8_t pixels[16] = {};
    EXPECT_THAT(thrownText([&] {
                    service_.saveToFile(wpath("short.png"), pixels, 4, 1, 8, Media::ImagePixelFormat::Bgr32,
                                        Media::ImageContainerFormat::Png);
                }),
                StartsWith("factory->CreateBitmapFromMemory() failed."));
    EXPECT_FALSE(std::filesystem::exists(path("short.png")));

    // A successful save replaces the earlier file.
    service_.saveToJpegFile(*frame88(), wpath("frame.jpg"), 90);
    EXPECT_EQ(readFile(path("frame.jpg")).substr(0, 2), "\xFF\xD8");
}

TEST_F(ImageServiceTest, EveryInterfacePictureDecodesPremultiplied)
{
    const std::vector<std::uint32_t> ids = {133, 134, 136, 137, 138, 141, 142, 144, 145, 147, 148,
                                            149, 150, 151, 152, 153, 154, 155, 156, 157, 159, 160};
    // The program's own mouse cursors (slider controls) lie among them.
    const std::vector<std::uint32_t> cursors = {129, 130, 143};
    for (std::uint32_t id = 128; id <= 162; ++id) {
        const bool present = std::find(ids.begin(), ids.end(), id) != ids.end() ||
                             std::find(cursors.begin(), cursors.end(), id) != cursors.end();
        EXPECT_EQ(Media::findEmbeddedImage(id) != nullptr, present) << id;
    }
    for (std::uint32_t id : ids) {
        SCOPED_TRACE(id);
        auto image = service_.decodeResource(id);
        ASSERT_EQ(image->format, 87u);
        ASSERT_EQ(image->width, 32u);
        ASSERT_EQ(image->height, 32u);
        bool visible = false;
        for (std::uint32_t row = 0; row < 32; ++row)
            for (std::uint32_t x = 0; x < 32; ++x) {
                const std::uint8_t* p = image->getRow(row) + x * 4;
                ASSERT_LE(std::max({p[0], p[1], p[2]}), p[3]) << "not premultiplied at " << x << "," << row;
                visible = visible || p[3] > 0;
            }
        EXPECT_TRUE(visible);
    }

    // The overlapping circles, checked against PIL's own decoding of the file.
    const std::string file =
        (TestSupport::sourceDir() / ".." / "src" / "media" / "icons" / "160-rgb-circles.png").string();
    const std::string expected = pil(
        "im = Image.open(path).convert('RGBA')\n"
        "print(' '.join('%d,%d,%d,%d' % (b * a / 255, g * a / 255, r * a / 255, a) for r, g, b, a in im.getdata()))\n",
        file);
    auto circles = service_.decodeResource(160);
    std::vector<std::string> actual;
    std::istringstream words(expected);
    std::string word;
    int mismatches = 0;
    for (const std::string& pixel : pixelTexts(*circles)) {
        words >> word;
        int b0, g0, r0, a0, b1, g1, r1, a1;
        std::sscanf(pixel.c_str(), "%d,%d,%d,%d", &b0, &g0, &r0, &a0);
        std::sscanf(word.c_str(), "%d,%d,%d,%d", &b1, &g1, &r1, &a1);
        // One step for the rounding of the premultiplication.
        if (a0 != a1 || std::abs(b0 - b1) > 1 || std::abs(g0 - g1) > 1 || std::abs(r0 - r1) > 1)
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ImageServiceTest, ResourceBitmapHoldsThePictureAsPremultipliedRgba)
{
    auto decoded = service_.decodeResource(160);
    auto bitmap = service_.loadFromResource(160, nullptr);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->width(), decoded->width);
    ASSERT_EQ(bitmap->height(), decoded->height);
    int mismatches = 0;
    for (std::uint32_t y = 0; y < decoded->height; ++y) {
        for (std::uint32_t x = 0; x < decoded->width; ++x) {
            const std::uint8_t* bgra = decoded->getRow(y) + 4 * x;
            const std::uint32_t expected =
                bgra[2] | (bgra[1] << 8) | (bgra[0] << 16) | (static_cast<std::uint32_t>(bgra[3]) << 24);
            if (bitmap->pixel(x, y) != expected)
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_THAT(thrownText([&] { service_.loadFromResource(135, nullptr); }), StartsWith("FindResource() failed."));
}

TEST_F(ImageServiceTest, MissingResourceRaisesFindResource)
{
    EXPECT_THAT(thrownText([&] { service_.decodeResource(135); }),
                StartsWith("FindResource() failed.\n\n[Note]\nHRESULT: 0x80070716\n"));
    EXPECT_THAT(thrownText([&] { service_.decodeResource(135); }),
                HasSubstr("[Place]\nMedia::ImageService::loadFromResource()"));
}

} // namespace
