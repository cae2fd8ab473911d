// 方向ブラー: the grown size, the sample weights and the kernel against a
// numpy transcription.

#include "effect/filter/BlurDirectionFilter.h"

#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using TestSupport::Picture;

// The shader, transcribed: forward arm from the pixel itself, backward arm
// from the first step, weights 1 − i²/n², positions truncated toward zero.
const char* const kDirectionOracle = R"(
f = np.float32
n = int(n)
hh, ww = int(oh), int(ow)
weights = [f(1) - f(i * i) / f(n * n) for i in range(n)]
out = np.zeros((hh, ww, 4))
def texel(px, py):
    px, py = int(np.trunc(px)), int(np.trunc(py))
    if 0 <= px < image.shape[1] and 0 <= py < image.shape[0]:
        return image[py, px]
    return np.zeros(4)
for ty in range(hh):
    for tx in range(ww):
        sx, sy = f(tx + 0.5) + f(offx), f(ty + 0.5) + f(offy)
        acc, total = np.zeros(4), 0.0
        for i in range(n):
            acc += weights[i] * texel(sx + f(i) * f(stepx), sy + f(i) * f(stepy))
            total += weights[i]
            if i > 0:
                acc += weights[i] * texel(sx - f(i) * f(stepx), sy - f(i) * f(stepy))
                total += weights[i]
        out[ty, tx] = acc / total
)";

// Checks the directional blur in two steps: first how far the output grows for an angle and range,
// then the blurred values against a numpy transcription of the kernel. The kernel tests run the
// filter first and then read sample count, offset and step from its constants to feed the
// transcription. They therefore test the sampling for given constants, while the growth test
// covers the output size.
class BlurDirectionFilterTest : public TestSupport::FilterTest {};

TEST_F(BlurDirectionFilterTest, GrowsAlongTheDirectionOnBothSides)
{
    // Angle 0 blurs vertically, so range 10 adds 10 rows at each end: 100 becomes 120. At 45
    // degrees each side needs 7.07 pixels, rounded up to 8, which gives 116 on both axes. A fixed
    // size or range 0 leaves 100 × 100.
    struct Case {
        double angle;
        double range;
        bool fixedSize;
        std::uint32_t width;
        std::uint32_t height;
    };
    // At 90 degrees the cosine's float remainder still rounds up to a pixel.
    const Case cases[] = {
        {0, 10, false, 100, 120}, {90, 10, false, 120, 102}, {45, 10, false, 116, 116},
        {0, 10, true, 100, 100},  {30, 0, false, 100, 100},
    };
    auto filter = makeFilter<Effect::BlurDirectionFilter>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees, range " << c.range);
        set(filter->angle, c.angle);
        set(filter->range, c.range);
        filter->fixedSize.value = c.fixedSize;
        Render::RenderObject context;
        const Picture output = run(*filter, solid(100, 100, {0, 0, 0, 1}), &context);
        EXPECT_EQ(output.width, c.width);
        EXPECT_EQ(output.height, c.height);
        // The growth is equal on opposite sides, so the picture stays centred and the context
        // needs no correction.
        EXPECT_EQ(context.centerX, 0.0f);
        EXPECT_EQ(context.centerY, 0.0f);
    }
}

// At range 0 this filter must return a new buffer with the same content, not the input itself.
TEST_F(BlurDirectionFilterTest, RangeZeroReturnsACopy)
{
    auto filter = makeFilter<Effect::BlurDirectionFilter>();
    set(filter->range, 0);
    const Picture input = randomPicture(4, 3, 9);
    auto image = upload(input);
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context;
    auto output = filter->filterVideo(context, std::move(image));
    // A copy has to be made while its source is still alive, so the two addresses cannot coincide.
    EXPECT_NE(output.get(), original);
    // Nothing is blurred, so the values must match exactly.
    EXPECT_EQ(readBack(*output).rgba, input.rgba);
}

TEST_F(BlurDirectionFilterTest, FiveSamplesWeighOneDownToThirtySixHundredths)
{
    // A single opaque texel blurred vertically over 5 (n = 5, step 1): each
    // output row takes the weights of the samples that land on the texel.
    auto filter = makeFilter<Effect::BlurDirectionFilter>();
    set(filter->angle, 0);
    set(filter->range, 5);
    const Picture input = solid(1, 1, {1, 1, 1, 1});
    const Picture output = run(*filter, input);
    ASSERT_EQ(output.height, 11u);
    // Read after the run, because the constants belong to the draw that has just been made.
    const auto& constants = filter->getCommonResource()->constants;
    EXPECT_EQ(constants.sampleNum, 5);
    // The snippet does not use the picture; it is passed only because the oracle call takes one.
    const std::vector<float> weights = oracle("out = [1 - i * i / 25 for i in range(5)]", input);
    EXPECT_THAT(weights,
                testing::Pointwise(testing::FloatNear(1e-6f), std::vector<float>{1, 0.96f, 0.84f, 0.64f, 0.36f}));
    // Both arms together weigh 2 × (1 + 0.96 + 0.84 + 0.64 + 0.36) − 1 = 6.6, as the pixel itself
    // counts once. Truncation toward zero matters at the top: row 0 starts at −4.5, its last
    // forward sample lands at −0.5, and that still becomes texel 0.
    const std::vector<float> expected = oracle(kDirectionOracle, input,
                                               {{"n", 5},
                                                {"oh", 11},
                                                {"ow", 1},
                                                {"offx", constants.offset[0]},
                                                {"offy", constants.offset[1]},
                                                {"stepx", constants.step[0]},
                                                {"stepy", constants.step[1]}});
    TestSupport::expectHalfNear(output.rgba, expected);
    // Row 9, the farthest the kernel reaches ((n − 1)/n of the range), sees
    // only the last sample of the backward arm; row 10 nothing.
    EXPECT_NEAR(output.at(0, 9, 3), 0.36f / 6.6f, TestSupport::halfStep(0.06f));
    // Row 10 starts at 5.5 and its last backward sample lands at 1.5, in texel 1 and outside the
    // picture, so the sum is exactly 0.
    EXPECT_EQ(output.at(0, 10, 3), 0.0f);
}

// The single white texel above shows the weights; random colours on a 9 × 7 picture also show
// mixed-up channels, rows or columns.
TEST_F(BlurDirectionFilterTest, KernelEqualsTheTranscriptionOnARandomPicture)
{
    const Picture input = randomPicture(9, 7, 17);
    auto filter = makeFilter<Effect::BlurDirectionFilter>();
    set(filter->angle, 0);
    set(filter->range, 6);
    const Picture output = run(*filter, input);
    const auto& constants = filter->getCommonResource()->constants;
    // Sample count and output size come from the run itself, so the transcription covers the same
    // texels as the filter.
    const std::vector<float> expected = oracle(kDirectionOracle, input,
                                               {{"n", constants.sampleNum},
                                                {"oh", output.height},
                                                {"ow", output.width},
                                                {"offx", constants.offset[0]},
                                                {"offy", constants.offset[1]},
                                                {"stepx", constants.step[0]},
                                                {"stepy", constants.step[1]}});
    // Many weighted colours are summed for each texel, so the tolerance is wider than for the
    // single texel above.
    TestSupport::expectHalfNear(output.rgba, expected, 2);
}

} // namespace
