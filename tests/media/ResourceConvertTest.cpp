// Pixel-format conversion between CPU images and the GPU: uploads into the
// working format (premultiplied 8-bit, opaque BGRX, YUY2 and YC48 through the
// YUV2RGB table) and frame read-backs as YUY2 and YC48 through the RGB2YUV
// table, checked against a numpy transcription of the colour formulas, with
// the format errors and images the device cannot hold.

#include "media/ResourceConvert.h"

#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/YUVformat.h"
#include "system/IniFile.h"

#include "support/GpuServices.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using TestSupport::thrownText;

// The colour spaces the tests install: BT.601 from height 0, BT.709 from
// height 4, so that tiny images reach both by automatic choice.
constexpr double bt601ToRgb[9] = {1, 0, 1.402, 1, -0.344136, -0.714136, 1, 1.772, 0};
constexpr double bt709ToRgb[9] = {1, 0, 1.5748, 1, -0.187324, -0.468124, 1, 1.8556, 0};
constexpr double bt601ToYuv[9] = {0.299, 0.587, 0.114, -0.168736, -0.331264, 0.5, 0.5, -0.418688, -0.081312};
constexpr double bt709ToYuv[9] = {0.2126, 0.7152, 0.0722, -0.114572, -0.385428, 0.5, 0.5, -0.454153, -0.045847};

std::string matrixText(const double (&m)[9])
{
    std::string text;
    for (double value : m)
        text += fmt::format(",{}", value);
    return text;
}

// The oracle: the colour formulas in their usual form, written from scratch
// (8-bit limited range: Y = 16 + 219·y, C = 128 + 224·c; full range:
// Y = 255·y, C = 128 + 255·c; YC48: 4096 for 1.0), in double precision.
constexpr const char* colourFormulaScript = R"python(
import sys
import numpy as np

words = sys.stdin.read().split()
operation = words[0]
width, height = int(words[1]), int(words[2])
m = np.array([float(x) for x in words[3:12]]).reshape(3, 3)
rest = words[12:]
out = []

if operation in ('yuy2-limited', 'yuy2-full'):
    pitch = int(rest[0])
    data = np.array([int(x) for x in rest[1:]], dtype=np.float64).reshape(height, pitch)
    for y in range(height):
        for x in range(width):
            pair = (x // 2) * 4
            luma = data[y, pair + (0 if x % 2 == 0 else 2)]
            u, v = data[y, pair + 1], data[y, pair + 3]
            if operation == 'yuy2-limited':
                yuv = np.array([(luma - 16) / 219, (u - 128) / 224, (v - 128) / 224])
            else:
                yuv = np.array([luma / 255, (u - 128) / 255, (v - 128) / 255])
            out += list(m @ yuv) + [1.0]
elif operation == 'yc48':
    data = np.array([int(x) for x in rest], dtype=np.float64).reshape(height * width, 4)
    for pixel in data:
        out += list(m @ (pixel[:3] / 4096)) + [1.0]
elif operation in ('to-yuy2-limited', 'to-yuy2-full'):
    rgba = np.clip(np.array([float(x) for x in rest]).reshape(height, width, 4), 0, 1)
    yuv = rgba[:, :, :3] @ m.T
    if operation == 'to-yuy2-limited':
        codes = np.stack([16 + 219 * yuv[:, :, 0], 128 + 224 * yuv[:, :, 1], 128 + 224 * yuv[:, :, 2]], axis=2)
    else:
        codes = np.stack([255 * yuv[:, :, 0], 128 + 255 * yuv[:, :, 1], 128 + 255 * yuv[:, :, 2]], axis=2)
    codes = np.clip(np.rint(codes), 0, 255).astype(int)
    for y in range(height):
        for x in range(0, width, 2):
            partner = x + 1 if x + 1 < width else x
            out += [codes[y, x, 0], codes[y, x, 1], codes[y, partner, 0], codes[y, x, 2]]
elif operation == 'to-yc48':
    rgba = np.clip(np.array([float(x) for x in rest]).reshape(height * width, 4), 0, 1)
    for pixel in rgba:
        yuv = np.clip(m @ pixel[:3] * 4096 / 32767, -1, 1)
        out += [int(np.rint(c * 32767)) for c in yuv] + [int(np.rint(pixel[3] * 32767))]
print(' '.join(repr(float(x)) for x in out))
)python";

std::vector<float> oracle(const std::string& operation, std::uint32_t width, std::uint32_t height, const double (&m)[9],
                          const std::string& data)
{
    std::string input = fmt::format("{} {} {}", operation, width, height);
    for (double value : m)
        input += fmt::format(" {}", value);
    return TestSupport::parseFloats(TestSupport::runPython(colourFormulaScript, input + " " + data));
}

// Bytes that run through all codes, from a fixed seed.
std::vector<std::uint8_t> convertPatternBytes(std::size_t count, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

// Values of the working format on a 1/64 grid from −0.25 to 1.25: exact in
// half floats, and some outside 0 .. 1, which the read-back clamps.
std::vector<float> convertPatternFrame(std::size_t texels, std::uint32_t seed)
{
    std::vector<float> rgba;
    for (std::uint8_t byte : convertPatternBytes(texels * 4, seed))
        rgba.push_back(static_cast<float>(byte % 97) / 64.0f - 0.25f);
    return rgba;
}

// A pass writes half floats from 32-bit arithmetic: one half-float step of
// the expected value, plus the rounding of the float arithmetic itself where
// a result lies near 0.
void expectPassNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], TestSupport::halfStep(expected[i]) + 1e-6f) << "at element " << i;
}

class ResourceConvertTest : public TestSupport::GpuTest {
protected:
    static void SetUpTestSuite()
    {
        GpuTest::SetUpTestSuite();
        TestSupport::TempFolder folder;
        const std::string text = "[YUV2RGB]\r\n0=BT.601,0" + matrixText(bt601ToRgb) + "\r\n1=BT.709,4" +
                                 matrixText(bt709ToRgb) + "\r\n[RGB2YUV]\r\n0=BT.601,0" + matrixText(bt601ToYuv) +
                                 "\r\n1=BT.709,4" + matrixText(bt709ToYuv) + "\r\n";
        System::IniFile systemConfig;
        systemConfig.loadFile(folder.write("system.conf", text).wstring());
        Media::YUVformat::InitializeColorTable(systemConfig);
    }

    void TearDown() override
    {
        direct3D().outputYUVColorSpace.clear();
        direct3D().outputYUVColorRange = 0;
        GpuTest::TearDown();
    }

    // A CPU image of the format holding the bytes row after row, each row
    // padded to the default pitch.
    static std::shared_ptr<Media::ImageBuffer> image(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                                     const std::vector<std::uint8_t>& rows)
    {
        auto made = Media::ImageBuffer::create(format, width, height);
        const std::size_t rowBytes = rows.size() / height;
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(made->getRow(y), rows.data() + rowBytes * y, rowBytes);
        return made;
    }

    static std::vector<float> upload(const Media::ImageBuffer& source, Media::YUVformat::Selection selection = {})
    {
        auto buffer = Media::ResourceBuffer::createFromImageBuffer(source, selection);
        EXPECT_EQ(buffer->format, 10u);
        EXPECT_EQ(buffer->width, source.width);
        EXPECT_EQ(buffer->height, source.height);
        return buffer->texture->readFloat();
    }

    // Every byte of an image's rows, rows at its pitch, the first rowBytes of each.
    static std::vector<float> rowValues(const Media::ImageBuffer& source, std::size_t rowBytes)
    {
        std::vector<float> values;
        for (std::uint32_t y = 0; y < source.height; ++y)
            for (std::size_t i = 0; i < rowBytes; ++i)
                values.push_back(source.getRow(y)[i]);
        return values;
    }
};

TEST_F(ResourceConvertTest, EightBitImagesArePremultipliedOrMadeOpaque)
{
    const float half = 128.0f / 255;
    const struct {
        const char* name;
        std::uint32_t format;
        std::vector<std::uint8_t> bytes;
        std::vector<float> expected;
    } cases[] = {
        {"BGRA white at half alpha", 87, {255, 255, 255, 128}, {half, half, half, half}},
        {"BGRA channel order", 87, {51, 102, 204, 255}, {0.8f, 0.4f, 0.2f, 1}},
        {"RGBA premultiplied", 28, {204, 102, 0, 128}, {0.8f * half, 0.4f * half, 0, half}},
        {"RGBA transparent", 28, {255, 255, 255, 0}, {0, 0, 0, 0}},
        {"BGRX ignores its fourth byte", 88, {51, 102, 204, 7}, {0.8f, 0.4f, 0.2f, 1}},
        {"BGRX fourth byte 0", 88, {0, 0, 255, 0}, {1, 0, 0, 1}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        expectPassNear(upload(*image(test.format, 1, 1, test.bytes)), test.expected);
    }
}

TEST_F(ResourceConvertTest, SixteenBitRgbaIsCopied)
{
    const std::uint16_t words[4] = {0, 16384, 65535, 32768};
    std::vector<std::uint8_t> bytes(8);
    std::memcpy(bytes.data(), words, sizeof words);
    expectPassNear(upload(*image(11, 1, 1, bytes)), {0, 16384.0f / 65535, 1, 32768.0f / 65535});
}

// Limited-range black is Y = 16 with neutral chroma, whatever the matrix.
TEST_F(ResourceConvertTest, LimitedRangeYuy2BlackBecomesOpaqueBlackInEveryColourSpace)
{
    auto black = image(107, 2, 1, {16, 128, 16, 128});
    for (std::int32_t colorSpace : {0, 1, 2}) {
        SCOPED_TRACE(colorSpace);
        expectPassNear(upload(*black, {colorSpace, 0}), {0, 0, 0, 1, 0, 0, 0, 1});
    }
}

TEST_F(ResourceConvertTest, Yuy2UploadsMatchTheFormulas)
{
    // Width 5 is odd: the last pixel comes from a half-used pair. Height 3
    // chooses BT.601 automatically, height 4 BT.709.
    const struct {
        const char* name;
        std::uint32_t height;
        Media::YUVformat::Selection selection;
        const double (&matrix)[9];
        const char* operation;
    } cases[] = {
        {"automatic, limited, short", 3, {0, 0}, bt601ToRgb, "yuy2-limited"},
        {"automatic, full, tall", 4, {0, 1}, bt709ToRgb, "yuy2-full"},
        {"BT.709 chosen, limited, short", 3, {2, 0}, bt709ToRgb, "yuy2-limited"},
        {"BT.601 chosen, full, tall", 4, {1, 7}, bt601ToRgb, "yuy2-full"},
        {"beyond the table: the last entry", 3, {5, 0}, bt709ToRgb, "yuy2-limited"},
    };
    const std::uint32_t width = 5;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::uint32_t rowBytes = 12; // three pairs
        const auto bytes = convertPatternBytes(rowBytes * test.height, test.height);
        auto source = image(107, width, test.height, bytes);
        std::string data = fmt::format("{}", rowBytes);
        for (std::uint8_t byte : bytes)
            data += fmt::format(" {}", byte);
        expectPassNear(upload(*source, test.selection), oracle(test.operation, width, test.height, test.matrix, data));
    }
}

TEST_F(ResourceConvertTest, Yc48UploadsMatchTheFormulas)
{
    const std::uint32_t width = 3;
    for (std::uint32_t height : {2u, 4u}) {
        SCOPED_TRACE(height);
        // Y from −256 to 4351, chroma from −2304 to 2303: a little beyond the nominal ranges.
        std::vector<std::int16_t> words;
        std::string data;
        const auto bytes = convertPatternBytes(width * height * 4 * 2, height);
        for (std::size_t i = 0; i < width * height * 4; ++i) {
            const int raw = bytes[i * 2] | (bytes[i * 2 + 1] << 8);
            const int channel = static_cast<int>(i % 4);
            const int value = channel == 0 ? raw % 4608 - 256 : channel == 3 ? 0 : raw % 4608 - 2304;
            words.push_back(static_cast<std::int16_t>(value));
            data += fmt::format(" {}", value);
        }
        std::vector<std::uint8_t> rows(words.size() * 2);
        std::memcpy(rows.data(), words.data(), rows.size());
        expectPassNear(upload(*image(13, width, height, rows)),
                       oracle("yc48", width, height, height >= 4 ? bt709ToRgb : bt601ToRgb, data));
    }
}

TEST_F(ResourceConvertTest, Yuy2ReadBacksMatchTheFormulas)
{
    // Width 5: the last pixel pairs with itself. The output colour space
    // comes from the "Direct3D" settings; a name the table lacks is automatic.
    const struct {
        const char* name;
        std::uint32_t height;
        const wchar_t* colorSpace;
        std::int32_t range;
        const double (&matrix)[9];
        const char* operation;
    } cases[] = {
        {"automatic, limited, short", 2, L"", 0, bt601ToYuv, "to-yuy2-limited"},
        {"automatic, full, tall", 4, L"", 1, bt709ToYuv, "to-yuy2-full"},
        {"named BT.601, tall", 4, L"BT.601", 0, bt601ToYuv, "to-yuy2-limited"},
        {"named BT.709, short", 2, L"BT.709", 2, bt709ToYuv, "to-yuy2-full"},
        {"unknown name, tall", 4, L"BT.2020", 0, bt709ToYuv, "to-yuy2-limited"},
    };
    const std::uint32_t width = 5;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        direct3D().outputYUVColorSpace = test.colorSpace;
        direct3D().outputYUVColorRange = test.range;
        const auto rgba = convertPatternFrame(width * test.height, test.height + 10);
        auto frame = makeFrame(width, test.height, rgba);
        auto packed = frame->createImageBufferAs(107, false);
        ASSERT_EQ(packed->format, 107u);
        ASSERT_EQ(packed->width, width);
        ASSERT_EQ(packed->height, test.height);
        const auto expected = oracle(test.operation, width, test.height, test.matrix, TestSupport::floatText(rgba));
        const auto actual = rowValues(*packed, 12);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1) << "at byte " << i; // one 8-bit step
    }
}

TEST_F(ResourceConvertTest, Yc48ReadBacksMatchTheFormulasAndKeepAlpha)
{
    const std::uint32_t width = 3;
    for (std::uint32_t height : {2u, 4u}) {
        SCOPED_TRACE(height);
        const auto rgba = convertPatternFrame(width * height, height + 20);
        auto frame = makeFrame(width, height, rgba);
        auto yc48 = frame->createImageBufferAs(13, false);
        ASSERT_EQ(yc48->format, 13u);
        std::vector<float> actual;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t i = 0; i < width * 4; ++i) {
                std::int16_t word;
                std::memcpy(&word, yc48->getRow(y) + i * 2, 2);
                actual.push_back(word);
            }
        const auto expected =
            oracle("to-yc48", width, height, height >= 4 ? bt709ToYuv : bt601ToYuv, TestSupport::floatText(rgba));
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1) << "at word " << i; // one 16-bit step
    }
}

// A YC48 round trip through both tables returns the colour.
TEST_F(ResourceConvertTest, Yc48RoundTripKeepsTheColour)
{
    const std::vector<float> rgba = {0.25f, 0.5f, 0.75f, 1, 1, 0, 0, 1, 0, 0.125f, 1, 1};
    auto frame = makeFrame(3, 1, rgba);
    auto yc48 = frame->createImageBufferAs(13, false);
    auto back = Media::ResourceBuffer::createFromImageBuffer(*yc48);
    const auto texels = back->texture->readFloat();
    ASSERT_EQ(texels.size(), rgba.size());
    for (std::size_t i = 0; i < rgba.size(); ++i)
        // Half a YC48 step per channel through the matrix, plus a half-float step.
        EXPECT_NEAR(texels[i], rgba[i], 2.0f / 1024) << "at element " << i;
}

TEST_F(ResourceConvertTest, UnsupportedFormatPairsAreRefusedWithBothFormats)
{
    Media::ResourceConvert convert;
    {
        // An image format without a conversion shader.
        Media::ResourceBuffer destination(0, 0);
        // R32G32B32A32_FLOAT: 16 bytes a texel, within the 32-byte row of a
        // one-texel working-format image.
        auto floats = Media::ImageBuffer::create(10, 1, 1);
        floats->format = 2;
        const std::string text = thrownText([&] { convert.convert(*floats, destination, {}); });
        EXPECT_THAT(text, StartsWith("unsupported convert format.\n\n[Note]\nDXGI format 2 -> 10\n\n[Place]\n"
                                     "Media::ResourceConvert::convert()"));
    }
    {
        // A destination not in the working format; a YUY2 image counts as 69.
        Media::ResourceBuffer destination(1, 1, Media::DxgiFormat::R32_FLOAT);
        auto yuy2 = image(107, 2, 1, {16, 128, 16, 128});
        EXPECT_THAT(thrownText([&] { convert.convert(*yuy2, destination, {}); }),
                    HasSubstr("[Note]\nDXGI format 69 -> 41\n"));
    }
    auto frame = makeFrame(2, 1, std::vector<float>(8, 0.5f));
    EXPECT_THAT(thrownText([&] { convert.convert(*frame, 28); }), HasSubstr("[Note]\nDXGI format 10 -> 28\n"));
    Media::RenderBuffer eightBit(28);
    eightBit.createTexture2D(2, 1);
    EXPECT_THAT(thrownText([&] { convert.convert(eightBit, 107); }), HasSubstr("[Note]\nDXGI format 28 -> 107\n"));
}

// With a working format other than 10 the destination takes that format, so
// every converted upload is refused.
TEST_F(ResourceConvertTest, AnotherWorkingFormatRefusesEveryConvertedUpload)
{
    struct Restore {
        Media::Direct3DService& service;
        ~Restore() { service.pixelFormat = 10; }
    } restore{direct3D()};
    direct3D().pixelFormat = 11;
    auto bgra = image(87, 1, 1, {1, 2, 3, 4});
    EXPECT_THAT(thrownText([&] { Media::ResourceBuffer::createFromImageBuffer(*bgra); }),
                HasSubstr("unsupported convert format.\n\n[Note]\nDXGI format 87 -> 11\n"));
}

// Too wide for the device: that image fails with the texture-creation
// exception, the destination is clamped, and the device goes on working.
TEST_F(ResourceConvertTest, ImagesBeyondTheDeviceLimitFailAloneAndTheDestinationIsClamped)
{
    Media::ResourceConvert convert;
    for (std::uint32_t format : {87u, 107u}) {
        SCOPED_TRACE(format);
        auto wide = Media::ImageBuffer::create(format, 16386, 1);
        Media::ResourceBuffer destination(0, 0);
        EXPECT_THAT(thrownText([&] { convert.convert(*wide, destination, {}); }),
                    StartsWith("Direct3D.device->CreateTexture2D() failed."));
        EXPECT_EQ(destination.width, 16384u);
        EXPECT_EQ(destination.height, 1u);
    }
    expectPassNear(upload(*image(87, 1, 1, {0, 0, 255, 255})), {1, 0, 0, 1});
}

// An odd-width YUY2 image packed without the half pair after its last pixel
// (pitch = 2 × width) is read only within its rows; the missing chroma is
// neutral. Run under AddressSanitizer this also shows no read past the block.
TEST_F(ResourceConvertTest, TightlyPackedOddWidthYuy2StaysInsideItsRows)
{
    const std::uint32_t width = 3, height = 16; // 96 bytes: the block ends with the last row
    Media::ImageBuffer tight(107);
    tight.allocate(width, height, width * 2);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t row[6] = {235, 128, 16, 128, 126, 240};
        std::memcpy(tight.getRow(y), row, sizeof row);
    }
    auto texels = upload(tight, {1, 0});
    const std::vector<float> firstRow(texels.begin(), texels.begin() + 12);
    // White, black, then Y = 126 with U = 240 and the missing V taken as
    // 128, through BT.601 in limited range.
    const double y = (126.0 - 16) / 219, u = (240.0 - 128) / 224;
    expectPassNear(firstRow, {1, 1, 1, 1, 0, 0, 0, 1, static_cast<float>(y), static_cast<float>(y - 0.344136 * u),
                              static_cast<float>(y + 1.772 * u), 1});
}

TEST_F(ResourceConvertTest, EmptyImagesAndFramesGiveEmptyResults)
{
    auto empty = Media::ImageBuffer::create(87, 0, 0);
    auto buffer = Media::ResourceBuffer::createFromImageBuffer(*empty);
    EXPECT_TRUE(buffer->isEmpty());
    Media::RenderBuffer frame;
    for (std::uint32_t format : {13u, 107u}) {
        auto result = frame.createImageBufferAs(format, false);
        EXPECT_EQ(result->format, format);
        EXPECT_EQ(result->width, 0u);
    }
}

// Uploading again into a buffer of the same size reuses its texture; a new
// size remakes it.
TEST_F(ResourceConvertTest, DestinationTakesTheSizeOfEachImage)
{
    Media::ResourceConvert convert;
    Media::ResourceBuffer destination(1, 1);
    const Platform::GpuTexture* first = destination.texture.get();
    convert.convert(*image(87, 1, 1, {0, 255, 0, 255}), destination, {});
    EXPECT_EQ(destination.texture.get(), first);
    convert.convert(*image(87, 2, 1, {0, 0, 255, 255, 255, 0, 0, 255}), destination, {});
    EXPECT_EQ(destination.width, 2u);
    expectPassNear(destination.texture->readFloat(), {1, 0, 0, 1, 0, 0, 1, 1});
}

} // namespace
