// ライト: the split between inner and outer light, the inner light and the
// backlight on an opaque interior, and the whole filter against a numpy
// transcription of its per-pixel result.

#include "effect/filter/LightFilter.h"

#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using TestSupport::Picture;

// box(v): the mean of v over the (2R + 1)² square, alpha 0 beyond the
// picture. The inner light adds A × C × box(α) (A halved) or, as backlight,
// A × C × box(1 − α), times the picture's alpha, to its colour; the halo
// B × C × box(α) on the grown image lies under the picture.
const char* const kLightOracle = R"(
R = int(R)
h, w = image.shape[:2]
C = np.array([cr, cg, cb, 1.0])
alpha = np.zeros((h + 4 * R, w + 4 * R))
alpha[2 * R:2 * R + h, 2 * R:2 * R + w] = image[:, :, 3]
def box(values, y, x):  # centre in the padded frame
    return values[y - R:y + R + 1, x - R:x + R + 1].mean()
picture = image.copy()
if A > 0:
    for y in range(h):
        for x in range(w):
            if back:
                light = A * box(1 - alpha, y + 2 * R, x + 2 * R)
            else:
                light = A * 0.5 * box(alpha, y + 2 * R, x + 2 * R)
            picture[y, x, :3] += light * C[:3] * image[y, x, 3]
if B > 0:
    out = np.zeros((h + 2 * R, w + 2 * R, 4))
    for y in range(h + 2 * R):
        for x in range(w + 2 * R):
            halo = B * C * box(alpha, y + R, x + R)
            p = picture[y - R, x - R] if R <= x < w + R and R <= y < h + R else np.zeros(4)
            out[y, x] = p + halo * (1 - p[3])
else:
    out = picture
)";

class LightFilterTest : public TestSupport::FilterTest {
protected:
    static std::shared_ptr<Effect::LightFilter> makeLight(double ratio, bool backlight, double spread = 3)
    {
        auto filter = makeFilter<Effect::LightFilter>();
        set(filter->ratio, ratio);
        set(filter->spread, spread);
        filter->backlight.value = backlight;
        return filter;
    }
};

TEST_F(LightFilterTest, RatioMovesTheStrengthBetweenInnerAndOuterLight)
{
    // An opaque black 9 × 9 picture: an inner light shows in its colour, the
    // halo around it.
    const Picture input = solid(9, 9, {0, 0, 0, 1});
    struct Case {
        double ratio;
        std::uint32_t size;
        bool innerLight;
    };
    const Case cases[] = {{100, 15, false}, {-100, 9, true}, {0, 15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        auto filter = makeLight(c.ratio, false);
        const Picture output = run(*filter, input);
        ASSERT_EQ(output.width, c.size);
        ASSERT_EQ(output.height, c.size);
        const std::uint32_t middle = c.size / 2;
        EXPECT_EQ(output.at(middle, middle, 3), 1.0f);
        if (c.innerLight) {
            EXPECT_NEAR(output.at(middle, middle, 0), 0.5f, TestSupport::halfStep(0.5f));
        } else {
            EXPECT_EQ(output.at(middle, middle, 0), 0.0f);
        }
        if (c.size > 9) {
            // The halo at the grown corner: 1 of 49 texels of the square.
            EXPECT_NEAR(output.at(0, 0, 3), 1.0f / 49.0f, 2e-3f);
            EXPECT_NEAR(output.at(1, 1, 3), 4.0f / 49.0f, 2e-3f);
        }
    }
}

TEST_F(LightFilterTest, InnerLightIsHalfTheColourDeepInsideAndTheBacklightLightsTheBorder)
{
    const Picture input = solid(15, 15, {0, 0, 0, 1});
    auto front = makeLight(-100, false);
    const Picture lit = run(*front, input);
    EXPECT_NEAR(lit.at(7, 7, 0), 0.5f, TestSupport::halfStep(0.5f));
    EXPECT_NEAR(lit.at(7, 7, 2), 0.5f, TestSupport::halfStep(0.5f));
    EXPECT_EQ(lit.at(7, 7, 3), 1.0f);

    auto back = makeLight(-100, true);
    const Picture backlit = run(*back, input);
    EXPECT_EQ(backlit.at(7, 7, 0), 0.0f);
    EXPECT_EQ(backlit.at(7, 7, 3), 1.0f);
    // At an edge's middle 3 of the 7 rows (or columns) of the square lie
    // outside; at a corner 49 − 16 of 49 texels. Every border alike.
    for (auto [x, y] : {std::pair{7u, 0u}, std::pair{7u, 14u}, std::pair{0u, 7u}, std::pair{14u, 7u}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        EXPECT_NEAR(backlit.at(x, y, 0), 3.0f / 7.0f, 2 * TestSupport::halfStep(0.43f));
    }
    EXPECT_NEAR(backlit.at(0, 0, 1), 33.0f / 49.0f, 2 * TestSupport::halfStep(0.67f));
    EXPECT_GT(backlit.at(0, 7, 0), backlit.at(1, 7, 0));
}

TEST_F(LightFilterTest, EqualsTheTranscriptionOnARandomPicture)
{
    const Picture input = randomPicture(7, 6, 8);
    struct Case {
        double ratio;
        bool backlight;
        double strength;
    };
    const Case cases[] = {{0, false, 100}, {30, true, 150}, {-40, false, 80}, {100, false, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ratio << (c.backlight ? " backlight" : ""));
        auto filter = makeLight(c.ratio, c.backlight, 2);
        set(filter->strength, c.strength);
        filter->color.red = 255;
        filter->color.green = 128;
        filter->color.blue = 0;
        const Picture output = run(*filter, input);
        const double s = c.strength / 100;
        const double q = c.ratio / 100;
        const double inner = q > 0 ? (1 - q) * s : s;
        const double outer = q < 0 ? (1 + q) * s : s;
        const std::vector<float> expected = oracle(kLightOracle, input,
                                                   {{"R", 2},
                                                    {"A", inner},
                                                    {"B", outer},
                                                    {"back", c.backlight ? 1 : 0},
                                                    {"cr", 1.0},
                                                    {"cg", 128.0 / 255.0},
                                                    {"cb", 0.0}});
        ASSERT_EQ(output.rgba.size(), expected.size());
        TestSupport::expectHalfNear(output.rgba, expected, 4);
    }
}

} // namespace
