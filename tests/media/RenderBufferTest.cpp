// Frame targets: work buffers, read-backs in other formats, copies out.

#include "media/RenderBuffer.h"

#include "media/ImageBuffer.h"
#include "media/LockedImageBuffer.h"
#include "media/PixelShader.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuDevice.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing::Each;
using testing::ElementsAre;
using testing::StartsWith;
using TestSupport::expectHalfNear;

using TestSupport::thrownText;

// The first bytes of each row of an image, rows packed.
std::vector<std::uint8_t> rowBytes(const Media::ImageBuffer& image, std::uint32_t bytesPerRow)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t row = 0; row < image.height; ++row)
        bytes.insert(bytes.end(), image.getRow(row), image.getRow(row) + bytesPerRow);
    return bytes;
}

// Each byte within one of the expected one (a conversion to 8 bits may round
// either way at a tie).
void expectBytesNear(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1) << "at byte " << i;
}

using RenderBufferTest = TestSupport::GpuTest;

TEST_F(RenderBufferTest, NewSizeMakesTheWorkBuffersAgainAtThatSize)
{
    Media::RenderBuffer frame;
    frame.createTexture2D(1920, 1080);
    Media::ResourceBuffer* first = frame.getDepthBuffer();
    EXPECT_EQ(first->getWidth(), 1920u);
    EXPECT_EQ(frame.getDepthBuffer(), first);

    frame.createTexture2D(1280, 720);
    Media::ResourceBuffer* depth = frame.getDepthBuffer();
    EXPECT_EQ(depth->getWidth(), 1280u);
    EXPECT_EQ(depth->getHeight(), 720u);
    EXPECT_EQ(depth->getFormat(), 41u);
    auto texels = depth->texture->readFloat();
    EXPECT_EQ(texels.size(), 1280u * 720u);
    EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](float value) { return value == 1e10f; }));
}

TEST_F(RenderBufferTest, WorkBuffersAreMadeClearedInTheirFormats)
{
    Media::RenderBuffer frame;
    frame.createTexture2D(2, 1);
    struct Case {
        const char* name;
        std::function<Media::ResourceBuffer*()> get;
        std::uint32_t format;
        std::vector<float> texels;
    };
    const std::vector<Case> cases = {
        {"depth", [&] { return frame.getDepthBuffer(); }, 41, {1e10f, 1e10f}},
        {"work", [&] { return frame.getWorkBuffer(); }, 10, filled(2, {0, 0, 0, 0})},
        {"second depth", [&] { return frame.getSecondDepthBuffer(); }, 41, {1e10f, 1e10f}},
        {"float work", [&] { return frame.getFloatWorkBuffer(); }, 10, filled(2, {0, 0, 0, -1})},
        {"second float work", [&] { return frame.getSecondFloatWorkBuffer(); }, 10, filled(2, {0, 0, 0, -1})},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Media::ResourceBuffer* buffer = test.get();
        EXPECT_EQ(buffer->getFormat(), test.format);
        EXPECT_EQ(buffer->getWidth(), 2u);
        EXPECT_EQ(buffer->texture->readFloat(), test.texels);
    }
}

TEST_F(RenderBufferTest, SameSizeKeepsTheTextureAndItsViews)
{
    Media::RenderBuffer frame;
    frame.createTexture2D(2, 2);
    Platform::GpuTexture* texture = frame.texture.get();
    Media::RenderTargetView* view = frame.createRenderTargetView();
    frame.createTexture2D(2, 2);
    EXPECT_EQ(frame.texture.get(), texture);
    EXPECT_EQ(frame.renderTargetView.get(), view);
}

TEST_F(RenderBufferTest, ReadBackAsEightBitsFollowsTheFormatAndAlphaChoice)
{
    // One frame pixel of premultiplied (0.25, 0, 0, 0.5): straight colour 0.5.
    auto frame = makeFrame(1, 1, {0.25f, 0, 0, 0.5f});
    struct Case {
        std::uint32_t format;
        bool straightAlpha;
        std::vector<std::uint8_t> bytes; // in the format's byte order
    };
    const std::vector<Case> cases = {
        {28, true, {128, 0, 0, 128}},                               // R, G, B, A straight
        {28, false, {64, 0, 0, 128}},                               // premultiplied
        {87, true, {0, 0, 128, 128}},                               // B, G, R, A
        {87, false, {0, 0, 64, 128}}, {88, false, {0, 0, 64, 255}}, // B, G, R, X: opaque
        {88, true, {0, 0, 64, 255}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.format) + (test.straightAlpha ? " straight" : " premultiplied"));
        auto image = frame->createImageBufferAs(test.format, test.straightAlpha);
        EXPECT_EQ(image->format, test.format);
        ASSERT_EQ(image->width, 1u);
        expectBytesNear(rowBytes(*image, 4), test.bytes);
    }
}

TEST_F(RenderBufferTest, PremultipliedReadBackClampsColourToAlpha)
{
    auto frame = makeFrame(2, 1, {0.75f, -0.25f, 0.25f, 0.5f, 2, 0, 0, 1.5f});
    auto image = frame->createImageBufferAs(28, false);
    expectBytesNear(rowBytes(*image, 8), {128, 0, 64, 128, 255, 0, 0, 255});
    // Straight alpha of a transparent pixel is black, never a division by 0.
    auto clear = makeFrame(1, 1, {0.5f, 0.5f, 0.5f, 0});
    expectBytesNear(rowBytes(*clear->createImageBufferAs(28, true), 4), {0, 0, 0, 0});
}

TEST_F(RenderBufferTest, OtherFormatsAreCopied)
{
    auto frame = makeFrame(1, 1, {0.25f, 0.5f, 0.75f, 1});
    auto image = frame->createImageBufferAs(11, false);
    std::uint16_t words[4];
    std::memcpy(words, image->getRow(0), sizeof words);
    EXPECT_NEAR(words[0], 16384, 1);
    EXPECT_NEAR(words[1], 32768, 1);
    EXPECT_NEAR(words[2], 49151, 1);
    EXPECT_EQ(words[3], 65535);
}

TEST_F(RenderBufferTest, RowZeroIsTheTopRow)
{
    // A shader writes its pixel position: row 0 sees y = 0.5.
    Media::PixelShader positionShader;
    positionShader.compile("position", "float4 main(float4 p : SV_Position) : SV_Target { return float4(p.xy, 0, 1); }",
                           "main");
    Media::RenderBuffer frame;
    frame.createTexture2D(2, 2);
    auto unused = makeBuffer(1, 1, {0, 0, 0, 0});
    positionShader.drawResourceToRenderNoConstant(frame, *unused);
    EXPECT_EQ(frame.texture->readFloat(),
              (std::vector<float>{0.5f, 0.5f, 0, 1, 1.5f, 0.5f, 0, 1, 0.5f, 1.5f, 0, 1, 1.5f, 1.5f, 0, 1}));

    // Rows keep their order through upload, copy and read-back.
    auto source = makeBuffer(1, 2, {1, 0, 0, 1, 0, 1, 0, 1});
    Media::RenderBuffer copy;
    copy.createTexture2D(1, 2);
    resources().shaderList.copyShader.drawResourceToRenderNoConstant(copy, *source);
    auto image = copy.createImageBuffer();
    EXPECT_EQ(image->format, 10u);
    std::uint16_t top[4], bottom[4];
    std::memcpy(top, image->getRow(0), sizeof top);
    std::memcpy(bottom, image->getRow(1), sizeof bottom);
    EXPECT_THAT(top, ElementsAre(0x3C00, 0, 0, 0x3C00));
    EXPECT_THAT(bottom, ElementsAre(0, 0x3C00, 0, 0x3C00));
}

TEST_F(RenderBufferTest, CopyToRgbaTakesOnlyEightBitFrames)
{
    auto frame = makeFrame(1, 1, {0, 0, 0, 0});
    std::uint8_t bytes[8] = {};
    EXPECT_EQ(thrownText([&] { frame->copyToRGBA(bytes); }),
              "invalid pixel format.\n\n[Place]\nMedia::RenderBuffer::copyToRGBA()");

    auto source = makeBuffer(2, 1, {1, 0, 0, 1, 0, 0, 1, 0.5f});
    Media::RenderBuffer rgba(28);
    rgba.createTexture2D(2, 1);
    resources().shaderList.copyShader.drawResourceToRenderNoConstant(rgba, *source);
    rgba.copyToRGBA(bytes);
    expectBytesNear(std::vector<std::uint8_t>(bytes, bytes + 8), {255, 0, 0, 255, 0, 0, 255, 128});
}

TEST_F(RenderBufferTest, ResourceCopyIsExactOrOpaque)
{
    auto frame = makeFrame(2, 1, {0.5f, 0.25f, 0, 0.5f, 0, 0, 1, 0});
    auto copy = frame->createResourceBuffer(true);
    EXPECT_EQ(copy->texture->readFloat(), frame->texture->readFloat());
    auto opaque = frame->createResourceBuffer(false);
    EXPECT_EQ(opaque->getFormat(), 10u);
    EXPECT_EQ(opaque->texture->readFloat(), (std::vector<float>{0.5f, 0.25f, 0, 1, 0, 0, 1, 1}));
}

TEST_F(RenderBufferTest, Yuy2ReadBackPacksPairsWithTheEvenPixelsChroma)
{
    // Texels hold Y, U, V and an ignored byte.
    const std::uint8_t yuv[16] = {10, 20, 30, 0, 11, 21, 31, 0, 50, 60, 70, 9, 51, 61, 71, 9};
    Media::ResourceBuffer source(0, 0);
    source.copyFromRGBA(28, yuv, 4, 1);
    Media::RenderBuffer frame(28);
    frame.createTexture2D(4, 1);
    resources().shaderList.copyShader.drawResourceToRenderNoConstant(frame, source);
    auto image = frame.createImageBufferYUY2();
    EXPECT_EQ(image->format, 107u);
    EXPECT_THAT(rowBytes(*image, 8), ElementsAre(10, 20, 11, 30, 50, 60, 51, 70));
}

// A frame of half floats (64 × 64 by default) whose colours run through the
// half values from 0 to 1 (and some beyond), with alphas of 0, 1, above 1,
// below 0 and spread over 0 .. 1, so every rounding and clamp of the 8-bit
// conversions is met.
std::unique_ptr<Media::RenderBuffer> makeSweepFrame(std::uint32_t width = 64, std::uint32_t height = 64)
{
    constexpr std::uint16_t kOne = 0x3C00;
    std::vector<std::uint16_t> halves;
    for (std::uint32_t t = 0; t < width * height; ++t) {
        for (std::uint32_t c = 0; c < 3; ++c)
            halves.push_back(static_cast<std::uint16_t>((t * 3 + c) % (kOne + 1)));
        if (t % 64 == 5) {
            halves[halves.size() - 3] = 0x4000; // 2
            halves[halves.size() - 2] = 0xB800; // -0.5
        }
        const std::uint16_t alphas[] = {0, kOne, 0x3E00 /* 1.5 */, 0xB400 /* -0.25 */};
        halves.push_back(t % 16 < 4 ? alphas[t % 16] : static_cast<std::uint16_t>((t * 2654435761u >> 7) % (kOne + 1)));
    }
    auto frame = std::make_unique<Media::RenderBuffer>();
    frame->createTexture2D(width, height);
    frame->texture->upload(halves.data(), Platform::GpuPixelLayout::Native);
    return frame;
}

// The read-back that does not wait gives exactly the bytes of the one that
// draws into an 8-bit target and reads that back, for every format it takes,
// with rows whose width the pass takes four texels at a time, two, or one.
TEST_F(RenderBufferTest, ReadBackWithoutWaitingGivesTheSameBytes)
{
    for (std::uint32_t width : {64u, 62u, 61u, 1u}) {
        const std::uint32_t height = width == 64 ? 64 : 33;
        auto frame = makeSweepFrame(width, height);
        for (std::uint32_t format : {28u, 87u, 88u}) {
            for (bool straight : {false, true}) {
                SCOPED_TRACE(std::to_string(width) + " wide, format " + std::to_string(format) +
                             (straight ? " straight" : " premultiplied"));
                auto expected = frame->createImageBufferAs(format, straight);
                auto pending = frame->startImageBufferAs(format, straight);
                auto image = pending->take();
                ASSERT_TRUE(image);
                EXPECT_EQ(image->format, format);
                ASSERT_EQ(image->width, width);
                ASSERT_EQ(image->height, height);
                EXPECT_EQ(rowBytes(*image, width * 4), rowBytes(*expected, width * 4));
                EXPECT_EQ(pending->take(), image);
            }
        }
    }
    auto frame = makeSweepFrame();
    // Other formats are converted at once, as before.
    auto copied = frame->startImageBufferAs(11, false)->take();
    EXPECT_EQ(rowBytes(*copied, 64 * 8), rowBytes(*frame->createImageBufferAs(11, false), 64 * 8));
}

// The frame may change right after the read-back started: the bytes are
// those of the frame as it was. And the bytes are taken on another thread
// while this one holds the GPU lock (the fixture holds it): taking them
// needs no lock, so a render thread drawing meanwhile never blocks it.
TEST_F(RenderBufferTest, ReadBackWithoutWaitingKeepsTheFrameAsItWasAndNeedsNoLock)
{
    auto frame = makeFrame(2, 1, {0.25f, 0.5f, 1, 1, 0, 0, 0, 0});
    auto pending = frame->startImageBufferAs(87, false);
    frame->texture->clear(1, 1, 1, 1);
    auto taken = std::async(std::launch::async, [&] { return pending->take(); });
    ASSERT_EQ(taken.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto image = taken.get();
    ASSERT_TRUE(image);
    EXPECT_THAT(rowBytes(*image, 8), ElementsAre(255, 128, 64, 255, 0, 0, 0, 0));
}

// Giving read-backs back never takes the GPU lock, not even the one that
// pushes the oldest kept buffer out (more read-backs of different sizes than
// are kept): their bytes are taken while this thread holds the lock and
// waits, as a drawing thread may.
TEST_F(RenderBufferTest, ReadBacksGivenBackBeyondTheKeptOnesNeedNoLock)
{
    std::vector<std::unique_ptr<Media::RenderBuffer>> frames;
    std::vector<std::shared_ptr<Media::PendingImage>> pending;
    for (std::uint32_t width = 1; width <= Platform::GpuDevice::kKeptReadBackBuffers + 2; ++width) {
        frames.push_back(makeFrame(width, 1, filled(width, {0.25f, 0.5f, 1, 1})));
        pending.push_back(frames.back()->startImageBufferAs(87, false));
    }
    auto taken = std::async(std::launch::async, [&] {
        std::vector<std::shared_ptr<Media::ImageBuffer>> images;
        for (auto& image : pending)
            images.push_back(image->take());
        return images;
    });
    const bool ready = taken.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!ready)
        releaseLock(); // the taking thread is blocked on it: let it end
    ASSERT_TRUE(ready) << "giving a read-back back waited for the GPU lock";
    const auto images = taken.get();
    for (std::uint32_t width = 1; width <= images.size(); ++width) {
        ASSERT_TRUE(images[width - 1]);
        std::vector<std::uint8_t> expected;
        for (std::uint32_t x = 0; x < width; ++x)
            expected.insert(expected.end(), {255, 128, 64, 255});
        EXPECT_EQ(rowBytes(*images[width - 1], width * 4), expected);
    }
}

TEST_F(RenderBufferTest, LockedImageHoldsTheFrameAsSaturatedPremultipliedBytes)
{
    auto frame = makeFrame(2, 1, {0.25f, 0.5f, 2, 0.5f, 0, 0, 0, 0});
    Media::LockedImageBuffer locked;
    EXPECT_EQ(locked.image.format, 28u);
    EXPECT_EQ(locked.image.width, 0u);
    locked.copyFromRenderBuffer(*frame);
    std::lock_guard guard(locked.mutex);
    EXPECT_EQ(locked.image.width, 2u);
    EXPECT_EQ(locked.image.height, 1u);
    expectBytesNear(rowBytes(locked.image, 8), {64, 128, 255, 128, 0, 0, 0, 0});
}

TEST_F(RenderBufferTest, LockedImageMadeWithoutATableDrawsWithTheServicesTable)
{
    // As made before the drawing-resource service existed.
    auto frame = makeFrame(2, 1, {0.25f, 0.5f, 2, 0.5f, 0, 0, 0, 0});
    Media::LockedImageBuffer locked;
    locked.shaderList = nullptr;
    locked.copyFromRenderBuffer(*frame);
    std::lock_guard guard(locked.mutex);
    EXPECT_EQ(locked.image.width, 2u);
    expectBytesNear(rowBytes(locked.image, 8), {64, 128, 255, 128, 0, 0, 0, 0});
}

} // namespace
