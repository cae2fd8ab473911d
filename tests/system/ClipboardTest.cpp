// The clipboard: text in and out, pictures as device-independent bitmaps
// (read back as the BMP file bytes other programs receive and checked with
// PIL), refused formats, and failures without a clipboard.

#include "system/Clipboard.h"

#include "media/ImageBuffer.h"
#include "platform/Application.h"
#include "platform/Clipboard.h"
#include "platform/MessageBox.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using Bytes = std::vector<std::uint8_t>;

// Records every message box instead of showing it.
class BoxRecorder {
public:
    BoxRecorder()
    {
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            texts.push_back(request.text);
            return Platform::MessageBox::kAnswerOk;
        });
    }
    ~BoxRecorder() { Platform::MessageBox::setSink({}); }
    std::vector<std::string> texts;
};

std::uint32_t readU32(const Bytes& bytes, std::size_t at)
{
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Without an application object there is no clipboard: writing shows the
// exception box once, reading answers false quietly.
TEST(ClipboardWithoutApplication, WritingShowsTheExceptionOnceAndReadingIsQuiet)
{
    BoxRecorder boxes;
    EXPECT_FALSE(System::Clipboard::setText(L"text"));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_THAT(boxes.texts[0], StartsWith("OpenClipboard() failed."));
    EXPECT_THAT(boxes.texts[0], HasSubstr("[Place]\nSystem::Clipboard::Clipboard()"));

    auto image = Media::ImageBuffer::create(87, 2, 2);
    EXPECT_FALSE(System::Clipboard::setImage(*image));
    EXPECT_EQ(boxes.texts.size(), 2u);

    std::wstring text = L"unchanged";
    EXPECT_FALSE(System::Clipboard::getText(text));
    EXPECT_EQ(text, L"unchanged");
    EXPECT_EQ(boxes.texts.size(), 2u);
}

class ClipboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0); // headless unless the run chose otherwise
        application_ = std::make_unique<Platform::Application>(std::vector<std::string>{"test"});
    }
    void TearDown() override { application_.reset(); }

    // A 3 × 2 picture whose every byte differs: row r, pixel x, channel c
    // holds 10 × (r × 3 + x) + c + 1.
    static std::shared_ptr<Media::ImageBuffer> picture(std::uint32_t format)
    {
        auto image = Media::ImageBuffer::create(format, 3, 2);
        std::memset(image->pixels.getData(), 0xEE, image->getUsedSize());
        for (std::uint32_t row = 0; row < 2; ++row)
            for (std::uint32_t x = 0; x < 3; ++x)
                for (std::uint32_t c = 0; c < 4; ++c)
                    image->getRow(row)[x * 4 + c] = static_cast<std::uint8_t>(10 * (row * 3 + x) + c + 1);
        return image;
    }

    BoxRecorder boxes_;

private:
    std::unique_ptr<Platform::Application> application_;
};

TEST_F(ClipboardTest, TextWithLineBreaksRoundTrips)
{
    const std::wstring text = L"first line\nsecond\r\nthird 日本語 \U0001F600\n";
    ASSERT_TRUE(System::Clipboard::setText(text.c_str()));
    std::wstring back;
    ASSERT_TRUE(System::Clipboard::getText(back));
    EXPECT_EQ(back, text);
    // Reading stops at the first zero character.
    ASSERT_TRUE(Platform::Clipboard::setText(std::wstring(L"before\0after", 12)));
    ASSERT_TRUE(System::Clipboard::getText(back));
    EXPECT_EQ(back, L"before");
    EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(ClipboardTest, PictureWithoutTextGivesNoText)
{
    ASSERT_TRUE(System::Clipboard::setImage(*picture(87)));
    TestSupport::LogCapture log;
    std::wstring text = L"unchanged";
    EXPECT_FALSE(System::Clipboard::getText(text));
    EXPECT_EQ(text, L"unchanged");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(Platform::Clipboard::hasImage()); // for programs that take images
}

// The exact DIB: format 87 gives 32-bit rows of 12 bytes, format 88 24-bit
// rows of 9 bytes and 3 zero padding bytes; rows run bottom-up.
TEST_F(ClipboardTest, PicturesBecomeBottomUpBitmapsWithPaddedRows)
{
    struct Case {
        std::uint32_t format;
        std::uint16_t bits;
        std::uint32_t stride;
    };
    for (const auto& test : {Case{87, 32, 12}, Case{88, 24, 12}}) {
        SCOPED_TRACE(test.format);
        ASSERT_TRUE(System::Clipboard::setImage(*picture(test.format)));
        const Bytes bmp = Platform::Clipboard::getData("image/bmp");
        ASSERT_EQ(bmp.size(), 14u + 40u + test.stride * 2);
        // File header.
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(readU32(bmp, 2), bmp.size());
        EXPECT_EQ(readU32(bmp, 6), 0u);
        EXPECT_EQ(readU32(bmp, 10), 54u);
        // Info header.
        Media::BitmapInfoHeader header;
        std::memcpy(&header, bmp.data() + 14, 40);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, 3);
        EXPECT_EQ(header.biHeight, 2);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, test.bits);
        EXPECT_EQ(header.biCompression, 0u);
        EXPECT_EQ(header.biSizeImage, test.stride * 2);
        EXPECT_EQ(header.biXPelsPerMeter | header.biYPelsPerMeter, 0);
        EXPECT_EQ(header.biClrUsed | header.biClrImportant, 0u);
        // Rows: the DIB's first row is the picture's bottom row.
        const std::uint32_t bytesPerPixel = test.bits / 8;
        for (std::uint32_t k = 0; k < 2; ++k) {
            const std::uint32_t row = 1 - k;
            const std::uint8_t* dibRow = bmp.data() + 54 + k * test.stride;
            for (std::uint32_t x = 0; x < 3; ++x)
                for (std::uint32_t c = 0; c < bytesPerPixel; ++c)
                    EXPECT_EQ(dibRow[x * bytesPerPixel + c], 10 * (row * 3 + x) + c + 1);
            for (std::uint32_t pad = 3 * bytesPerPixel; pad < test.stride; ++pad)
                EXPECT_EQ(dibRow[pad], 0);
        }
        EXPECT_TRUE(boxes_.texts.empty());
    }
}

// A reader nobody here wrote (PIL) sees the same picture, top row first.
TEST_F(ClipboardTest, BitmapBytesAreAFilePilReads)
{
    ASSERT_TRUE(System::Clipboard::setImage(*picture(88)));
    const Bytes bmp = Platform::Clipboard::getData("image/bmp");
    TestSupport::TempFolder folder;
    const auto file = folder.write("clip.bmp", std::string(bmp.begin(), bmp.end()));
    const std::string output = TestSupport::runPython(
        "from PIL import Image\nim = Image.open(input().strip())\n"
        "print(im.size[0], im.size[1], *[v for p in im.convert('RGB').getdata() for v in p])\n",
        file.string() + "\n");
    // RGB of each pixel, top row first: B, G, R bytes are c = 0, 1, 2.
    std::string expected = "3 2";
    for (int pixel = 0; pixel < 6; ++pixel)
        expected += " " + std::to_string(10 * pixel + 3) + " " + std::to_string(10 * pixel + 2) + " " +
                    std::to_string(10 * pixel + 1);
    EXPECT_EQ(output, expected + "\n");
}

TEST_F(ClipboardTest, OtherFormatsAreRefusedAndTheClipboardKept)
{
    ASSERT_TRUE(System::Clipboard::setText(L"kept"));
    TestSupport::LogCapture log;
    for (std::uint32_t format : {28u, 10u, 107u}) {
        SCOPED_TRACE(format);
        auto image = Media::ImageBuffer::create(format, 3, 2);
        EXPECT_FALSE(System::Clipboard::setImage(*image));
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].type, &System::Log::Type::error);
    EXPECT_EQ(lines[0].message, "image format not supported. in System::Clipboard::setImage() [dxgi format = 28]");
    EXPECT_TRUE(boxes_.texts.empty());
    std::wstring text;
    ASSERT_TRUE(System::Clipboard::getText(text));
    EXPECT_EQ(text, L"kept");
}

} // namespace
