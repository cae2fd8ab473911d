// The shared blur (four box passes through pixel or compute shaders) and the
// filter ぼかし with its brightness emphasis, against numpy transcriptions
// of the passes and the sizes and values worked out by hand.

#include "effect/filter/BokashiFilter.h"
#include "shader/ShaderList.h"

#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using TestSupport::Picture;

// The four box passes of the blur, transcribed: a pass of radius k sums
// 2k + 1 texels of the source padded by 2k (mode 0, transparent), k (mode 1,
// transparent) or k repeated edge texels (mode 2).
const char* const kBlurOracle = R"(
def box(a, axis, k, mode):
    if k == 0:
        return a
    a = np.moveaxis(a, axis, 0)
    n = 2 * k if mode == 0 else k
    pad = [(n, n)] + [(0, 0)] * (a.ndim - 1)
    p = np.pad(a, pad, mode='edge') if mode == 2 else np.pad(a, pad)
    length = p.shape[0] - 2 * k
    out = sum(p[j:j + length] for j in range(2 * k + 1)) / (2 * k + 1)
    return np.moveaxis(out, 0, axis)

def blur(a, r, aspect, mode):
    r = int(r)
    rh = rv = r
    if aspect > 0:
        rv = max(int(np.float32(1 - np.float32(aspect)) * np.float32(r)), 0)
    if aspect < 0:
        rh = max(int(np.float32(1 + np.float32(aspect)) * np.float32(r)), 0)
    for axis, k in ((0, rv - rv // 2), (1, rh - rh // 2), (0, rv // 2), (1, rh // 2)):
        a = box(a, axis, k, int(mode))
    return a
)";

// |actual − expected| within steps half-float steps of the expected value,
// plus the float error a running sum may gather near 0.
void expectBlurNear(const Picture& actual, const std::vector<float>& expected, int steps)
{
    ASSERT_EQ(actual.rgba.size(), expected.size());
    int failures = 0;
    for (std::size_t i = 0; i < expected.size() && failures < 10; ++i) {
        const float tolerance = steps * TestSupport::halfStep(expected[i]) + 2e-6f;
        if (std::fabs(actual.rgba[i] - expected[i]) > tolerance) {
            ADD_FAILURE() << "texel " << i / 4 << " channel " << i % 4 << ": " << actual.rgba[i] << " vs "
                          << expected[i];
            ++failures;
        }
    }
}

class BokashiFilterTest : public TestSupport::FilterTest {
protected:
    static Effect::BokashiFilter& shared() { return *Effect::EffectService::getDefaultEffect<Effect::BokashiFilter>(); }

    static Picture blurOf(const Picture& input, std::int32_t range, float aspect, std::int32_t mode)
    {
        auto output = shared().drawBlur(upload(input), range, aspect, mode);
        return readBack(*output);
    }
};

TEST_F(BokashiFilterTest, BlurSizesFollowTheModeAndTheRanges)
{
    struct Case {
        std::int32_t range;
        float aspect;
        std::int32_t mode;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {5, 0.0f, 0, 110, 60},   {5, 0.0f, 1, 100, 50},  {5, 0.0f, 2, 100, 50},   {10, 0.5f, 0, 120, 60},
        {10, -0.5f, 0, 110, 70}, {10, 1.0f, 0, 120, 50}, {10, -1.0f, 0, 100, 70}, {1, 0.0f, 0, 102, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " aspect " << c.aspect << " mode " << c.mode);
        auto output = shared().drawBlur(std::make_unique<Media::ResourceBuffer>(100, 50), c.range, c.aspect, c.mode);
        EXPECT_EQ(output->getWidth(), c.width);
        EXPECT_EQ(output->getHeight(), c.height);
    }
    auto boxed = shared().drawBoxBlur(std::make_unique<Media::ResourceBuffer>(10, 10), 3);
    EXPECT_EQ(boxed->getWidth(), 16u);
    EXPECT_EQ(boxed->getHeight(), 16u);
}

TEST_F(BokashiFilterTest, RangeZeroHandsTheInputBackInEveryMode)
{
    for (std::int32_t mode : {0, 1, 2}) {
        auto image = std::make_unique<Media::ResourceBuffer>(4, 4);
        Media::ResourceBuffer* original = image.get();
        EXPECT_EQ(shared().drawBlur(std::move(image), 0, 0.0f, mode).get(), original);
    }
    auto image = std::make_unique<Media::ResourceBuffer>(4, 4);
    Media::ResourceBuffer* original = image.get();
    EXPECT_EQ(shared().drawBoxBlur(std::move(image), 0).get(), original);
}

TEST_F(BokashiFilterTest, OneVerticalPassOverAnOpaquePictureFollowsTheEdgeMode)
{
    const Picture opaque = solid(2, 10, {1, 1, 1, 1});
    for (bool compute : {false, true}) {
        SCOPED_TRACE(compute ? "compute" : "pixel");
        // Mode 0: the target is 16 rows; its top row sees 1 of 7 texels,
        // one more per row down to row 6.
        Picture grown = readBack(*shared().drawPass(upload(opaque), compute, true, 0, 2, 16, 3));
        ASSERT_EQ(grown.height, 16u);
        for (std::uint32_t y = 0; y < 7; ++y)
            EXPECT_NEAR(grown.at(1, y, 3), (y + 1) / 7.0f, TestSupport::halfStep(1)) << y;
        EXPECT_NEAR(grown.at(1, 15, 3), 1 / 7.0f, TestSupport::halfStep(1));
        // Mode 1: transparent beyond the edge, the top row keeps 4 of 7.
        Picture kept = readBack(*shared().drawPass(upload(opaque), compute, true, 1, 2, 10, 3));
        EXPECT_NEAR(kept.at(0, 0, 3), 4 / 7.0f, TestSupport::halfStep(1));
        EXPECT_NEAR(kept.at(0, 9, 3), 4 / 7.0f, TestSupport::halfStep(1));
        EXPECT_NEAR(kept.at(0, 1, 3), 5 / 7.0f, TestSupport::halfStep(1));
        // Mode 2: the edge repeated, every row stays opaque.
        Picture repeated = readBack(*shared().drawPass(upload(opaque), compute, true, 2, 2, 10, 3));
        for (std::uint32_t y = 0; y < 10; ++y)
            EXPECT_NEAR(repeated.at(0, y, 3), 1.0f, TestSupport::halfStep(1)) << y;
    }
}

TEST_F(BokashiFilterTest, EveryModeEqualsTheFourBoxPassesOnBothPaths)
{
    const Picture input = randomPicture(17, 13, 48);
    struct Case {
        std::int32_t range;
        float aspect;
    };
    // 133 with aspect 0.5 is a combined range of 199 (pixel shaders), 100
    // with aspect 0 one of 200 (compute shaders); 5 with 0.3 and 7 with −0.4
    // odd and uneven halves.
    const Case cases[] = {{133, 0.5f}, {100, 0.0f}, {5, 0.3f}, {7, -0.4f}};
    for (const Case& c : cases)
        for (std::int32_t mode : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "range " << c.range << " aspect " << c.aspect << " mode " << mode);
            const std::vector<float> expected = oracle(std::string(kBlurOracle) + "out = blur(image, r, aspect, mode)",
                                                       input, {{"r", c.range}, {"aspect", c.aspect}, {"mode", mode}});
            const Picture actual = blurOf(input, c.range, c.aspect, mode);
            // One half-float step per pass.
            expectBlurNear(actual, expected, 4);
        }
}

TEST_F(BokashiFilterTest, PixelAndComputePathsGiveTheSameImage)
{
    const Picture input = randomPicture(9, 11, 7);
    for (std::int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        auto blur = makeFilter<Effect::BokashiFilter>();
        blur->forceStage(false);
        const Picture pixel = readBack(*blur->drawBlur(upload(input), 6, 0.2f, mode));
        blur->forceStage(true);
        const Picture compute = readBack(*blur->drawBlur(upload(input), 6, 0.2f, mode));
        expectBlurNear(compute, pixel.rgba, 4);
    }
}

TEST_F(BokashiFilterTest, FilterReadsItsItemsAndFixedSizeRepeatsTheEdge)
{
    const Picture input = randomPicture(8, 6, 3);
    auto blur = makeFilter<Effect::BokashiFilter>();
    set(blur->range, 4.5); // rounds half away from zero to 5
    set(blur->aspect, 40); // vertical range 3
    Picture grown = run(*blur, input);
    EXPECT_EQ(grown.width, 18u);
    EXPECT_EQ(grown.height, 12u);
    expectBlurNear(grown, oracle(std::string(kBlurOracle) + "out = blur(image, 5, 0.4, 0)", input), 4);

    blur->fixedSize.value = true;
    Picture fixed = run(*blur, input);
    EXPECT_EQ(fixed.width, 8u);
    EXPECT_EQ(fixed.height, 6u);
    expectBlurNear(fixed, oracle(std::string(kBlurOracle) + "out = blur(image, 5, 0.4, 2)", input), 4);
}

TEST_F(BokashiFilterTest, LightStrengthBelowOneHalfRunsNoEmphasis)
{
    auto blur = makeFilter<Effect::BokashiFilter>();
    set(blur->range, 0);
    set(blur->lightStrength, 0.4);
    auto image = upload(solid(2, 2, {1.5f, 0.5f, 0.25f, 1.0f}));
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context;
    EXPECT_EQ(blur->filterVideo(context, std::move(image)).get(), original);

    // 0.5 rounds to 1: base 1.15, and the inverse pass was written 1 / 1.15.
    set(blur->lightStrength, 0.5);
    Picture emphasised = run(*blur, solid(2, 2, {0.5f, 0.5f, 0.25f, 1.0f}));
    const auto& constants = resources().shaderList.constants;
    float baseInverse = 0;
    std::memcpy(&baseInverse, &constants.words[0], sizeof baseInverse);
    EXPECT_FLOAT_EQ(baseInverse, 1.0f / 1.15f);
    EXPECT_NEAR(emphasised.at(0, 0, 0), 0.5f, 4 * TestSupport::halfStep(3.0f));
}

TEST_F(BokashiFilterTest, EmphasisWithoutBlurClampsTheColourToOne)
{
    auto blur = makeFilter<Effect::BokashiFilter>();
    set(blur->range, 0);
    set(blur->lightStrength, 10);
    // The input holds 1.5, so a 1 read back comes from a new image (the
    // input is freed by then: its address may be reused).
    const Picture result = run(*blur, solid(2, 2, {1.5f, 0.25f, 0.0f, 1.0f}));
    // e^(2.5 c + 1) in half precision, then the logarithm back: a step of
    // the exponential is worth about 1/2.5 of a step of the colour.
    EXPECT_NEAR(result.at(1, 1, 0), 1.0f, 0.01f);
    EXPECT_NEAR(result.at(1, 1, 1), 0.25f, 0.01f);
    EXPECT_NEAR(result.at(1, 1, 2), 0.0f, 0.01f);
    EXPECT_EQ(result.at(1, 1, 3), 1.0f);
}

TEST_F(BokashiFilterTest, EmphasisedBlurLeavesNoDarkFringeInTheGrownMargin)
{
    // Without the clamp the outer edge came back about −0.42 at alpha 0.03.
    auto blur = makeFilter<Effect::BokashiFilter>();
    set(blur->range, 5);
    set(blur->lightStrength, 10);
    const Picture input = solid(8, 1, {1, 1, 1, 1});
    const Picture result = run(*blur, input);
    ASSERT_EQ(result.width, 18u);
    ASSERT_EQ(result.height, 11u);
    for (std::size_t i = 0; i < result.rgba.size(); ++i)
        EXPECT_GE(result.rgba[i], 0.0f) << "texel " << i / 4 << " channel " << i % 4;
    // The alpha is the plain blur's, and the colour is the transcription's:
    // the logarithm of the blurred exponential, at least 0.
    const std::vector<float> expected = oracle(std::string(kBlurOracle) + R"(
base = np.float32(10 * 0.15 + 1)
e = image.copy()
e[..., :3] = np.exp(np.clip(image[..., :3], 0, 1) * base + 1)
b = blur(e, 5, 0, 0)
out = b.copy()
with np.errstate(divide='ignore'):
    out[..., :3] = np.where(b[..., 3:] > 0, np.maximum((np.log(np.maximum(b[..., :3], 1e-38)) - 1) / base, 0), 0)
)",
                                               input);
    ASSERT_EQ(expected.size(), result.rgba.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(result.rgba[i], expected[i], 0.02f) << "texel " << i / 4 << " channel " << i % 4;
}

} // namespace
