// 境界ぼかし: the edge fade and the alpha-border softening, against numpy
// transcriptions; the size never changes.

#include "effect/filter/BorderBlurFilter.h"

#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using TestSupport::Picture;

// Works out rh and rv, the ramp widths across and down: a positive aspect shrinks rv, a negative
// one rh, both cut to whole texels, so r = 3 with aspect 0.5 gives rh = 3 and rv = 1. The edge
// mode fades by distance from the nearest edge: with rv = 1 the top row's centres lie at 0.5, t is
// 0.5, and half is kept away from the left and right ramps. A ramp of 0 fades nothing. The alpha
// mode pads with zeros, so what lies beyond the picture counts as transparent.
const char* const kBorderOracle = R"(
r = int(r)
rh = rv = r
if aspect > 0:
    rv = max(int(np.float32(1 - np.float32(aspect)) * np.float32(r)), 0)
if aspect < 0:
    rh = max(int(np.float32(1 + np.float32(aspect)) * np.float32(r)), 0)
h, w = image.shape[:2]

def fade(d, ramp):
    t = np.clip(d / ramp, 0, 1) if ramp > 0 else np.ones_like(d)
    return 1 - t * t * (3 - 2 * t)

def box_alpha(a, axis, k):
    a = np.moveaxis(a, axis, 0)
    p = np.pad(a, [(k, k)] + [(0, 0)] * (a.ndim - 1))
    out = sum(p[j:j + a.shape[0]] for j in range(2 * k + 1)) / (2 * k + 1)
    return np.moveaxis(out, 0, axis)

if alpha_border:
    m = box_alpha(box_alpha(image[..., 3], 0, rv), 1, rh)
    g = np.clip(2 * m * image[..., 3] - 1, 0, 1)
    out = image * g[..., None]
else:
    x = np.arange(w) + 0.5
    y = np.arange(h) + 0.5
    sx = fade(np.minimum(x, w - x), rh)[None, :]
    sy = fade(np.minimum(y, h - y), rv)[:, None]
    f = np.maximum(0, 1 - np.sqrt(sx * sx + sy * sy))
    out = image * f[..., None]
)";

class BorderBlurFilterTest : public TestSupport::FilterTest {};

TEST_F(BorderBlurFilterTest, SizeNeverChanges)
{
    // One filter serves all the passes, so both settings are written before each run. The range of
    // 1000 is far wider than the 7 × 5 picture.
    auto filter = makeFilter<Effect::BorderBlurFilter>();
    for (bool alphaBorder : {false, true})
        for (double range : {0.0, 3.0, 50.0, 1000.0}) {
            set(filter->range, range);
            filter->alphaBorder.value = alphaBorder;
            const Picture output = run(*filter, randomPicture(7, 5, 1));
            EXPECT_EQ(output.width, 7u);
            EXPECT_EQ(output.height, 5u);
        }
}

TEST_F(BorderBlurFilterTest, RangeZeroKeepsThePictureOrKeepsTwiceAlphaSquaredLessOne)
{
    auto filter = makeFilter<Effect::BorderBlurFilter>();
    set(filter->range, 0);
    // Alphas of 0.8 and 0.7 as a half float holds them.
    const float a8 = 1638.0f / 2048;
    const float a7 = 1434.0f / 2048;
    // Two texels side by side, their colour already multiplied by alpha, so one factor has to
    // scale all four channels alike.
    const Picture input = {2, 1, {0.5f * a8, 0.25f * a8, a8, a8, 0.5f * a7, 0.5f * a7, 0.0f, a7}};
    const Picture unchanged = run(*filter, input);
    TestSupport::expectHalfNear(unchanged.rgba, input.rgba);

    // 2 α² − 1: about 0.28 of an alpha of 0.8, nothing of 0.7 (below 1 / √2).
    filter->alphaBorder.value = true;
    const Picture softened = run(*filter, input);
    const float kept = 2 * a8 * a8 - 1;
    EXPECT_NEAR(kept, 0.28f, 0.001f);
    TestSupport::expectHalfNear(softened.rgba, {0.5f * a8 * kept, 0.25f * a8 * kept, a8 * kept, a8 * kept, 0, 0, 0, 0},
                                2);
}

TEST_F(BorderBlurFilterTest, RangeThreeAspectFiftyEqualsTheTranscription)
{
    const Picture input = randomPicture(13, 11, 5);
    auto filter = makeFilter<Effect::BorderBlurFilter>();
    set(filter->range, 3);
    set(filter->aspect, 50);
    for (bool alphaBorder : {false, true}) {
        SCOPED_TRACE(alphaBorder);
        filter->alphaBorder.value = alphaBorder;
        // The filter takes the aspect as a percentage, the transcription as a fraction: 50 there
        // is 0.5 here.
        const std::vector<float> expected =
            oracle(kBorderOracle, input, {{"r", 3}, {"aspect", 0.5}, {"alpha_border", alphaBorder ? 1 : 0}});
        const Picture output = run(*filter, input);
        // Stops the test on a size mismatch, as the loop below indexes both lists with the same i.
        ASSERT_EQ(output.rgba.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The mask is stored in half precision and 2·m·α − 1 doubles its
            // error: allow two mask steps on the factor.
            const float texel = input.rgba[i];
            // Two steps of error in m move 2·m·α by up to four for an α of at most 1, and the
            // texel scales the result; hence the factor 4.
            const float tolerance =
                2 * TestSupport::halfStep(expected[i]) + (alphaBorder ? texel * 4 * TestSupport::halfStep(1) : 0);
            EXPECT_NEAR(output.rgba[i], expected[i], tolerance) << "texel " << i / 4 << " channel " << i % 4;
        }
    }
    // A negative aspect shortens the horizontal range instead.
    set(filter->aspect, -50);
    // The loop above leaves alphaBorder on. With aspect −0.5, rh becomes 1 and rv stays 3.
    filter->alphaBorder.value = false;
    TestSupport::expectHalfNear(run(*filter, input).rgba,
                                oracle(kBorderOracle, input, {{"r", 3}, {"aspect", -0.5}, {"alpha_border", 0}}), 2);
}

} // namespace
