// 発光: the light of the threshold pass, its scale, the four glow radii and
// the canvas they are added onto.

#include "effect/filter/BloomFilter.h"

#include "effect/filter/CapturingBokashi.h"
#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using FilterTestSupport::CapturingBokashi;
using TestSupport::Picture;

class BloomFilterTest : public TestSupport::FilterTest {
protected:
    // Runs the filter with the stand-in blur in the prototype's place.
    Picture runWithStandIn(Effect::BloomFilter& filter, const Picture& input, CapturingBokashi& blur)
    {
        ControlTest::PrototypeSwap swap(effects(), Effect::BokashiFilter::kName,
                                        std::shared_ptr<Effect::EffectBase>(&blur, [](Effect::EffectBase*) {}));
        return run(filter, input);
    }
};

// White, luminance exactly 0.8, and a bright value above 1 (an emphasised
// or added light).
Picture threePixels()
{
    return {3, 1, {1, 1, 1, 1, 0.8f, 0.8f, 0.8f, 1, 2, 2, 2, 1}};
}

TEST_F(BloomFilterTest, TheLightIsTheExcessOverTheThresholdScaledAndCapped)
{
    struct Case {
        double strength;
        float scale;
        std::vector<float> light;
    };
    // Defaults: s = 1.25, white gives (1 − 0.8) × 1.25 = 0.25 of everything.
    // 200: s = (2 + 2) × 1.25 = 5, the bright pixel capped at 5 and alpha 1.
    // 80: s = 1, the bright pixel capped at 1.
    const Case cases[] = {
        {100, 1.25f, {0.25f, 0.25f, 0.25f, 0.25f, 0, 0, 0, 0, 1.25f, 1.25f, 1.25f, 1}},
        {200, 5.0f, {1, 1, 1, 1, 0, 0, 0, 0, 5, 5, 5, 1}},
        {80, 1.0f, {0.2f, 0.2f, 0.2f, 0.2f, 0, 0, 0, 0, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        EXPECT_FLOAT_EQ(Effect::BloomFilter::lightScale(c.strength), c.scale);
        auto filter = makeFilter<Effect::BloomFilter>();
        set(filter->strength, c.strength);
        CapturingBokashi blur;
        runWithStandIn(*filter, threePixels(), blur);
        ASSERT_EQ(blur.sources.size(), 4u);
        for (const auto& source : blur.sources)
            TestSupport::expectHalfNear(source, c.light);
    }
}

TEST_F(BloomFilterTest, ALightColourTakesThePlaceOfThePicturesColours)
{
    auto filter = makeFilter<Effect::BloomFilter>();
    filter->lightColor.unset = false;
    filter->lightColor.red = 255;
    filter->lightColor.green = 0;
    filter->lightColor.blue = 51;
    CapturingBokashi blur;
    runWithStandIn(*filter, threePixels(), blur);
    ASSERT_EQ(blur.sources.size(), 4u);
    // The light's alpha is rounded once before the colour is multiplied by it.
    TestSupport::expectHalfNear(blur.sources[0], {0.25f, 0, 0.05f, 0.25f, 0, 0, 0, 0, 1, 0, 0.2f, 1}, 2);
}

TEST_F(BloomFilterTest, FourGlowsWithShrinkingRadiiOnACanvasGrownByTheSpread)
{
    struct Case {
        double speed;
        bool fixedSize;
        std::vector<std::int32_t> radii;
        std::int32_t mode;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {0, false, {250, 125, 62, 31}, 0, 503, 501},
        {50, false, {250, 250, 250, 250}, 0, 503, 501},
        {60, false, {250, 275, 302, 332}, 0, 503, 501},
        {0, true, {250, 125, 62, 31}, 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << (c.fixedSize ? ", fixed" : ""));
        auto filter = makeFilter<Effect::BloomFilter>();
        set(filter->spreadSpeed, c.speed);
        filter->fixedSize.value = c.fixedSize;
        CapturingBokashi blur;
        const Picture output = runWithStandIn(*filter, threePixels(), blur);
        std::vector<std::int32_t> radii;
        for (const auto& call : blur.calls) {
            radii.push_back(call.range);
            EXPECT_EQ(call.aspect, 0.0f);
            EXPECT_EQ(call.mode, c.mode);
        }
        EXPECT_EQ(radii, c.radii);
        EXPECT_EQ(output.width, c.width);
        EXPECT_EQ(output.height, c.height);
        // The picture sits in the middle with the four unblurred lights
        // added: white becomes 1 + 4 × 0.25.
        const std::uint32_t x = (c.width - 3) / 2;
        const std::uint32_t y = (c.height - 1) / 2;
        EXPECT_NEAR(output.at(x, y, 0), 2.0f, 4 * TestSupport::halfStep(2.0f));
        EXPECT_NEAR(output.at(x, y, 3), 1.0f, TestSupport::halfStep(1.0f));
        EXPECT_NEAR(output.at(x + 1, y, 0), 0.8f, TestSupport::halfStep(0.8f));
        if (!c.fixedSize) {
            EXPECT_EQ(output.at(0, 0, 3), 0.0f);
        }
    }
}

TEST_F(BloomFilterTest, TheRealBlurSpreadsTheLightAroundThePicture)
{
    // A white dot on a 5 × 5 transparent picture, 拡散 10: the grown canvas
    // holds a glow that fades outwards from the dot and stays symmetric.
    Picture input = solid(5, 5, {0, 0, 0, 0});
    for (int c = 0; c < 4; ++c)
        input.rgba[(2 * 5 + 2) * 4 + c] = 1;
    auto filter = makeFilter<Effect::BloomFilter>();
    set(filter->spread, 10);
    const Picture output = run(*filter, input);
    ASSERT_EQ(output.width, 25u);
    ASSERT_EQ(output.height, 25u);
    EXPECT_GT(output.at(12, 12, 0), 1.0f);
    EXPECT_GT(output.at(15, 12, 3), 0.0f);
    EXPECT_LT(output.at(15, 12, 3), output.at(13, 12, 3));
    EXPECT_NEAR(output.at(15, 12, 0), output.at(9, 12, 0), 1e-3f);
    EXPECT_NEAR(output.at(12, 15, 0), output.at(12, 9, 0), 1e-3f);
}

} // namespace
