// 色調補正, 単色化 and グラデーション: the constants they write and their
// pictures against numpy transcriptions of the passes.

#include "effect/filter/ColorFilter.h"
#include "effect/filter/GradationFilter.h"
#include "effect/filter/MonochromeFilter.h"

#include "YuvOracle.h"
#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using TestSupport::Picture;

// Colours in the picture are premultiplied, so alpha is divided out before the adjustments and
// multiplied back after them. Texels with alpha below 0.001 come back untouched, and their divisor
// becomes 1 so that nothing is divided by zero. Hue turns the U, V pair by an angle in radians.
// The clip must precede the multiplication by alpha, since it bounds the straight colour.
const char* const kColorOracle = R"(
img = image.astype(np.float32)
a = img[..., 3:4]
keep = a[..., 0] < 0.001
c = img[..., :3] / np.where(keep[..., None], 1, a)
if yuvon:
    yuv = to_yuv(c)
    cs, sn = np.cos(f(hue)), np.sin(f(hue))
    u = yuv[..., 1] * cs - yuv[..., 2] * sn
    v = yuv[..., 1] * sn + yuv[..., 2] * cs
    c = to_rgb(np.stack([yuv[..., 0] * f(lum), u * f(chroma), v * f(chroma)], -1))
c = c * f(contrast) + f(bright)
if sat:
    c = np.clip(c, 0, 1)
out = np.concatenate([c * a, a], -1)
out[keep] = img[keep]
)";

// Each YUV component moves from its own value towards the key by its level: 0 keeps it, 1 replaces
// it. The key is multiplied by alpha to match the premultiplied picture. With alpha 0.5, key Y
// 0.299, own Y 0.1 and level 0.5, Y becomes 0.1 + (0.1495 − 0.1) · 0.5 = 0.12475.
const char* const kMonochromeOracle = R"(
img = image.astype(np.float32)
a = img[..., 3:4]
own = to_yuv(img[..., :3])
key = np.array([ky, ku, kv], dtype=np.float32)
level = np.array([lx, ly, lz], dtype=np.float32)
out = np.concatenate([to_rgb(own + (key * a - own) * level), a], -1)
)";

// The gradient, then its composition onto the picture by blend entry 3
// (colour S·Da + D(1 − Sa), the picture's alpha kept): the alpha shader for
// mode 0, else the blend-mode shader against the untouched picture.
const char* const kGradationOracle = R"(
np.seterr(all='ignore')
f = np.float32
h, w = image.shape[0], image.shape[1]
ys, xs = np.mgrid[0:h, 0:w]
px = xs.astype(f) + f(0.5) + f(offx)
py = ys.astype(f) + f(0.5) + f(offy)
dx, dy, rng = f(dirx), f(diry), f(rng)
if shape == 0:
    d = px * dx + py * dy + rng / 2
elif shape == 1:
    d = np.sqrt(px * px + py * py)
elif shape == 2:
    d = px * dx + py * dy + (px * -dy + py * dx) + rng
else:
    d = px * dx + py * dy + rng
t = np.clip(d / max(rng, f(1.17549435e-38)), 0, 1)
s = t * t * (3 - 2 * t)
wt = s if shape == 1 else 1 - s
c0 = np.array([c0r, c0g, c0b, c0a])
c1 = np.array([c1r, c1g, c1b, c1a])
grad = c0 + wt[..., None] * (c1 - c0)
dst = image
if mode == 0:
    src = grad * strength
else:
    src = np.concatenate([dst[..., :3] * grad[..., :3], grad[..., 3:4]], -1) * strength
out = dst.copy()
out[..., :3] = src[..., :3] * dst[..., 3:4] + dst[..., :3] * (1 - src[..., 3:4])
if mode != 0:
    skip = grad[..., 3] < 0.001
    out[skip] = dst[skip]
)";

class ColorFiltersTest : public TestSupport::FilterTest {};

// Even with neutral constants the pass divides by alpha and multiplies back, so the picture
// returns only within rounding; hence the tolerance of 2 in place of equality.
TEST_F(ColorFiltersTest, ColorCorrectionAtItsDefaultsLeavesThePicture)
{
    auto filter = makeFilter<Effect::ColorFilter>();
    const Picture input = randomPicture(6, 5, 3);
    const Picture output = run(*filter, input);
    const auto& c = filter->getCommonResource()->constants;
    EXPECT_EQ(c.brightness, 0.0f);
    EXPECT_EQ(c.contrast, 1.0f);
    EXPECT_EQ(c.hue, 0.0f);
    EXPECT_EQ(c.luminance, 1.0f);
    EXPECT_EQ(c.chroma, 1.0f);
    EXPECT_EQ(c.processSaturate, 1);
    EXPECT_EQ(c.processYUV, 0);
    TestSupport::expectHalfNear(output.rgba, input.rgba, 2);
}

// Luminance 0 zeroes Y and saturation 0 zeroes U and V. The RGB is then black, which contrast 1
// and brightness 0 leave as it is.
TEST_F(ColorFiltersTest, ZeroLuminanceAndSaturationGiveBlackWithTheAlphaKept)
{
    auto filter = makeFilter<Effect::ColorFilter>();
    set(filter->luminance, 0);
    set(filter->saturation, 0);
    const Picture input = randomPicture(5, 4, 8);
    const Picture output = run(*filter, input);
    EXPECT_EQ(filter->getCommonResource()->constants.processYUV, 1);
    for (std::size_t i = 0; i < output.rgba.size(); ++i) {
        // Values lie as RGBA, so i % 4 == 3 is an alpha, and i − i % 4 + 3 is the alpha of the
        // texel i belongs to: for 9 it is 9 − 1 + 3 = 11. Fainter texels than 0.001 keep their
        // colour and are not checked for black.
        if (i % 4 == 3) {
            EXPECT_EQ(output.rgba[i], input.rgba[i]) << i;
        } else if (input.rgba[i - i % 4 + 3] >= 0.001f) {
            EXPECT_NEAR(output.rgba[i], 0.0f, 1e-3f) << i;
        }
    }
}

TEST_F(ColorFiltersTest, HueAndSaturationEqualTheTranscription)
{
    struct Case {
        double hue, saturation, brightness, contrast;
        bool saturate;
    };
    const Case cases[] = {{90, 150, 100, 100, true}, {-30, 60, 130, 70, false}, {0, 100, 80, 150, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "hue " << k.hue << ", saturation " << k.saturation);
        auto filter = makeFilter<Effect::ColorFilter>();
        set(filter->hue, k.hue);
        set(filter->saturation, k.saturation);
        set(filter->brightness, k.brightness);
        set(filter->contrast, k.contrast);
        filter->saturate.value = k.saturate;
        const Picture input = randomPicture(7, 5, 21);
        const Picture output = run(*filter, input);
        // The transcription is fed the constants the filter wrote, read after the run. The
        // comparison thus covers the pass itself; how percentages and degrees turn into constants
        // enters both sides alike.
        const auto& c = filter->getCommonResource()->constants;
        const std::vector<float> expected = oracle(std::string(TestSupport::kYuvPython) + kColorOracle, input,
                                                   {{"yuvon", c.processYUV},
                                                    {"hue", c.hue},
                                                    {"lum", c.luminance},
                                                    {"chroma", c.chroma},
                                                    {"contrast", c.contrast},
                                                    {"bright", c.brightness},
                                                    {"sat", c.processSaturate}});
        TestSupport::expectHalfNear(output.rgba, expected, 3);
    }
}

// keepLuminance is not set here, so the test relies on its default being on. The Y level must be
// exactly 0, while the other two are the strength as a fraction: 37.5 gives 0.375.
TEST_F(ColorFiltersTest, MonochromeKeepingLuminanceWritesNoLuminanceLevel)
{
    auto filter = makeFilter<Effect::MonochromeFilter>();
    for (double strength : {0.0, 37.5, 100.0}) {
        set(filter->strength, strength);
        run(*filter, solid(1, 1, {0.5f, 0.25f, 0.0f, 1.0f}));
        const auto& level = filter->getCommonResource()->constants.level;
        EXPECT_EQ(level[0], 0.0f) << strength;
        EXPECT_FLOAT_EQ(level[1], static_cast<float>(strength * 0.01)) << strength;
        EXPECT_FLOAT_EQ(level[2], static_cast<float>(strength * 0.01)) << strength;
    }
}

TEST_F(ColorFiltersTest, MonochromeTowardsRedEqualsTheTranscription)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "luminance kept" : "luminance moved");
        auto filter = makeFilter<Effect::MonochromeFilter>();
        set(filter->strength, 50);
        filter->color.red = 255;
        filter->color.green = 0;
        filter->color.blue = 0;
        filter->keepLuminance.value = keep;
        const Picture input = randomPicture(6, 6, 5);
        const Picture output = run(*filter, input);
        const auto& c = filter->getCommonResource()->constants;
        // Pure red is (1, 0, 0), so its YUV is just the red column of the conversion. The key is
        // the same in both runs; keeping the luminance shows in the levels.
        EXPECT_FLOAT_EQ(c.yuv[0], 0.299f);
        EXPECT_FLOAT_EQ(c.yuv[1], -0.169f);
        EXPECT_FLOAT_EQ(c.yuv[2], 0.5f);
        const std::vector<float> expected = oracle(std::string(TestSupport::kYuvPython) + kMonochromeOracle, input,
                                                   {{"ky", c.yuv[0]},
                                                    {"ku", c.yuv[1]},
                                                    {"kv", c.yuv[2]},
                                                    {"lx", c.level[0]},
                                                    {"ly", c.level[1]},
                                                    {"lz", c.level[2]}});
        TestSupport::expectHalfNear(output.rgba, expected, 3);
    }
}

class GradationTest : public TestSupport::FilterTest {
protected:
    // Runs the filter on input and compares with the transcription.
    static void expectTranscription(Effect::GradationFilter& filter, const Picture& input, int steps = 3)
    {
        auto image = upload(input);
        Render::RenderObject context;
        auto output = filter.filterVideo(context, std::move(image));
        const Picture result = readBack(*output);
        const auto& c = filter.getCommonResource()->constants;
        // Geometry and colours come from the constants, blend mode and strength from the filter's
        // settings. In the transcription t runs from 0 to 1 over the range and is smoothed. Shape
        // 1 measures from the centre, with col0 there and col1 outside; the other shapes have col1
        // at t = 0 and col0 at t = 1.
        const std::vector<float> expected =
            oracle(kGradationOracle, input,
                   {{"offx", c.offset[0]},
                    {"offy", c.offset[1]},
                    {"dirx", c.direction[0]},
                    {"diry", c.direction[1]},
                    {"rng", c.range},
                    {"shape", c.type},
                    {"mode", filter.blend.value},
                    {"strength", static_cast<float>(filter.strength.getValue(context) * 0.01)},
                    {"c0r", c.col0[0]},
                    {"c0g", c.col0[1]},
                    {"c0b", c.col0[2]},
                    {"c0a", c.col0[3]},
                    {"c1r", c.col1[0]},
                    {"c1g", c.col1[1]},
                    {"c1b", c.col1[2]},
                    {"c1a", c.col1[3]}});
        TestSupport::expectHalfNear(result.rgba, expected, steps);
    }
};

// The picture is high enough to hold both ends of the ramp. Measured from the centre, with the
// ramp pointing up, row 0 has d = 99.5 + 101 / 2 = 150, past the range, so t clips to 1 and gives
// col0. Row 199 has d = −99.5 + 50.5 = −49, so t is 0 and gives the transparent col1.
TEST_F(GradationTest, DefaultsFadeWhiteFromTheTopOntoTheVeryInput)
{
    auto filter = makeFilter<Effect::GradationFilter>();
    const Picture input = randomPicture(3, 200, 4);
    auto image = upload(input);
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context;
    auto output = filter->filterVideo(context, std::move(image));
    EXPECT_EQ(output.get(), original);
    const auto& c = filter->getCommonResource()->constants;
    EXPECT_EQ(c.range, 101.0f);
    EXPECT_EQ(c.type, 0);
    EXPECT_THAT(c.col0, testing::ElementsAre(1, 1, 1, 1));
    EXPECT_THAT(c.col1, testing::ElementsAre(0, 0, 0, 0));
    const Picture result = readBack(*output);
    for (std::uint32_t y = 0; y < result.height; ++y)
        EXPECT_EQ(result.at(1, y, 3), input.at(1, y, 3)) << y;
    // The top row is white where the picture is opaque enough; the bottom row
    // keeps the picture.
    for (int ch = 0; ch < 3; ++ch) {
        // Opaque white over a texel of alpha A gives 1 · A + D · 0 = A, so the colour is compared
        // with the input's alpha instead of 1. At the bottom the source is zero and the texel must
        // return exactly.
        EXPECT_NEAR(result.at(1, 0, ch), input.at(1, 0, 3), 1e-3f);
        EXPECT_EQ(result.at(1, 199, ch), input.at(1, 199, ch));
    }
    expectTranscription(*makeFilter<Effect::GradationFilter>(), input);
}

TEST_F(GradationTest, ShapesAndBlendModesEqualTheTranscription)
{
    struct Case {
        std::int32_t shape;
        std::int32_t mode;
    };
    // The transcription takes every nonzero mode as the product of picture and gradient, so a mode
    // other than 0 and 3 needs its own branch there before it is added here.
    const Case cases[] = {{0, 3}, {1, 0}, {2, 0}, {3, 0}, {1, 3}, {2, 3}};
    const Picture input = randomPicture(31, 23, 11);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << k.shape << ", mode " << k.mode);
        auto filter = makeFilter<Effect::GradationFilter>();
        set(filter->angle, 30);
        set(filter->width, 12);
        set(filter->centerX, 2.5);
        set(filter->centerY, -3);
        set(filter->strength, 80);
        filter->shape.value = k.shape;
        filter->blend.value = k.mode;
        filter->startColor.red = 255;
        filter->startColor.green = 128;
        filter->startColor.blue = 0;
        // The end colour starts out unset, which the defaults test sees as an all-zero col1; the
        // flag must be cleared for these components to count.
        filter->endColor.unset = false;
        filter->endColor.red = 0;
        filter->endColor.green = 64;
        filter->endColor.blue = 255;
        expectTranscription(*filter, input);
    }
}

// With width 0 the range is 0, and t at the centre would be 0 / 0. The transcription divides by at
// least the smallest normal float, so t is 0 there and clips to 0 or 1 elsewhere.
TEST_F(GradationTest, WidthZeroGivesHardEdgesWithoutNaN)
{
    for (std::int32_t shape : {1, 2, 3}) {
        SCOPED_TRACE(shape);
        auto filter = makeFilter<Effect::GradationFilter>();
        set(filter->width, 0);
        filter->shape.value = shape;
        filter->blend.value = shape == 3 ? 3 : 0;
        // Odd sides put a texel centre exactly on the origin: column 4 of 9 lies at 4.5 − 4.5 = 0,
        // row 3 of 7 at 3.5 − 3.5 = 0.
        const Picture input = solid(9, 7, {0.25f, 0.5f, 0.75f, 1.0f});
        const Picture output = run(*filter, input);
        for (float value : output.rgba)
            ASSERT_TRUE(std::isfinite(value));
        // The centre: d = 0, t = 0.
        const float centre = output.at(4, 3, 0);
        // Shape 1 shows col0 at t = 0, opaque white. Shapes 2 and 3 show the transparent col1, so
        // the picture's 0.25 stays; in mode 3 such texels are skipped outright.
        EXPECT_NEAR(centre, shape == 1 ? 1.0f : (shape == 3 ? 0.25f : 0.25f), 1e-3f);
        expectTranscription(*filter, input);
    }
}

} // namespace
