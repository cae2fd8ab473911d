// Work textures: sizes, clears, copies, crops, uploads and the formats'
// GL storage as shaders see it.

#include "media/ResourceBuffer.h"

#include "media/ImageBuffer.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "platform/GpuFramebuffer.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using testing::ElementsAre;
using testing::StartsWith;
using TestSupport::expectHalfNear;

using TestSupport::thrownText;

class ResourceBufferTest : public TestSupport::GpuTest {
protected:
    // w × h texels whose red channel counts 1, 2, 3, ... row by row, alpha 1.
    static std::vector<float> numbered(std::uint32_t width, std::uint32_t height)
    {
        std::vector<float> texels;
        for (std::uint32_t i = 0; i < width * height; ++i)
            texels.insert(texels.end(), {static_cast<float>(i + 1), 0, 0, 1});
        return texels;
    }
    // The red channel of every texel.
    static std::vector<float> reds(const Media::ResourceBuffer& buffer)
    {
        auto texels = buffer.texture->readFloat();
        std::vector<float> red;
        for (std::size_t i = 0; i < texels.size(); i += 4)
            red.push_back(texels[i]);
        return red;
    }
    // Draws the buffer into a new working-format buffer through copyShader:
    // what a shader samples from it.
    std::vector<float> sampled(const Media::ResourceBuffer& source)
    {
        Media::ResourceBuffer target(source.width, source.height);
        resources().shaderList.copyShader.drawResourceToResourceNoConstant(target, source, nullptr);
        return target.texture->readFloat();
    }
};

TEST_F(ResourceBufferTest, SidesAreClampedTo16384AndZeroGivesAnEmptyBuffer)
{
    Media::ResourceBuffer wide(20000, 100);
    EXPECT_EQ(wide.getWidth(), 16384u);
    EXPECT_EQ(wide.getHeight(), 100u);
    ASSERT_NE(wide.texture, nullptr);
    EXPECT_EQ(wide.texture->width(), 16384);
    EXPECT_EQ(wide.getFormat(), 10u);

    Media::ResourceBuffer empty(0, 0);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.texture, nullptr);
    EXPECT_THAT(thrownText([&] { empty.createShaderResourceView(); }),
                StartsWith("Direct3D.device->CreateShaderResourceView() failed."));
}

TEST_F(ResourceBufferTest, CropWithAMarginSurroundsTheSourceWithTransparency)
{
    const std::uint32_t w = 2, h = 3, r = 2;
    auto source = makeBuffer(w, h, numbered(w, h));
    auto cropped = source->crop(w + 2 * r, h + 2 * r, r, r);
    ASSERT_EQ(cropped->getWidth(), w + 2 * r);
    ASSERT_EQ(cropped->getHeight(), h + 2 * r);
    auto texels = cropped->texture->readFloat();
    for (std::uint32_t y = 0; y < h + 2 * r; ++y)
        for (std::uint32_t x = 0; x < w + 2 * r; ++x) {
            const std::size_t at = (y * (w + 2 * r) + x) * 4;
            const bool inside = x >= r && x < r + w && y >= r && y < r + h;
            const float red = inside ? static_cast<float>((y - r) * w + (x - r) + 1) : 0.0f;
            EXPECT_EQ(texels[at], red) << x << "," << y;
            EXPECT_EQ(texels[at + 3], inside ? 1.0f : 0.0f) << x << "," << y;
        }
}

TEST_F(ResourceBufferTest, CropWithNegativeOffsetCutsEachSide)
{
    auto source = makeBuffer(4, 4, numbered(4, 4));
    auto cropped = source->crop(2, 2, -1, -1);
    EXPECT_THAT(reds(*cropped), ElementsAre(6, 7, 10, 11));
    // Only partly overlapping: the source's bottom-left texel lands at (2, 0),
    // the rest stays transparent.
    auto shifted = source->crop(3, 2, 2, -3);
    EXPECT_THAT(reds(*shifted), ElementsAre(0, 0, 13, 0, 0, 0));
    auto shiftedUp = source->crop(3, 2, 2, -2);
    EXPECT_THAT(reds(*shiftedUp), ElementsAre(0, 0, 9, 0, 0, 13));
}

TEST_F(ResourceBufferTest, CopyRegionIsClippedToTheSource)
{
    auto source = makeBuffer(4, 4, numbered(4, 4));
    // The rectangle (2, 2, 3, 3) reaches one texel beyond the source on each
    // axis: the part inside is copied, the rest of the target is untouched.
    auto target = makeBuffer(3, 3, filled(9, {-1, 0, 0, 1}));
    EXPECT_NO_THROW(target->copyRegionFrom(*source, 2, 2, 3, 3));
    EXPECT_THAT(reds(*target), ElementsAre(11, 12, -1, 15, 16, -1, -1, -1, -1));

    // Wholly outside the source: nothing to copy, no error.
    auto outside = makeBuffer(2, 2, filled(4, {-1, 0, 0, 1}));
    EXPECT_NO_THROW(outside->copyRegionFrom(*source, 4, 0, 2, 2));
    EXPECT_THAT(reds(*outside), ElementsAre(-1, -1, -1, -1));
}

TEST_F(ResourceBufferTest, CopyRegionRejectsARectangleThatEndsBeforeTheTargetsEdgeOrWraps)
{
    auto source = makeBuffer(4, 4, numbered(4, 4));
    auto target = makeBuffer(2, 2, filled(4, {-1, 0, 0, 1}));
    target->copyRegionFrom(*source, 0, 0, 1, 2); // this buffer is wider than the rectangle
    EXPECT_THAT(reds(*target), ElementsAre(-1, -1, -1, -1));
    target->copyRegionFrom(*source, 0xFFFFFFFFu, 0, 2, 2); // the right edge wraps to 1
    EXPECT_THAT(reds(*target), ElementsAre(-1, -1, -1, -1));
    target->copyRegionFrom(*source, 1, 1, 2, 2);
    EXPECT_THAT(reds(*target), ElementsAre(6, 7, 10, 11));
}

TEST_F(ResourceBufferTest, CloneCopiesTheTexture)
{
    auto source = makeBuffer(3, 2, numbered(3, 2));
    auto copy = source->clone();
    EXPECT_EQ(copy->getWidth(), 3u);
    EXPECT_EQ(copy->getHeight(), 2u);
    EXPECT_EQ(copy->texture->readFloat(), source->texture->readFloat());
    EXPECT_NE(copy->texture.get(), source->texture.get());
}

TEST_F(ResourceBufferTest, CopyFromRgbaFillsOnlyAnEmptyBufferOfAnEightBitFormat)
{
    const std::uint8_t pixels[8] = {10, 20, 30, 255, 40, 50, 60, 128};
    Media::ResourceBuffer sized(2, 1);
    EXPECT_EQ(thrownText([&] { sized.copyFromRGBA(28, pixels, 2, 1); }),
              "already allocated resource buffer.\n\n[Place]\nMedia::ResourceBuffer::copyFromRGBA()");
    Media::ResourceBuffer empty(0, 0);
    EXPECT_EQ(thrownText([&] { empty.copyFromRGBA(10, pixels, 2, 1); }),
              "invalid pixel format.\n\n[Place]\nMedia::ResourceBuffer::copyFromRGBA()");

    Media::ResourceBuffer rgba(0, 0);
    rgba.copyFromRGBA(28, pixels, 2, 1);
    EXPECT_EQ(rgba.getFormat(), 28u);
    EXPECT_EQ(rgba.texture->readBytes(), std::vector<std::uint8_t>(pixels, pixels + 8));
    expectHalfNear(sampled(rgba),
                   {10 / 255.f, 20 / 255.f, 30 / 255.f, 1, 40 / 255.f, 50 / 255.f, 60 / 255.f, 128 / 255.f});

    // 87: the bytes are B, G, R, A; shaders see R, G, B, A.
    Media::ResourceBuffer bgra(0, 0);
    bgra.copyFromRGBA(87, pixels, 2, 1);
    EXPECT_EQ(bgra.texture->readBytes(), std::vector<std::uint8_t>(pixels, pixels + 8));
    expectHalfNear(sampled(bgra),
                   {30 / 255.f, 20 / 255.f, 10 / 255.f, 1, 60 / 255.f, 50 / 255.f, 40 / 255.f, 128 / 255.f});
}

TEST_F(ResourceBufferTest, UploadFormatsAreReadByShadersButNeverTargets)
{
    const std::uint8_t pixels[4] = {1, 2, 3, 4};
    Media::ResourceBuffer rgba(0, 0);
    rgba.copyFromRGBA(28, pixels, 1, 1);
    EXPECT_FALSE(rgba.isTarget());
    const float clear[4] = {0, 0, 0, 0};
    EXPECT_THAT(thrownText([&] { rgba.clearColor(clear); }),
                StartsWith("Direct3D.device->CreateRenderTargetView() failed."));
    EXPECT_THAT(thrownText([&] { rgba.createUnorderedAccessView(); }),
                StartsWith("Direct3D.device->CreateUnorderedAccessView() failed."));
    EXPECT_TRUE(Media::ResourceBuffer(1, 1, 41).isTarget());
    EXPECT_TRUE(Media::ResourceBuffer(1, 1, 65).isTarget());
    EXPECT_TRUE(Media::ResourceBuffer(1, 1, 2).isTarget());
}

TEST_F(ResourceBufferTest, ClearsSetEveryTexel)
{
    Media::ResourceBuffer buffer(2, 2);
    const float colour[4] = {0.25f, -0.5f, 2.0f, 0.75f};
    buffer.clearColor(colour);
    expectHalfNear(buffer.texture->readFloat(), filled(4, {0.25f, -0.5f, 2.0f, 0.75f}));
    buffer.clearUnorderedAccess(0.5f);
    expectHalfNear(buffer.texture->readFloat(), filled(4, {0.5f, 0.5f, 0.5f, 0.5f}));
    Media::ResourceBuffer depth(2, 1, 41);
    depth.clearUnorderedAccess(1e10f);
    EXPECT_THAT(depth.texture->readFloat(), ElementsAre(1e10f, 1e10f));
}

TEST_F(ResourceBufferTest, MasksKeepAlphaOnlyAndSampleBlackWithTheirAlpha)
{
    Media::ResourceBuffer mask(2, 1, 65);
    const float clear[4] = {0.2f, 0.4f, 0.6f, 0.5f};
    mask.clearColor(clear);
    EXPECT_THAT(mask.texture->readBytes(), ElementsAre(128, 128)); // one byte a texel
    // Drawing colour into a mask writes its alpha and keeps rgb 0.
    auto colour = makeBuffer(2, 1, {0.25f, 0.5f, 1, 0.75f, 1, 1, 1, 0.25f});
    resources().shaderList.copyShader.drawResourceToResourceNoConstant(mask, *colour, nullptr);
    EXPECT_THAT(mask.texture->readBytes(), ElementsAre(191, 64));
    auto storage = mask.texture->readFloat();
    for (std::size_t i = 0; i < storage.size(); i += 4) {
        EXPECT_EQ(storage[i], 0.0f);
        EXPECT_EQ(storage[i + 1], 0.0f);
        EXPECT_EQ(storage[i + 2], 0.0f);
    }
    expectHalfNear(sampled(mask), {0, 0, 0, 191 / 255.f, 0, 0, 0, 64 / 255.f});
}

TEST_F(ResourceBufferTest, PackedYuy2IsExpandedToOneTexelPerPixel)
{
    // Two pairs: (Y0 16, U 128, Y1 32, V 64), (Y 48, U 200, Y 80, V 100).
    auto image = Media::ImageBuffer::create(107, 4, 1);
    const std::uint8_t packed[8] = {16, 128, 32, 64, 48, 200, 80, 100};
    std::memcpy(image->pixels.getData(), packed, sizeof packed);
    Media::ResourceBuffer buffer(0, 0);
    buffer.uploadImageBuffer(*image);
    EXPECT_EQ(buffer.getFormat(), 69u);
    EXPECT_EQ(buffer.getWidth(), 4u);
    // As a G8R8_G8B8 texture: (U, Y, V, 1) per pixel.
    expectHalfNear(sampled(buffer), {128 / 255.f, 16 / 255.f, 64 / 255.f, 1, 128 / 255.f, 32 / 255.f, 64 / 255.f, 1,
                                     200 / 255.f, 48 / 255.f, 100 / 255.f, 1, 200 / 255.f, 80 / 255.f, 100 / 255.f, 1});
    EXPECT_EQ(buffer.texture->readBytes(), std::vector<std::uint8_t>(packed, packed + 8));
}

TEST_F(ResourceBufferTest, PackedYuy2RowsStayApartByAnyPitch)
{
    // Three rows of one pair each, (Y0, U, Y1, V) = (10r + 1, 10r + 2, ...),
    // laid out at pitches that are and are not multiples of the 4-byte pair.
    for (std::uint32_t pitch : {4u, 5u, 6u, 10u, 32u}) {
        SCOPED_TRACE(pitch);
        Media::ImageBuffer image(107);
        image.allocate(2, 3, pitch);
        std::vector<std::uint8_t> expected;
        for (std::uint8_t row = 0; row < 3; ++row) {
            const std::uint8_t pair[4] = {
                static_cast<std::uint8_t>(10 * row + 1), static_cast<std::uint8_t>(10 * row + 2),
                static_cast<std::uint8_t>(10 * row + 3), static_cast<std::uint8_t>(10 * row + 4)};
            std::memset(image.getRow(row), 0xEE, pitch);
            std::memcpy(image.getRow(row), pair, 4);
            expected.insert(expected.end(), pair, pair + 4);
        }
        Media::ResourceBuffer buffer(0, 0);
        buffer.uploadImageBuffer(image);
        EXPECT_EQ(buffer.texture->readBytes(), expected);
    }
}

// An odd-width YUY2 image whose pitch is 2 × width lacks the half pair
// after its last pixel: the upload reads only within the image's rows (the
// block ends with the last row) and takes the missing V as neutral 128. A
// default pitch holds the whole pair.
TEST_F(ResourceBufferTest, OddWidthYuy2IsReadOnlyWithinItsRows)
{
    const std::uint32_t width = 3, height = 16; // 96 bytes: the block ends with the last row
    Media::ImageBuffer tight(107);
    tight.allocate(width, height, width * 2);
    ASSERT_EQ(tight.pixels.getCapacity(), width * 2 * height);
    std::vector<std::uint8_t> expected;
    for (std::uint8_t row = 0; row < height; ++row) {
        const std::uint8_t pixels[6] = {row, 10, 20, 30, static_cast<std::uint8_t>(100 + row), 40};
        std::memcpy(tight.getRow(row), pixels, sizeof pixels);
        // Read back in whole pairs: the last pair repeats its Y.
        expected.insert(expected.end(), {row, 10, 20, 30, static_cast<std::uint8_t>(100 + row), 40,
                                         static_cast<std::uint8_t>(100 + row), 128});
    }
    Media::ResourceBuffer buffer(0, 0);
    buffer.uploadImageBuffer(tight);
    EXPECT_EQ(buffer.texture->readBytes(), expected);

    auto padded = Media::ImageBuffer::create(107, width, 1);
    const std::uint8_t pairs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(padded->getRow(0), pairs, sizeof pairs);
    buffer.uploadImageBuffer(*padded);
    EXPECT_EQ(buffer.texture->readBytes(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 5, 8}));
}

TEST_F(ResourceBufferTest, UploadKeepsRowsApartByThePitch)
{
    // A 2 × 2 image of format 28: rows 32 bytes apart.
    auto image = Media::ImageBuffer::create(28, 2, 2);
    ASSERT_EQ(image->pitch, 32u);
    const std::uint8_t top[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    const std::uint8_t bottom[8] = {0, 0, 255, 255, 255, 255, 255, 0};
    std::memcpy(image->getRow(0), top, 8);
    std::memcpy(image->getRow(1), bottom, 8);
    Media::ResourceBuffer buffer(0, 0);
    buffer.uploadImageBuffer(*image);
    std::vector<std::uint8_t> expected(top, top + 8);
    expected.insert(expected.end(), bottom, bottom + 8);
    EXPECT_EQ(buffer.texture->readBytes(), expected);
}

TEST_F(ResourceBufferTest, WorkingFormatImagesAreUploadedAsTheyAre)
{
    auto image = Media::ImageBuffer::create(10, 1, 1);
    const std::uint16_t half[4] = {0x3800, 0x3400, 0x0000, 0x3C00}; // 0.5, 0.25, 0, 1
    std::memcpy(image->pixels.getData(), half, sizeof half);
    auto buffer = Media::ResourceBuffer::createFromImageBuffer(*image);
    EXPECT_EQ(buffer->texture->readFloat(), (std::vector<float>{0.5f, 0.25f, 0, 1}));
    // Another format is converted into a working-format buffer.
    auto rgba = Media::ImageBuffer::create(28, 1, 1);
    std::memset(rgba->pixels.getData(), 255, 4);
    auto converted = Media::ResourceBuffer::createFromImageBuffer(*rgba);
    EXPECT_EQ(converted->format, 10u);
    EXPECT_EQ(converted->texture->readFloat(), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(ResourceBufferTest, OpaqueEightBitFormatSamplesAlphaOne)
{
    auto image = Media::ImageBuffer::create(88, 1, 1);
    const std::uint8_t bgrx[4] = {0, 0, 255, 0}; // X is 0 after a 24-bit conversion
    std::memcpy(image->pixels.getData(), bgrx, 4);
    Media::ResourceBuffer buffer(0, 0);
    buffer.uploadImageBuffer(*image);
    expectHalfNear(sampled(buffer), {1, 0, 0, 1});
}

TEST_F(ResourceBufferTest, SignedNormalisedTargetsAreDrawnAlsoThroughImageStores)
{
    // The device may render 16-bit signed normalised textures directly; the
    // image-store path must give the same texels.
    const std::vector<float> colour = {-0.5f, 0.25f, 1.0f, -1.0f, 0.75f, -0.125f, 0, 0.5f};
    auto source = makeBuffer(2, 1, colour);
    for (bool throughImage : {false, true}) {
        SCOPED_TRACE(throughImage ? "image store" : "framebuffer");
        Platform::GpuFramebuffer::forceImageStoreWrites(throughImage);
        Media::RenderBuffer frame(13);
        frame.createTexture2D(2, 1);
        frame.createRenderTargetView();
        Platform::GpuFramebuffer::forceImageStoreWrites(false);
        EXPECT_EQ(frame.renderTargetView->writesThroughImage(), throughImage);
        resources().shaderList.copyShader.drawResourceToRenderNoConstant(frame, *source);
        auto texels = frame.texture->readFloat();
        ASSERT_EQ(texels.size(), colour.size());
        for (std::size_t i = 0; i < texels.size(); ++i)
            EXPECT_NEAR(texels[i], colour[i], 1.0 / 32767) << i;
        // Blending reads the texels already there.
        auto over = makeBuffer(2, 1, filled(2, {0, 0, 0, 0}));
        const float factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        resources().shaderList.copyShader.drawResourceToRenderWithFactor(
            frame, *over, factor, resources().blendStateList[20].createResource());
        texels = frame.texture->readFloat();
        for (std::size_t i = 0; i < texels.size(); ++i)
            EXPECT_NEAR(texels[i], colour[i] * 0.5f, 2.0 / 32767) << i;
    }
}

} // namespace
