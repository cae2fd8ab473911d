// CPU image buffers: pitch rules, DIB headers, the DIB conversions in both
// directions (row order, padding, unsupported pairs, header and buffer sizes
// that disagree), 64-bit sizes and the YUY2 packing.

#include "media/ImageBuffer.h"

#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using TestSupport::thrownText;

using Bytes = std::vector<std::uint8_t>;

// Bytes that differ from their neighbours and never repeat within a row.
Bytes patternBytes(std::size_t count, std::uint8_t seed = 1)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

Bytes rowBytes(const Media::ImageBuffer& image, std::uint32_t row, std::size_t count)
{
    return Bytes(image.getRow(row), image.getRow(row) + count);
}

TEST(ImageBuffer, DefaultPitchRoundsTheRowUpTo32Bytes)
{
    struct Case {
        std::uint32_t format;
        std::uint32_t width;
        std::uint32_t pitch;
    };
    for (const auto& test : {Case{10, 1920, 15360}, Case{28, 1921, 7712}, Case{88, 100, 416}, Case{107, 1, 32},
                             Case{13, 3, 32}, Case{87, 0, 0}, Case{88, 3, 32}}) {
        SCOPED_TRACE(test.format);
        Media::ImageBuffer image(test.format);
        EXPECT_EQ(image.getDefaultPitchSize(test.width), test.pitch);
    }
}

// A row's pixels without padding; a YUY2 row holds whole pairs, so an odd
// width rounds up to the next pair, as the 16-bit DIB stride does.
TEST(ImageBuffer, Yuy2RowsHoldWholePairs)
{
    struct Case {
        std::uint32_t format;
        std::uint32_t width;
        std::uint64_t rowBytes;
    };
    for (const auto& test : {Case{107, 1, 4}, Case{107, 5, 12}, Case{107, 6, 12}, Case{107, 0, 0}, Case{88, 3, 12},
                             Case{13, 3, 24}, Case{28, 5, 20}, Case{65, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << test.format << " " << test.width);
        Media::ImageBuffer image(test.format);
        image.width = test.width;
        EXPECT_EQ(image.getRowBytes(), test.rowBytes);
        if (test.format == 107) {
            EXPECT_EQ(image.getRowBytes(), Media::ImageBuffer::getBitmapInfoHeader(107, test.width, 1).biSizeImage);
        }
    }

    // A five-pixel DIB row into a three-pixel buffer: the buffer's second
    // pair arrives whole, its V included.
    const auto header = Media::ImageBuffer::getBitmapInfoHeader(107, 5, 1);
    const Bytes dib = patternBytes(header.biSizeImage);
    Media::ImageBuffer image(107);
    image.allocate(3, 1, 8);
    std::memset(image.pixels.getData(), 0xEE, image.getUsedSize());
    image.convertFrom(header, dib.data());
    EXPECT_EQ(rowBytes(image, 0, 8), Bytes(dib.begin(), dib.begin() + 8));
}

TEST(ImageBuffer, OtherFormatsHaveNoDefaultPitch)
{
    Media::ImageBuffer image(65);
    try {
        image.allocate(4, 4);
        FAIL() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), StartsWith("image format not supported.\n\n[Note]\ndxgi format = 65"));
    }
    EXPECT_EQ(image.width, 4u); // stored before the pitch is asked for
    // A given pitch is taken as it is.
    image.allocate(4, 2, 4);
    EXPECT_EQ(image.pitch, 4u);
    EXPECT_GE(image.pixels.getCapacity(), 8u);
}

TEST(ImageBuffer, AllocationSizesTheBlockToWholeRows)
{
    // A width-1 YUY2 row takes one 32-byte pitch and one 32-byte block.
    auto yuy2 = Media::ImageBuffer::create(107, 1, 1);
    EXPECT_EQ(yuy2->pitch, 32u);
    EXPECT_EQ(yuy2->getUsedSize(), 32u);
    EXPECT_EQ(yuy2->pixels.getCapacity(), 32u);

    // A smaller allocation keeps the block and its capacity.
    auto image = Media::ImageBuffer::create(28, 16, 16);
    const std::uint8_t* block = image->pixels.getData();
    const std::uint32_t capacity = image->pixels.getCapacity();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 32, 0u);
    image->allocate(4, 4);
    EXPECT_EQ(image->pixels.getData(), block);
    EXPECT_EQ(image->pixels.getCapacity(), capacity);
    EXPECT_EQ(image->getUsedSize(), 32u * 4u);
}

TEST(ImageBuffer, PicturesOver4GiBFailWithTheOutOfMemoryException)
{
    struct Case {
        std::uint32_t format;
        std::uint32_t width;
        std::uint32_t height;
        const char* place;
    };
    // 32768 × 32768 × 8 bytes is 8 GiB, which 32-bit arithmetic would see as
    // 0; 2^30 pixels at 8 bytes cannot even be one row's pitch.
    for (const auto& test : {Case{10, 32768, 32768, "Media::ImageBuffer::allocate()"},
                             Case{88, 65536, 16385, "Media::ImageBuffer::allocate()"},
                             Case{11, 1u << 30, 1, "Media::ImageBuffer::getDefaultPitchSize()"}}) {
        SCOPED_TRACE(test.width);
        Media::ImageBuffer image(test.format);
        const std::string text = thrownText([&] { image.allocate(test.width, test.height); });
        EXPECT_THAT(text, HasSubstr(std::string("[Place]\n") + test.place));
        EXPECT_THAT(text, HasSubstr("Cannot allocate memory"));
        EXPECT_EQ(image.pixels.getData(), nullptr);
    }
    // Just below the limit the size is computed, not wrapped (not allocated here).
    EXPECT_EQ(Media::ImageBuffer::getBitmapInfoHeader(87, 32768, 32767).biSizeImage, 32768u * 4u * 32767u);
    EXPECT_THAT(thrownText([] { Media::ImageBuffer::getBitmapInfoHeader(87, 32768, 32768); }),
                HasSubstr("[Place]\nMedia::ImageBuffer::getBitmapInfoHeader()"));
}

TEST(ImageBuffer, BitmapInfoHeaderDescribesEachFormat)
{
    struct Case {
        std::uint32_t format;
        std::uint16_t bits;
        std::uint32_t compression;
        std::uint32_t stride; // for width 3
    };
    for (const auto& test : {Case{10, 64, 0x34364648, 24}, Case{11, 64, 0x34364150, 24}, Case{13, 48, 0x38344359, 20},
                             Case{87, 32, 0, 12}, Case{88, 24, 0, 12}, Case{107, 16, 0x32595559, 8}}) {
        SCOPED_TRACE(test.format);
        const Media::BitmapInfoHeader header = Media::ImageBuffer::getBitmapInfoHeader(test.format, 3, 5);
        Bytes raw(sizeof header);
        std::memcpy(raw.data(), &header, sizeof header);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, 3);
        EXPECT_EQ(header.biHeight, 5);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, test.bits);
        EXPECT_EQ(header.biCompression, test.compression);
        EXPECT_EQ(header.biSizeImage, test.stride * 5);
        // The last 16 bytes (resolutions, colour counts) stay 0.
        EXPECT_THAT(Bytes(raw.begin() + 24, raw.end()), Each(0));
    }
    // The FourCC is the four characters in memory order.
    const auto yuy2 = Media::ImageBuffer::getBitmapInfoHeader(107, 1, 1);
    EXPECT_EQ(std::memcmp(&yuy2.biCompression, "YUY2", 4), 0);
    EXPECT_EQ(Media::ImageBuffer::getBitmapInfoHeader(88, 100, 1).biSizeImage, 300u);
}

TEST(ImageBuffer, FormatsWithoutDibFormHaveNoHeader)
{
    for (std::uint32_t format : {28u, 65u, 0u}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(thrownText([&] { Media::ImageBuffer::getBitmapInfoHeader(format, 4, 4); }),
                  "image format not supported.\n\n[Note]\ndxgi format = " + std::to_string(format) +
                      "\n\n[Place]\nMedia::ImageBuffer::getBitmapInfoHeader()");
    }
}

// A 24-bit DIB of width 100: stride 300, the last DIB row becomes row 0 and
// every fourth byte of the buffer row is 0.
TEST(ImageBuffer, TwentyFourBitRowsAreBottomUpAndGetAZeroFourthByte)
{
    const std::uint32_t width = 100, height = 3;
    const auto header = Media::ImageBuffer::getBitmapInfoHeader(88, width, height);
    const Bytes dib = patternBytes(header.biSizeImage);
    ASSERT_EQ(dib.size(), 900u);
    auto image = Media::ImageBuffer::create(88, width, height);
    ASSERT_EQ(image->pitch, 416u);
    std::memset(image->pixels.getData(), 0xEE, image->getUsedSize());
    image->convertFrom(header, dib.data());
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* dibRow = dib.data() + (height - 1 - row) * 300;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = image->getRow(row) + x * 4;
            ASSERT_EQ(Bytes(pixel, pixel + 4), (Bytes{dibRow[x * 3], dibRow[x * 3 + 1], dibRow[x * 3 + 2], 0}))
                << "row " << row << " pixel " << x;
        }
    }
}

// Which way each kind of DIB runs, on a 2-row picture whose rows can be told
// apart: RGB DIBs are bottom-up, the others top-down.
TEST(ImageBuffer, OnlyRgbDibsAreStoredBottomUp)
{
    struct Case {
        std::uint32_t format;
        bool bottomUp;
    };
    for (const auto& test :
         {Case{10, false}, Case{11, false}, Case{13, false}, Case{87, true}, Case{88, true}, Case{107, false}}) {
        SCOPED_TRACE(test.format);
        const auto header = Media::ImageBuffer::getBitmapInfoHeader(test.format, 2, 2);
        const std::uint32_t stride = header.biSizeImage / 2;
        Bytes dib(header.biSizeImage, 0);
        std::fill(dib.begin(), dib.begin() + stride, 0x11); // DIB row 0
        std::fill(dib.begin() + stride, dib.end(), 0x22);   // DIB row 1
        auto image = Media::ImageBuffer::create(test.format, 2, 2);
        image->convertFrom(header, dib.data());
        EXPECT_EQ(image->getRow(0)[0], test.bottomUp ? 0x22 : 0x11);
        EXPECT_EQ(image->getRow(1)[0], test.bottomUp ? 0x11 : 0x22);
    }
}

// DIB → buffer → DIB gives the same bytes for every pair, at widths that are
// and are not multiples of 8 and 4.
TEST(ImageBuffer, EveryPairRoundTripsThroughTheBuffer)
{
    for (std::uint32_t format : {10u, 11u, 13u, 87u, 88u, 107u}) {
        for (std::uint32_t width : {1u, 3u, 4u, 8u, 13u, 16u}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " width " << width);
            const std::uint32_t height = 3;
            const auto header = Media::ImageBuffer::getBitmapInfoHeader(format, width, height);
            const Bytes dib = patternBytes(header.biSizeImage, static_cast<std::uint8_t>(width));
            auto image = Media::ImageBuffer::create(format, width, height);
            image->convertFrom(header, dib.data());
            // Padding bytes of 24-bit and 48-bit rows are left as they were:
            // start from the same bytes.
            Bytes back = (format == 88 || format == 13) ? dib : Bytes(dib.size(), 0xEE);
            if (format == 88 || format == 13) {
                const std::uint32_t stride = header.biSizeImage / height;
                const std::uint32_t pixelBytes = width * header.biBitCount / 8;
                for (std::uint32_t row = 0; row < height; ++row)
                    std::fill(back.begin() + row * stride, back.begin() + row * stride + pixelBytes, 0xEE);
            }
            image->convertTo(header, back.data());
            EXPECT_EQ(back, dib);
        }
    }
}

TEST(ImageBuffer, ConvertingToDibFillsTheFourthWordAndByte)
{
    // YC48: Y, Cb, Cr words become Y, Cb, Cr, 0.
    const auto yc48 = Media::ImageBuffer::getBitmapInfoHeader(13, 1, 1);
    const Bytes words = {1, 2, 3, 4, 5, 6, 0, 0};
    auto deep = Media::ImageBuffer::create(13, 1, 1);
    std::memset(deep->pixels.getData(), 0xEE, deep->getUsedSize());
    deep->convertFrom(yc48, words.data());
    EXPECT_EQ(rowBytes(*deep, 0, 8), (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
    // 64-bit: "PA64" or "HF64" in the header makes no difference.
    auto header = Media::ImageBuffer::getBitmapInfoHeader(11, 4, 2);
    const Bytes dib = patternBytes(header.biSizeImage);
    for (std::uint32_t compression : {Media::kFourCCPA64, Media::kFourCCHF64}) {
        header.biCompression = compression;
        for (std::uint32_t format : {10u, 11u}) {
            auto image = Media::ImageBuffer::create(format, 4, 2);
            image->convertFrom(header, dib.data());
            EXPECT_EQ(Bytes(image->getRow(0), image->getRow(0) + dib.size()), dib);
        }
    }
}

TEST(ImageBuffer, UnsupportedPairZeroFillsAndWarns)
{
    // Check: a 16-bit YUY2 DIB into a format-88 buffer.
    const auto header = Media::ImageBuffer::getBitmapInfoHeader(107, 4, 2);
    const Bytes dib(header.biSizeImage, 0x55);
    auto image = Media::ImageBuffer::create(88, 4, 2);
    std::memset(image->pixels.getData(), 0xEE, image->getUsedSize());
    TestSupport::LogCapture log;
    image->convertFrom(header, dib.data());
    EXPECT_THAT(Bytes(image->getRow(0), image->getRow(0) + image->getUsedSize()), Each(0));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, &System::Log::Type::warning);
    EXPECT_EQ(lines[0].function, "Media::ImageBuffer::convertFrom");
    EXPECT_EQ(lines[0].message, "can not convert DIB image data. bit=16 fcc=32595559");

    // The other way nothing is written and nothing said: a 24-bit header and a
    // format-87 buffer.
    log.clear();
    const auto rgb = Media::ImageBuffer::getBitmapInfoHeader(88, 4, 2);
    Bytes untouched(rgb.biSizeImage, 0x77);
    auto bgra = Media::ImageBuffer::create(87, 4, 2);
    bgra->convertTo(rgb, untouched.data());
    EXPECT_THAT(untouched, Each(0x77));
    EXPECT_TRUE(log.lines().empty());
}

TEST(ImageBuffer, HeightZeroCopiesNothing)
{
    for (std::uint32_t format : {10u, 13u, 87u, 88u, 107u}) {
        auto header = Media::ImageBuffer::getBitmapInfoHeader(format, 4, 0);
        auto image = Media::ImageBuffer::create(format, 4, 0);
        Bytes dib(16, 0x33);
        image->convertFrom(header, dib.data());
        image->convertTo(header, dib.data());
        EXPECT_THAT(dib, Each(0x33));
    }
}

// A header that claims more than the buffer holds, or less: the overlap is
// copied, nothing is read or written past either block (exact-size blocks,
// so AddressSanitizer sees any overrun), and the rest becomes 0.
TEST(ImageBuffer, HeaderAndBufferOfDifferentSizesStayWithinBothBlocks)
{
    struct Case {
        std::uint32_t dibWidth, dibHeight, bufferWidth, bufferHeight;
    };
    for (std::uint32_t format : {10u, 13u, 87u, 88u, 107u}) {
        for (const auto& test : {Case{40, 6, 3, 2}, Case{3, 2, 40, 6}, Case{40, 2, 3, 6}, Case{3, 6, 40, 2}}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " DIB " << test.dibWidth << "x" << test.dibHeight
                                            << " buffer " << test.bufferWidth << "x" << test.bufferHeight);
            const auto header = Media::ImageBuffer::getBitmapInfoHeader(format, test.dibWidth, test.dibHeight);
            const std::uint32_t stride = header.biSizeImage / test.dibHeight;
            const std::uint32_t dibPixel = header.biBitCount / 8;
            const Bytes dib = patternBytes(header.biSizeImage);

            // Exactly sized, with the pitch equal to the row so that nothing
            // lies beyond the last row.
            const std::uint32_t bufferPixel = (format == 88 || format == 87) ? 4 : (format == 107 ? 2 : 8);
            const std::uint32_t pitch = (test.bufferWidth * bufferPixel + 3) & ~3u;
            Media::ImageBuffer image(format);
            image.allocate(test.bufferWidth, test.bufferHeight, pitch);
            std::memset(image.pixels.getData(), 0xEE, image.getUsedSize());
            image.convertFrom(header, dib.data());

            const bool bottomUp = format == 87 || format == 88;
            const std::uint32_t rows = std::min(test.dibHeight, test.bufferHeight);
            const std::uint32_t pixels = std::min(test.dibWidth, test.bufferWidth);
            for (std::uint32_t row = 0; row < test.bufferHeight; ++row) {
                const std::uint8_t* out = image.getRow(row);
                if (row >= rows) {
                    ASSERT_THAT(Bytes(out, out + test.bufferWidth * bufferPixel), Each(0)) << "row " << row;
                    continue;
                }
                const std::uint8_t* in = dib.data() + (bottomUp ? test.dibHeight - 1 - row : row) * stride;
                // The first channel of each shared pixel, and zero beyond.
                ASSERT_EQ(out[(pixels - 1) * bufferPixel], in[(pixels - 1) * dibPixel]) << "row " << row;
                if (test.bufferWidth > pixels && format != 107) {
                    ASSERT_THAT(Bytes(out + pixels * bufferPixel, out + test.bufferWidth * bufferPixel), Each(0));
                }
            }

            // And back into an exactly sized DIB that claims the other size.
            Bytes back(header.biSizeImage, 0xEE);
            image.convertTo(header, back.data());
            for (std::uint32_t k = 0; k < test.dibHeight; ++k) {
                const std::uint32_t bufferRow = bottomUp ? test.dibHeight - 1 - k : k;
                const std::uint8_t* out = back.data() + k * stride;
                if (bufferRow >= rows) {
                    ASSERT_THAT(Bytes(out, out + test.dibWidth * dibPixel), Each(0)) << "DIB row " << k;
                    continue;
                }
                ASSERT_EQ(out[0], image.getRow(bufferRow)[0]) << "DIB row " << k;
                if (test.dibWidth > pixels && format != 107) {
                    ASSERT_THAT(Bytes(out + pixels * dibPixel, out + test.dibWidth * dibPixel), Each(0));
                }
            }
        }
    }
}

TEST(ImageBuffer, NegativeHeaderSizesReadNoPixels)
{
    auto header = Media::ImageBuffer::getBitmapInfoHeader(87, 4, 2);
    header.biWidth = -4;
    const Bytes dib(32, 0x44);
    auto image = Media::ImageBuffer::create(87, 4, 2);
    std::memset(image->pixels.getData(), 0xEE, image->getUsedSize());
    image->convertFrom(header, dib.data());
    EXPECT_THAT(rowBytes(*image, 0, 16), Each(0));
    EXPECT_THAT(rowBytes(*image, 1, 16), Each(0));
}

// The eight-pixels-per-step row converters give the same bytes as the
// one-pixel ones and stay within exactly sized rows.
TEST(ImageBuffer, VectorRowsGiveTheSameBytesAsSingleSteps)
{
    if (!Media::ImageRows::hasVectorPaths())
        GTEST_SKIP() << "no byte shuffles on this processor";
    for (std::uint32_t pixels : {8u, 16u, 24u, 64u, 1920u}) {
        SCOPED_TRACE(pixels);
        const Bytes bgr = patternBytes(pixels * 3, 3);
        Bytes scalar(pixels * 4, 0xEE), vector(pixels * 4, 0xEE);
        Media::ImageRows::bgrToBgrx(bgr.data(), scalar.data(), pixels);
        Media::ImageRows::bgrToBgrxVector(bgr.data(), vector.data(), pixels);
        EXPECT_EQ(vector, scalar);

        const Bytes bgrx = patternBytes(pixels * 4, 5);
        Bytes packedScalar(pixels * 3, 0xEE), packedVector(pixels * 3, 0xEE);
        Media::ImageRows::bgrxToBgr(bgrx.data(), packedScalar.data(), pixels);
        Media::ImageRows::bgrxToBgrVector(bgrx.data(), packedVector.data(), pixels);
        EXPECT_EQ(packedVector, packedScalar);

        Bytes yuy2Scalar(pixels * 2, 0xEE), yuy2Vector(pixels * 2, 0xEE);
        Media::ImageRows::yuv444ToYuy2(bgrx.data(), yuy2Scalar.data(), pixels);
        Media::ImageRows::yuv444ToYuy2Vector(bgrx.data(), yuy2Vector.data(), pixels);
        EXPECT_EQ(yuy2Vector, yuy2Scalar);
        EXPECT_EQ(yuy2Scalar[0], bgrx[0]);
        EXPECT_EQ(yuy2Scalar[2], bgrx[4]);
        EXPECT_EQ(yuy2Scalar[3], bgrx[2]);
    }
    // Through the buffer: a width of 16 takes the vector form, 13 the other.
    for (std::uint32_t width : {16u, 13u}) {
        const auto header = Media::ImageBuffer::getBitmapInfoHeader(88, width, 1);
        const Bytes dib = patternBytes(header.biSizeImage);
        auto image = Media::ImageBuffer::create(88, width, 1);
        image->convertFrom(header, dib.data());
        for (std::uint32_t x = 0; x < width; ++x)
            ASSERT_EQ(rowBytes(*image, 0, width * 4)[x * 4 + 2], dib[x * 3 + 2]);
    }
}

TEST(ImageBuffer, Yuv444PairsTakeTheEvenPixelsChroma)
{
    const std::uint8_t source[8] = {10, 20, 30, 0, 11, 21, 31, 0};
    Media::ImageBuffer image(107);
    image.convertFromYUV444(source, 2, 1, 8);
    EXPECT_THAT(std::vector<std::uint8_t>(image.getRow(0), image.getRow(0) + 4), ElementsAre(10, 20, 11, 30));
    // An odd last pixel pairs with itself.
    const std::uint8_t rows[24] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0};
    Media::ImageBuffer odd(107);
    odd.convertFromYUV444(rows, 3, 2, 12);
    EXPECT_THAT(std::vector<std::uint8_t>(odd.getRow(0), odd.getRow(0) + 6), ElementsAre(1, 2, 4, 3, 7, 8));
    EXPECT_THAT(std::vector<std::uint8_t>(odd.getRow(1), odd.getRow(1) + 6), ElementsAre(10, 11, 13, 12, 16, 17));
    // Sixteen pixels go eight at a time, with the same pairing.
    const Bytes wide = patternBytes(64);
    Media::ImageBuffer sixteen(107);
    sixteen.convertFromYUV444(wide.data(), 16, 1, 64);
    for (std::uint32_t pair = 0; pair < 8; ++pair)
        EXPECT_EQ(rowBytes(sixteen, 0, 32)[pair * 4 + 2], wide[pair * 8 + 4]) << pair;
}

} // namespace
