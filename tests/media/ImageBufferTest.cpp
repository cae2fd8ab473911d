// CPU image buffers: pitch rules and the YUY2 packing.

#include "media/ImageBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using testing::ElementsAre;
using testing::StartsWith;

TEST(ImageBuffer, DefaultPitchRoundsTheRowUpTo32Bytes)
{
    struct Case {
        std::uint32_t format;
        std::uint32_t width;
        std::uint32_t pitch;
    };
    for (const auto& test : {Case{10, 1920, 15360}, Case{28, 1921, 7712}, Case{88, 100, 416}, Case{107, 1, 32},
                             Case{13, 3, 32}, Case{87, 0, 0}}) {
        SCOPED_TRACE(test.format);
        Media::ImageBuffer image(test.format);
        EXPECT_EQ(image.getDefaultPitchSize(test.width), test.pitch);
    }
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

TEST(ImageBuffer, SmallerAllocationKeepsTheBlock)
{
    auto image = Media::ImageBuffer::create(28, 16, 16);
    const std::uint8_t* block = image->pixels.getData();
    const std::uint32_t capacity = image->pixels.getCapacity();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 32, 0u);
    image->allocate(4, 4);
    EXPECT_EQ(image->pixels.getData(), block);
    EXPECT_EQ(image->pixels.getCapacity(), capacity);
    EXPECT_EQ(image->getUsedSize(), 32u * 4u);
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
}

} // namespace
