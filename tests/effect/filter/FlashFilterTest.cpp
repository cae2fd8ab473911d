// 閃光: the centre offset it moves, strength 0 in each mode, and the
// combination of flash and picture against a numpy transcription.

#include "effect/filter/FlashFilter.h"

#include "effect/filter/BlurFilter.h"
#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using TestSupport::Picture;

// The blend equations of the passes after the radial blur: the light
// colour is unset, the strength s < 1 scales all four channels (entry 8),
// and the picture, read at p + (dx, dy), is drawn with entry 13 (mode 0:
// colours added, alpha laid under) or entry 0 (mode 1: premultiplied over).
// `image` holds the flash (fh rows) above the picture (ph × pw).
const char* const kFlashOracle = R"(
fh, ph, pw = int(fh), int(ph), int(pw)
flash = image[:fh].copy()
picture = image[fh:fh + ph, :pw]
if s < 1:
    flash *= np.float32(s)
out = flash.copy()
for y in range(fh):
    for x in range(flash.shape[1]):
        sx, sy = x + int(dx), y + int(dy)
        src = picture[sy, sx] if 0 <= sx < pw and 0 <= sy < ph else np.zeros(4)
        dst = flash[y, x]
        if mode == 0:
            out[y, x, :3] = src[:3] + dst[:3]
            out[y, x, 3] = src[3] * (1 - dst[3]) + dst[3]
        elif mode == 1:
            out[y, x] = src + dst * (1 - src[3])
)";

class FlashFilterTest : public TestSupport::FilterTest {};

TEST_F(FlashFilterTest, MovesTheCentreOffsetAsTheRadialBlurAtRange75)
{
    struct Case {
        double x;
        double y;
        bool fixedSize;
    };
    const Case cases[] = {{0, 0, false}, {5, -3, false}, {-7.5, 2, false}, {5, -3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << (c.fixedSize ? ", fixed" : ""));
        const Picture input = randomPicture(12, 10, 4);
        auto flash = makeFilter<Effect::FlashFilter>();
        set(flash->x, c.x);
        set(flash->y, c.y);
        flash->fixedSize.value = c.fixedSize;
        Render::RenderObject flashContext;
        flashContext.centerX = 1.5f;
        flashContext.centerY = -2.0f;
        const Picture flashed = run(*flash, input, &flashContext);

        auto radial = makeFilter<Effect::BlurFilter>();
        set(radial->range, 75);
        set(radial->x, c.x);
        set(radial->y, c.y);
        radial->fixedSize.value = c.fixedSize;
        Render::RenderObject radialContext;
        radialContext.centerX = 1.5f;
        radialContext.centerY = -2.0f;
        const Picture blurred = run(*radial, input, &radialContext);

        EXPECT_EQ(flashContext.centerX, radialContext.centerX);
        EXPECT_EQ(flashContext.centerY, radialContext.centerY);
        EXPECT_EQ(flashed.width, blurred.width);
        EXPECT_EQ(flashed.height, blurred.height);
        if (c.x != 0 && !c.fixedSize) {
            EXPECT_NE(flashContext.centerX, 1.5f);
        }
    }
}

TEST_F(FlashFilterTest, StrengthZeroLeavesThePictureOrNothing)
{
    const Picture input = solid(6, 4, {0.5f, 0.25f, 0.125f, 1.0f});
    for (std::int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        auto flash = makeFilter<Effect::FlashFilter>();
        set(flash->strength, 0);
        set(flash->x, 4);
        flash->placement.value = mode;
        Render::RenderObject context;
        const Picture output = run(*flash, input, &context);
        ASSERT_GT(output.width, input.width);
        // Where the picture lies in the grown image: its growth's uneven
        // part is the negated centre move.
        const auto left =
            static_cast<std::uint32_t>(std::lround((output.width - input.width) * 0.5f + context.centerX));
        const auto top =
            static_cast<std::uint32_t>(std::lround((output.height - input.height) * 0.5f + context.centerY));
        for (std::uint32_t y = 0; y < output.height; ++y)
            for (std::uint32_t x = 0; x < output.width; ++x) {
                const bool inside =
                    mode != 2 && x >= left && x < left + input.width && y >= top && y < top + input.height;
                const std::vector<float> expected =
                    inside ? std::vector<float>{0.5f, 0.25f, 0.125f, 1.0f} : std::vector<float>{0, 0, 0, 0};
                for (int channel = 0; channel < 4; ++channel)
                    ASSERT_EQ(output.at(x, y, channel), expected[static_cast<std::size_t>(channel)])
                        << x << ", " << y << " channel " << channel;
            }
    }
}

TEST_F(FlashFilterTest, CombinesFlashAndPictureAsTheTranscriptionInEachMode)
{
    const Picture input = randomPicture(16, 16, 21);
    // The flash itself, from the 放射ブラー prototype as the filter gets it.
    auto* radial = Effect::EffectService::getDefaultEffect<Effect::BlurFilter>();
    float localX = 0;
    float localY = 0;
    auto source = upload(input);
    const Picture flashImage = readBack(*radial->drawRadialBlur(*source, localX, localY, 75, 3, -2, false));
    const float dx = std::round((16.0f - static_cast<float>(flashImage.width)) * 0.5f - localX);
    const float dy = std::round((16.0f - static_cast<float>(flashImage.height)) * 0.5f - localY);
    // Flash rows, then the picture's rows padded to the flash's width.
    Picture stacked{flashImage.width, flashImage.height + 16, flashImage.rgba};
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < flashImage.width; ++x)
            for (int c = 0; c < 4; ++c)
                stacked.rgba.push_back(x < 16 ? input.at(x, y, c) : 0.0f);

    for (std::int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        auto flash = makeFilter<Effect::FlashFilter>();
        set(flash->strength, 60);
        set(flash->x, 3);
        set(flash->y, -2);
        flash->placement.value = mode;
        const Picture output = run(*flash, input);
        ASSERT_EQ(output.width, flashImage.width);
        ASSERT_EQ(output.height, flashImage.height);
        const std::vector<float> expected = oracle(
            kFlashOracle, stacked,
            {{"fh", flashImage.height}, {"ph", 16}, {"pw", 16}, {"s", 0.6}, {"dx", dx}, {"dy", dy}, {"mode", mode}});
        TestSupport::expectHalfNear(output.rgba, expected, 3);
    }
}

} // namespace
