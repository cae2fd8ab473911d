// グロー: the streak weights and directions, 比率 on the rays, the sizes,
// and the soft glow.

#include "effect/filter/GlowFilter.h"

#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using TestSupport::Picture;

// One opaque white texel in the middle of a transparent side × side
// picture.
Picture dot(std::uint32_t side)
{
    Picture picture{side, side, std::vector<float>(side * side * 4, 0.0f)};
    const std::uint32_t middle = side / 2;
    for (int c = 0; c < 4; ++c)
        picture.rgba[(middle * side + middle) * 4 + c] = 1.0f;
    return picture;
}

class GlowFilterTest : public TestSupport::FilterTest {
protected:
    // The light alone, without the final blur, 拡散 5.
    static std::shared_ptr<Effect::GlowFilter> makeGlow(std::int32_t shape, double angle, double ratio)
    {
        auto filter = makeFilter<Effect::GlowFilter>();
        filter->shape.value = shape;
        set(filter->angle, angle);
        set(filter->ratio, ratio);
        set(filter->spread, 5);
        set(filter->blur, 0);
        filter->lightOnly.value = true;
        return filter;
    }
    // The texels of the output lit at all (alpha above 0), as (x, y)
    // relative to the middle.
    static std::set<std::pair<int, int>> litTexels(const Picture& output)
    {
        std::set<std::pair<int, int>> lit;
        for (std::uint32_t y = 0; y < output.height; ++y)
            for (std::uint32_t x = 0; x < output.width; ++x)
                if (output.at(x, y, 3) > 0)
                    lit.insert({static_cast<int>(x) - static_cast<int>(output.width / 2),
                                static_cast<int>(y) - static_cast<int>(output.height / 2)});
        return lit;
    }
};

TEST_F(GlowFilterTest, ALineAtAngleZeroStreaksHorizontallyWithSmoothWeights)
{
    auto filter = makeGlow(Effect::GlowFilter::kLine, 0, 100);
    const Picture output = run(*filter, dot(21));
    ASSERT_EQ(output.width, 31u);
    ASSERT_EQ(output.height, 31u);
    EXPECT_EQ(filter->getCommonResource()->constants.sampleNum, 5);
    // Light of the white texel: (1 − 0.8) × 0.4 × 32 = 2.56, alpha 1; the
    // streak spreads it over 9 texels, weights S((5 − i)/5) over their sum.
    const std::vector<float> weights = {1, 0.896f, 0.648f, 0.352f, 0.104f};
    const float total = 1 + 2 * (0.896f + 0.648f + 0.352f + 0.104f);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(output.at(15 + i, 15, 0), 2.56f * weights[i] / total, 2 * TestSupport::halfStep(0.5f));
        EXPECT_NEAR(output.at(15 - i, 15, 0), 2.56f * weights[i] / total, 2 * TestSupport::halfStep(0.5f));
        EXPECT_NEAR(output.at(15 + i, 15, 3), weights[i] / total, 2 * TestSupport::halfStep(0.25f));
    }
    std::set<std::pair<int, int>> row;
    for (int i = -4; i <= 4; ++i)
        row.insert({i, 0});
    EXPECT_EQ(litTexels(output), row);
}

TEST_F(GlowFilterTest, RatioZeroKeepsOnlyTheFullLengthRays)
{
    // A diagonal ray of length 5 takes steps of 0.707 texels per axis, so
    // it reaches 3 texels out.
    const auto along = [](int dx, int dy) {
        std::set<std::pair<int, int>> line;
        const int reach = dx != 0 && dy != 0 ? 3 : 4;
        for (int i = -reach; i <= reach; ++i)
            line.insert({i * dx, i * dy});
        return line;
    };
    const auto joined = [](std::initializer_list<std::set<std::pair<int, int>>> lines) {
        std::set<std::pair<int, int>> all;
        for (const auto& line : lines)
            all.insert(line.begin(), line.end());
        return all;
    };
    struct Case {
        std::int32_t shape;
        double ratio;
        std::set<std::pair<int, int>> lit;
    };
    // At angle 0 the first ray runs vertically; 90 degrees on, horizontally.
    const std::vector<Case> cases = {
        {1, 0, along(0, 1)},
        {1, 100, joined({along(0, 1), along(1, 0)})},
        {3, 0, joined({along(0, 1), along(1, 0)})},
        {3, 100, joined({along(0, 1), along(1, 0), along(1, 1), along(1, -1)})},
        {Effect::GlowFilter::kLine, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << ", ratio " << c.ratio);
        auto filter = makeGlow(c.shape, 0, c.ratio);
        EXPECT_EQ(litTexels(run(*filter, dot(21))), c.lit);
    }
    // The 12 rays at ratio 0: the rays at 0, 60 and 120 degrees only, none
    // horizontally (90) or at 30 and 150.
    auto twelve = makeGlow(5, 0, 0);
    const auto lit = litTexels(run(*twelve, dot(21)));
    EXPECT_TRUE(lit.count({0, 4}));
    EXPECT_FALSE(lit.count({4, 0}));
    EXPECT_FALSE(lit.count({-4, 0}));
    EXPECT_EQ(Effect::GlowFilter::streaks(5, 0, 5, 0).size(), 6u);
    // The 6 rays at ratio 0 are one-sided: every backward sample falls on the pixel.
    auto six = makeGlow(2, 0, 0);
    const auto oneSided = litTexels(run(*six, dot(21)));
    EXPECT_TRUE(oneSided.count({0, -4}) != oneSided.count({0, 4}));
}

TEST_F(GlowFilterTest, SizesFollowSpreadFixedSizeAndTheFinalBlur)
{
    struct Case {
        double spread;
        double blur;
        bool fixedSize;
        std::int32_t shape;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {5, 1, true, 1, 12, 10}, {5, 1, false, 1, 22, 20}, {5, 0, true, 6, 10, 8},
        {0, 0, false, 1, 10, 8}, {7, 0, false, 0, 24, 22}, {7, 2, true, 0, 14, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spread << ", " << c.blur << ", " << c.fixedSize);
        auto filter = makeFilter<Effect::GlowFilter>();
        set(filter->spread, c.spread);
        set(filter->blur, c.blur);
        filter->fixedSize.value = c.fixedSize;
        filter->shape.value = c.shape;
        const Picture output = run(*filter, randomPicture(10, 8, 2));
        EXPECT_EQ(output.width, c.width);
        EXPECT_EQ(output.height, c.height);
    }
}

TEST_F(GlowFilterTest, TheSoftGlowSpreadsEvenlyAndThePictureStaysUnder)
{
    auto filter = makeFilter<Effect::GlowFilter>();
    filter->shape.value = Effect::GlowFilter::kSoft;
    set(filter->spread, 6);
    set(filter->blur, 0);
    const Picture input = dot(9);
    const Picture output = run(*filter, input);
    ASSERT_EQ(output.width, 21u);
    // Symmetric around the dot, fading outwards, the dot itself brighter
    // than white and opaque.
    EXPECT_GT(output.at(10, 10, 0), 1.0f);
    EXPECT_NEAR(output.at(10, 10, 3), 1.0f, TestSupport::halfStep(1.0f));
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(output.at(10 + i, 10, 0), output.at(10 - i, 10, 0), 1e-3f);
        EXPECT_NEAR(output.at(10, 10 + i, 0), output.at(10 + i, 10, 0), 1e-3f);
        EXPECT_LE(output.at(10 + i, 10, 0), output.at(10 + i - 1, 10, 0));
    }
    EXPECT_GT(output.at(14, 10, 3), 0.0f);
}

TEST_F(GlowFilterTest, UnknownShapesDrawTheSoftGlow)
{
    auto soft = makeGlow(Effect::GlowFilter::kSoft, 0, 100);
    auto unknown = makeGlow(9, 0, 100);
    EXPECT_EQ(run(*unknown, dot(11)).rgba, run(*soft, dot(11)).rgba);
}

} // namespace
