// The basic transform filters: the four that change only the output view,
// 領域拡張's margins and 反転's three passes against numpy transcriptions.

#include "effect/filter/BasicAlpha.h"
#include "effect/filter/BasicAngle.h"
#include "effect/filter/BasicExpand.h"
#include "effect/filter/BasicInvert.h"
#include "effect/filter/BasicMove.h"
#include "effect/filter/BasicScale.h"
#include "platform/GpuDevice.h"

#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using TestSupport::Picture;

// Runs six basic filters on small uploaded pictures and checks what comes back. The filters that
// only change the view are checked through the address of the returned buffer and the fields of
// the render context. The margin and inversion filters are read back and compared with numpy
// snippets run by the oracle, or with values worked out by hand. Address checks take the raw
// pointer before the image is moved into filterVideo. A filter object is often reused for several
// cases, so each case must set again every item it depends on.
class BasicFiltersTest : public TestSupport::FilterTest {};

// Flattens the view in the order that the expected lists below use. Shine comes last, as the
// fourteenth value; a new field needs a matching entry in every expected list.
std::vector<float> viewFields(const Effect::OutputView& view)
{
    return {view.positionX, view.positionY, view.positionZ, view.rotationX, view.rotationY, view.rotationZ, view.scaleX,
            view.scaleY,    view.scaleZ,    view.centerX,   view.centerY,   view.centerZ,   view.alpha,     view.shine};
}

TEST_F(BasicFiltersTest, ViewFiltersHandTheImageOnAndChangeOnlyTheirFields)
{
    auto move = makeFilter<Effect::BasicMove>();
    set(move->x, 12.5);
    set(move->y, -40);
    set(move->z, 300);
    // The y and z scales are left at their defaults, so only the 50 % zoom acts on them: x becomes
    // 2 × 0.5 × 2 = 2, y and z 2 × 0.5 = 1.
    auto scale = makeFilter<Effect::BasicScale>();
    set(scale->zoom, 50);
    set(scale->x, 200);
    auto alpha = makeFilter<Effect::BasicAlpha>();
    set(alpha->transparency, 100);
    // Transparency multiplies the alpha already there instead of replacing it: 0.8 × (1 − 0.25) =
    // 0.6, and 100 gives 0 whatever the start.
    auto halfAlpha = makeFilter<Effect::BasicAlpha>();
    set(halfAlpha->transparency, 25);
    // Angles are added and not wrapped into one turn: 6 + 370 stays 376. Likewise 4 + 10 = 14 and
    // 5 − 20 = −15.
    auto angle = makeFilter<Effect::BasicAngle>();
    set(angle->x, 10);
    set(angle->y, -20);
    set(angle->z, 370);

    // The filter pointer does not own its object; the smart pointers above must outlive the table.
    struct Case {
        Effect::EffectBase* filter;
        // The view fields after the filter, from a view at (1, 2, 3) turned
        // (4, 5, 6), scaled (2, 2, 2), centred (7, 8, 9), alpha 0.8.
        std::vector<float> expected;
    };
    const Case cases[] = {
        {move.get(), {13.5f, -38, 303, 4, 5, 6, 2, 2, 2, 7, 8, 9, 0.8f, 0.7f}},
        {scale.get(), {1, 2, 3, 4, 5, 6, 2, 1, 1, 7, 8, 9, 0.8f, 0.7f}},
        {alpha.get(), {1, 2, 3, 4, 5, 6, 2, 2, 2, 7, 8, 9, 0, 0.7f}},
        {halfAlpha.get(), {1, 2, 3, 4, 5, 6, 2, 2, 2, 7, 8, 9, 0.6f, 0.7f}},
        {angle.get(), {1, 2, 3, 14, -15, 376, 2, 2, 2, 7, 8, 9, 0.8f, 0.7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.filter->name)));
        // A new context for each case, because the filters build on the values they find and one
        // case would otherwise leak into the next.
        Render::RenderObject context;
        // Thirteen values for fourteen view fields: shine is not set, so the 0.7 in the expected
        // lists is the context's own default.
        const float start[] = {1, 2, 3, 4, 5, 6, 2, 2, 2, 7, 8, 9, 0.8f};
        // Paired with start by index, so both arrays must keep the same order and length.
        float* const fields[] = {&context.positionX, &context.positionY, &context.positionZ, &context.rotationX,
                                 &context.rotationY, &context.rotationZ, &context.scaleX,    &context.scaleY,
                                 &context.scaleZ,    &context.centerX,   &context.centerY,   &context.centerZ,
                                 &context.alpha};
        for (std::size_t i = 0; i < std::size(start); ++i)
            *fields[i] = start[i];
        auto image = upload(solid(2, 2, {0.5f, 0.5f, 0.5f, 1}));
        // Remembered before the move, which leaves image empty. Equal addresses prove that the
        // filter passed the buffer on rather than drawing a new one.
        Media::ResourceBuffer* original = image.get();
        EXPECT_EQ(c.filter->filterVideo(context, std::move(image)).get(), original);
        const std::vector<float> after = viewFields(context);
        // Stops here on a size mismatch, since the loop below indexes both lists with one counter.
        ASSERT_EQ(after.size(), c.expected.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_FLOAT_EQ(after[i], c.expected[i]) << "field " << i;
        // A kept finished image would skip the filter: these never describe.
        std::wstring key;
        EXPECT_FALSE(c.filter->describeVideo(context, key));
    }
    // The unit case of the scale: 50 % overall, 200 % in x.
    Render::RenderObject context;
    // On a context with untouched defaults the factors show directly: 1 × 0.5 × 2 = 1 in x and 0.5
    // in y and z.
    scale->filterVideo(context, upload(solid(1, 1, {0, 0, 0, 1})));
    EXPECT_THAT((std::vector<float>{context.scaleX, context.scaleY, context.scaleZ}),
                testing::ElementsAre(1.0f, 0.5f, 0.5f));
}

TEST_F(BasicFiltersTest, ExpandAddsTransparentOrEdgeRepeatingMarginsAndKeepsTheCentreOffset)
{
    auto expand = makeFilter<Effect::BasicExpand>();
    // Width and height differ, so margins applied to the wrong axis would change the result.
    const Picture input = randomPicture(5, 3, 91);
    // Margins that all round to 0 hand the very image on.
    for (auto* item : {&expand->top, &expand->bottom, &expand->left, &expand->right})
        set(*item, 0.4);
    {
        Render::RenderObject context;
        auto image = upload(input);
        Media::ResourceBuffer* original = image.get();
        EXPECT_EQ(expand->filterVideo(context, std::move(image)).get(), original);
    }
    struct Case {
        double top, bottom, left, right;
        bool fill;
    };
    // With margins 1, 2, 3, 4 the 5 × 3 input becomes 12 × 6, once transparent and once with
    // repeated edges. The fractional case rounds 2.5 to 3 and 1.5 to 2, which gives 7 × 6.
    const Case cases[] = {
        {0, 0, 10, 0, false}, {1, 2, 3, 4, false}, {1, 2, 3, 4, true}, {2.5, 0, 0, 1.5, true}, {0, 3, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " " << c.bottom << " " << c.left << " " << c.right << " fill "
                                        << c.fill);
        set(expand->top, c.top);
        set(expand->bottom, c.bottom);
        set(expand->left, c.left);
        set(expand->right, c.right);
        expand->fill.value = c.fill;
        Render::RenderObject context;
        // Non-zero start values, so that both a reset to 0 and a shift by half the margins would
        // be noticed.
        context.centerX = 3;
        context.centerY = -2;
        const Picture output = run(*expand, input, &context);
        // np.round takes halves to even: 2.5 must become 3 here.
        const std::vector<float> expected = oracle(
            "import math\nr = lambda v: int(math.floor(v + 0.5))\n"
            "out = np.pad(image, ((r(t), r(b)), (r(l), r(rr)), (0, 0)), mode='edge' if fill else 'constant')",
            input, {{"t", c.top}, {"b", c.bottom}, {"l", c.left}, {"rr", c.right}, {"fill", c.fill ? 1 : 0}});
        // Exact comparison is possible because margins only copy texels or write zeros; no colour
        // is calculated.
        EXPECT_EQ(output.rgba, expected);
        EXPECT_EQ(output.width * output.height * 4, expected.size());
        // Unequal margins are not made up for.
        EXPECT_EQ(context.centerX, 3.0f);
        EXPECT_EQ(context.centerY, -2.0f);
    }
    // 左 10 alone: 10 pixels wider, the picture 10 pixels right.
    set(expand->top, 0);
    set(expand->bottom, 0);
    set(expand->right, 0);
    set(expand->left, 10);
    expand->fill.value = false;
    const Picture wider = run(*expand, input);
    EXPECT_EQ(wider.width, 15u);
    EXPECT_EQ(wider.height, 3u);
    // Input column 0 must land in column 10, directly after the new margin; column 9 is the
    // margin's last and has alpha 0.
    EXPECT_EQ(wider.at(10, 1, 2), input.at(0, 1, 2));
    EXPECT_EQ(wider.at(9, 1, 3), 0.0f);
}

// 反転's colour and alpha passes, transcribed; the mirror pass as a flip.
const char* const kInvertOracle = R"(
f = np.float32
img = image.astype(f)
if flipx:
    img = img[:, ::-1]
if flipy:
    img = img[::-1, :]
if luminance or hue:
    offset, step, invert = f(1 if luminance else 0), f(-1 if luminance else 1), f(-1 if hue else 1)
    a = img[..., 3]
    safe = np.where(a < 0.001, f(1), a)
    r, g, b = (img[..., i] / safe for i in range(3))
    y = f(0.299) * r + f(0.587) * g + f(0.114) * b
    u = f(-0.169) * r - f(0.331) * g + f(0.5) * b
    v = f(0.5) * r - f(0.419) * g - f(0.081) * b
    y, u, v = step * y + offset, invert * u, invert * v
    rgb = np.stack([y + f(1.402) * v, y - f(0.344) * u - f(0.714) * v, y + f(1.772) * u], -1) * a[..., None]
    img = np.where((a < 0.001)[..., None], img, np.concatenate([rgb, a[..., None]], -1))
if alpha:
    a = img[..., 3]
    inverted = f(1) - a
    safe = np.where(a < 0.001, f(1), a)
    rgb = img[..., :3] / safe[..., None] * inverted[..., None]
    img = np.where((a < 0.001)[..., None], f(1), np.concatenate([rgb, inverted[..., None]], -1))
out = img
)";

// Mask 0 is tested apart, by address, since with nothing checked the filter returns its input. The
// other 31 masks go through the oracle.
TEST_F(BasicFiltersTest, InvertMatchesTheTranscriptionForEveryCombination)
{
    auto invert = makeFilter<Effect::BasicInvert>();
    // Random colours, with a fully transparent and an opaque pixel.
    Picture input = randomPicture(7, 5, 92);
    // Pixel 0 becomes all zeros and pixel 1 becomes (0.25, 0.5, 0.75, 1). The first takes the
    // oracle's branch for alpha below 0.001, where dividing by alpha is avoided.
    for (int c = 0; c < 4; ++c) {
        input.rgba[c] = 0.0f;
        input.rgba[4 + c] = c == 3 ? 1.0f : 0.25f * static_cast<float>(c + 1);
    }
    {
        Render::RenderObject context;
        auto image = upload(input);
        Media::ResourceBuffer* original = image.get();
        EXPECT_EQ(invert->filterVideo(context, std::move(image)).get(), original);
    }
    for (int mask = 1; mask < 32; ++mask) {
        SCOPED_TRACE(mask);
        // Each check has its own bit, and the oracle below must receive the same bits under the
        // matching names. Mask 6, for example, is a horizontal flip with inverted luminance.
        invert->flipVertical.value = mask & 1;
        invert->flipHorizontal.value = mask & 2;
        invert->invertLuminance.value = mask & 4;
        invert->invertHue.value = mask & 8;
        invert->invertAlpha.value = mask & 16;
        const Picture output = run(*invert, input);
        const std::vector<float> expected = oracle(kInvertOracle, input,
                                                   {{"flipy", mask & 1},
                                                    {"flipx", (mask >> 1) & 1},
                                                    {"luminance", (mask >> 2) & 1},
                                                    {"hue", (mask >> 3) & 1},
                                                    {"alpha", (mask >> 4) & 1}});
        // Unlike the margins, the colour and alpha passes divide by alpha and multiply again, so
        // the comparison needs a tolerance.
        TestSupport::expectHalfNear(output.rgba, expected, 3);
    }
}

// Counts passes instead of looking at pixels: checks of the same kind must share a pass, and a
// kind with nothing checked must not cost one.
TEST_F(BasicFiltersTest, InvertRunsOneMirrorPassOneColourPassAndOneAlphaPass)
{
    auto invert = makeFilter<Effect::BasicInvert>();
    struct Case {
        int checks; // 上下, 左右, 輝度, 色相, 透明度 from bit 0
        std::uint64_t passes;
    };
    // 3 is both flips in one pass, 12 is luminance and hue in one, 28 adds alpha for a second, 31
    // needs all three, and 16 is alpha alone.
    for (const Case c : {Case{3, 1}, Case{12, 1}, Case{28, 2}, Case{31, 3}, Case{16, 1}}) {
        SCOPED_TRACE(c.checks);
        invert->flipVertical.value = c.checks & 1;
        invert->flipHorizontal.value = c.checks & 2;
        invert->invertLuminance.value = c.checks & 4;
        invert->invertHue.value = c.checks & 8;
        invert->invertAlpha.value = c.checks & 16;
        auto image = upload(solid(4, 4, {0.25f, 0.5f, 0.125f, 0.5f}));
        Render::RenderObject context;
        // The counters are static, so they are cleared after the upload and right before the call;
        // only the filter's own work is counted.
        Platform::GpuDevice::resetCounters();
        auto output = invert->filterVideo(context, std::move(image));
        EXPECT_EQ(Platform::GpuDevice::getCounters().passes, c.passes);
    }
}

TEST_F(BasicFiltersTest, InvertKnownColours)
{
    auto invert = makeFilter<Effect::BasicInvert>();
    // Captures the filter by reference, so each call uses the checks as they stand at that moment.
    const auto one = [&](std::vector<float> rgba) { return run(*invert, solid(1, 1, std::move(rgba))).rgba; };
    invert->invertHue.value = true;
    // Here y = 0.32475, u = −0.04225 and v = 0.125. With u and v negated, red is 0.32475 − 1.402 ×
    // 0.125 = 0.1495 and blue 0.32475 + 1.772 × 0.04225 = 0.3996.
    EXPECT_THAT(one({0.5f, 0.25f, 0.25f, 1}),
                testing::ElementsAre(testing::FloatNear(0.1495f, 1e-3f), testing::FloatNear(0.3995f, 1e-3f),
                                     testing::FloatNear(0.3996f, 1e-3f), 1.0f));
    // Grey has u = v = 0, so negating them changes nothing.
    EXPECT_THAT(one({0.5f, 0.5f, 0.5f, 1}),
                testing::ElementsAre(testing::FloatNear(0.5f, 1e-3f), testing::FloatNear(0.5f, 1e-3f),
                                     testing::FloatNear(0.5f, 1e-3f), 1.0f));
    // Hue goes off before luminance goes on, so that each inversion is seen alone.
    invert->invertHue.value = false;
    invert->invertLuminance.value = true;
    // Luminance 0 becomes 1 with no chroma; alpha is 1 already, so one matcher serves all four
    // channels.
    EXPECT_THAT(one({0, 0, 0, 1}), testing::Each(testing::FloatNear(1.0f, 1e-3f)));
    // 0.5 is the fixed point of 1 − y.
    EXPECT_THAT(one({0.5f, 0.5f, 0.5f, 1}),
                testing::ElementsAre(testing::FloatNear(0.5f, 1e-3f), testing::FloatNear(0.5f, 1e-3f),
                                     testing::FloatNear(0.5f, 1e-3f), 1.0f));
    invert->invertLuminance.value = false;
    invert->invertAlpha.value = true;
    // Straight colour (0.8, 0.4, 0.2) kept at the new alpha 0.75.
    EXPECT_THAT(one({0.2f, 0.1f, 0.05f, 0.25f}),
                testing::ElementsAre(testing::FloatNear(0.6f, 1e-3f), testing::FloatNear(0.3f, 1e-3f),
                                     testing::FloatNear(0.15f, 1e-3f), 0.75f));
    // Alpha 0.0005 is under the 0.001 limit, so the pixel counts as empty and turns opaque white
    // rather than being divided by its alpha.
    EXPECT_THAT(one({0, 0, 0, 0.0005f}), testing::Each(1.0f));
    // An opaque pixel gets alpha 0, and its premultiplied colour falls to 0 with it.
    EXPECT_THAT(one({0.3f, 0.2f, 0.1f, 1}), testing::Each(0.0f));
}

} // namespace
