// 放射ブラー: the grown bounds, the sample count, the image-centre offset
// and the shader's samples towards the centre.

#include "effect/filter/BlurFilter.h"

#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using TestSupport::Picture;

class BlurFilterTest : public TestSupport::FilterTest {
protected:
    static Effect::BlurFilter& shared() { return *Effect::EffectService::getDefaultEffect<Effect::BlurFilter>(); }
};

TEST_F(BlurFilterTest, BoundsSampleCountAndCentreOffsetFollowTheCentre)
{
    struct Case {
        float x;
        float y;
        bool fixedSize;
        std::uint32_t width;
        std::uint32_t height;
        std::int32_t samples;
        float offsetX;
        float offsetY;
        float left;
        float top;
    };
    // 100 × 100, range 50 (k = 2). Centred: −50 … 150 on both axes; X 30:
    // −80 … 120 across, the picture kept in place by moving the offset 30.
    const Case cases[] = {
        {0, 0, false, 200, 200, 70, 0, 0, -50, -50},
        {30, 0, false, 200, 200, 94, 30, 0, -80, -50},
        {0, -20, false, 200, 200, 86, 0, -20, -50, -30},
        {30, 0, true, 100, 100, 94, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " fixed " << c.fixedSize);
        Media::ResourceBuffer source(100, 100);
        source.texture->clear(0, 0, 0, 1);
        float offsetX = 0;
        float offsetY = 0;
        auto output = shared().drawRadialBlur(source, offsetX, offsetY, 50, c.x, c.y, c.fixedSize);
        EXPECT_EQ(output->getWidth(), c.width);
        EXPECT_EQ(output->getHeight(), c.height);
        const auto& constants = shared().getCommonResource()->constants;
        EXPECT_EQ(constants.sampleNum, c.samples);
        EXPECT_EQ(constants.offset[0], c.left);
        EXPECT_EQ(constants.offset[1], c.top);
        EXPECT_FLOAT_EQ(offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(offsetY, c.offsetY);
    }
    // The filter moves the context's centre the same way.
    auto filter = makeFilter<Effect::BlurFilter>();
    set(filter->range, 50);
    set(filter->x, 30);
    Render::RenderObject context;
    const Picture output = run(*filter, solid(100, 100, {0, 0, 0, 1}), &context);
    EXPECT_EQ(output.width, 200u);
    EXPECT_FLOAT_EQ(context.centerX, 30);
    EXPECT_FLOAT_EQ(context.centerY, 0);
}

TEST_F(BlurFilterTest, ThePixelAtTheCentreIsTheSourceTexel)
{
    // The centre (5.5, 4.5) lies at the middle of texel (5, 4); with range
    // 40 (k = 5/3) the bounds start at trunc(5.5 − 5.5 k − 0.5) = −4 and
    // trunc(4.5 − 4.5 k − 0.5) = −3.
    const Picture input = randomPicture(10, 8, 11);
    Media::ResourceBuffer source(10, 8);
    source.texture->upload(input.rgba.data(), Platform::GpuPixelLayout::Float);
    float offsetX = 0;
    float offsetY = 0;
    const Picture output = readBack(*shared().drawRadialBlur(source, offsetX, offsetY, 40, 0.5f, 0.5f, false));
    const auto& constants = shared().getCommonResource()->constants;
    ASSERT_EQ(constants.offset[0], -4.0f);
    ASSERT_EQ(constants.offset[1], -3.0f);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(output.at(9, 7, c), input.at(5, 4, c), TestSupport::halfStep(input.at(5, 4, c)));
}

TEST_F(BlurFilterTest, SamplesRunFromThePixelTowardsTheCentre)
{
    // Every output texel is the mean of sampleNum truncated positions on
    // the way to the centre, transcribed in float32 as the shader does.
    const Picture input = randomPicture(12, 9, 21);
    auto filter = makeFilter<Effect::BlurFilter>();
    set(filter->range, 25);
    set(filter->x, 2);
    set(filter->y, -1);
    Render::RenderObject context;
    const Picture output = run(*filter, input, &context);
    const auto& constants = filter->getCommonResource()->constants;
    const std::vector<float> expected = oracle(R"(
f = np.float32
hh, ww = int(oh), int(ow)
out = np.zeros((hh, ww, 4))
for ty in range(hh):
    for tx in range(ww):
        sx, sy = f(tx + 0.5) + f(offx), f(ty + 0.5) + f(offy)
        vx, vy = f(cx) - sx, f(cy) - sy
        acc = np.zeros(4)
        for i in range(int(n)):
            t = f(i) * f(step)
            px, py = int(np.trunc(sx + vx * t)), int(np.trunc(sy + vy * t))
            if 0 <= px < image.shape[1] and 0 <= py < image.shape[0]:
                acc += image[py, px]
        out[ty, tx] = acc / n
)",
                                               input,
                                               {{"oh", output.height},
                                                {"ow", output.width},
                                                {"offx", constants.offset[0]},
                                                {"offy", constants.offset[1]},
                                                {"cx", constants.center[0]},
                                                {"cy", constants.center[1]},
                                                {"n", constants.sampleNum},
                                                {"step", constants.sampleStep}});
    // A position that lands on a texel edge may round either way in the
    // shader's own arithmetic: allow a few texels to differ.
    ASSERT_EQ(expected.size(), output.rgba.size());
    int differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::fabs(output.rgba[i] - expected[i]) > 2 * TestSupport::halfStep(expected[i]))
            ++differing;
    EXPECT_LE(differing, static_cast<int>(expected.size() / 50)) << "of " << expected.size();
}

TEST_F(BlurFilterTest, RangeZeroReturnsACopy)
{
    auto filter = makeFilter<Effect::BlurFilter>();
    set(filter->range, 0);
    const Picture input = randomPicture(5, 4, 2);
    auto image = upload(input);
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context;
    auto output = filter->filterVideo(context, std::move(image));
    EXPECT_NE(output.get(), original);
    EXPECT_EQ(readBack(*output).rgba, input.rgba);
}

} // namespace
