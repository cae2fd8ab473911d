// マスク: when the mask has no area or no source, the size the mask is drawn
// at, and the coverage against numpy's bilinear sampling of the mask.

#include "effect/filter/MaskFilter.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"

#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using TestSupport::Picture;

class MaskFilterTest : public TestSupport::FigureFilterTest {
protected:
    // Picks every fourth float starting at index 3, so entry i belongs to pixel i and the caller
    // can recover column and row from i.
    static std::vector<float> alphaOf(const Picture& picture)
    {
        std::vector<float> alpha;
        for (std::size_t i = 3; i < picture.rgba.size(); i += 4)
            alpha.push_back(picture.rgba[i]);
        return alpha;
    }

};

// Covers the cases that end without sampling a mask: an empty mask covers nothing, so it clears
// the picture, or keeps it when inverted, while a missing source leaves the picture alone either
// way.
TEST_F(MaskFilterTest, MasksWithoutAreaOrSourceRemoveAllOrNothing)
{
    auto mask = makeFilter<Effect::MaskFilter>();
    // The mask item refers to the filter's own member by address, so it must point into this very
    // object.
    EXPECT_EQ(mask->mask.fitSceneLength, &mask->fitSceneLength);
    const Picture input = solid(8, 8, {0.5f, 0.5f, 0.5f, 1});
    struct Case {
        const char* what;
        double size, aspect;
        bool invert, fit, noSource;
        bool whole; // else nothing stays
    };
    // Aspect 100 shrinks the width to 0 and −100 the height, so both give a mask without area
    // although the size is 100.
    const Case cases[] = {
        {"size 0", 0, 0, false, false, false, false},
        {"size 0 inverted", 0, 0, true, false, false, true},
        {"aspect 100", 100, 100, false, false, false, false},
        {"aspect -100 inverted", 100, -100, true, false, false, true},
        {"no source", 100, 0, false, false, true, true},
        {"no source inverted", 100, 0, true, false, true, true},
    };
    // One filter serves every row, so each parameter is set again each time; a skipped one would
    // carry over from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(mask->size, c.size);
        set(mask->aspect, c.aspect);
        mask->invert.value = c.invert;
        mask->fitPicture.value = c.fit;
        // −1 selects no source. The other rows need a valid index, or they would test the missing
        // source instead of the missing area.
        mask->mask.index = c.noSource ? -1 : 1;
        Render::RenderObject context;
        auto image = upload(input);
        Media::ResourceBuffer* original = image.get();
        auto output = mask->filterVideo(context, std::move(image));
        // Even clearing happens in place, so the same buffer comes back in every row.
        EXPECT_EQ(output.get(), original);
        const Picture result = readBack(*output);
        // 0.5 and 1 are exact in half precision, which permits an exact comparison.
        EXPECT_EQ(result.rgba, c.whole ? input.rgba : std::vector<float>(input.rgba.size(), 0.0f));
    }
}

TEST_F(MaskFilterTest, MaskSizeFollowsAspectFitAndBlur)
{
    auto mask = makeFilter<Effect::MaskFilter>();
    const auto& constants = mask->getCommonResource()->constants;
    const Picture input = solid(40, 30, {1, 1, 1, 1});
    struct Case {
        double aspect, blur;
        bool fit;
        float sx, sy;
    };
    // A positive aspect narrows the width, 100 × (1 − 0.5) = 50, and a negative one the height,
    // 100 × (1 − 0.25) = 75. Fitting takes the picture's 40 × 30 and ignores size and aspect. A
    // blur of 10 widens the mask by 10 on each side, giving 120.
    for (const Case& c : {Case{0, 0, false, 100, 100}, Case{50, 0, false, 50, 100}, Case{-25, 0, false, 100, 75},
                          Case{50, 0, true, 40, 30}, Case{0, 10, false, 120, 120}}) {
        SCOPED_TRACE(testing::Message() << c.aspect << " " << c.blur << " " << c.fit);
        set(mask->size, 100);
        set(mask->aspect, c.aspect);
        set(mask->blur, c.blur);
        mask->fitPicture.value = c.fit;
        run(*mask, input);
        // The constants hold reciprocals, so they are turned back into a size; EXPECT_FLOAT_EQ
        // absorbs the rounding of the two divisions. They are valid only after the run above.
        EXPECT_FLOAT_EQ(1.0f / constants.inverseMaskSize[0], c.sx);
        EXPECT_FLOAT_EQ(1.0f / constants.inverseMaskSize[1], c.sy);
    }
}

TEST_F(MaskFilterTest, TurnedCircleMatchesBilinearSamplingOfTheMask)
{
    auto mask = makeFilter<Effect::MaskFilter>();
    set(mask->size, 24);
    set(mask->angle, 30);
    set(mask->x, 3.5);
    set(mask->y, -2);
    set(mask->aspect, 20);
    Render::RenderObject context;
    // The unturned mask is read back and handed to the script, so the test judges placement and
    // sampling, not how the circle is drawn.
    const Picture figure = readBack(*mask->mask.getMaskBuffer(context, 24, 24));
    ASSERT_EQ(figure.width, 24u);
    // Opaque white makes the output alpha equal to the coverage. The script's 16 and 14 are half
    // of this size and must change with it.
    const Picture input = solid(32, 28, {1, 1, 1, 1});
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        mask->invert.value = inverted;
        const std::vector<float> alpha = alphaOf(run(*mask, input));
        // The constants transcribed, then the sampler: texel centres at
        // half steps, linear between them, zero beyond the mask.
        const std::vector<float> expected = oracle(R"(
import math
f = np.float32
mask = image
mh, mw = mask.shape[0], mask.shape[1]
rot = f(math.radians(30))
s, c = np.sin(rot), np.cos(rot)
sx, sy = f(24) * f(1 - 0.2), f(24)
out = np.zeros((28, 32))
def texel(x, y):
    return mask[y, x] if 0 <= x < mw and 0 <= y < mh else np.zeros(4)
for py in range(28):
    for px in range(32):
        p = (px + 0.5 - 16 - 3.5, py + 0.5 - 14 + 2)
        q = (c * p[0] + s * p[1], -s * p[0] + c * p[1])
        tx, ty = (q[0] / sx + 0.5) * mw - 0.5, (q[1] / sy + 0.5) * mh - 0.5
        x0, y0 = int(math.floor(tx)), int(math.floor(ty))
        fx, fy = tx - x0, ty - y0
        v = (texel(x0, y0) * (1 - fx) * (1 - fy) + texel(x0 + 1, y0) * fx * (1 - fy) +
             texel(x0, y0 + 1) * (1 - fx) * fy + texel(x0 + 1, y0 + 1) * fx * fy)
        cover = 0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2]
        out[py, px] = 1 - cover if inverted else cover
)",
                                                   figure, {{"inverted", inverted ? 1 : 0}});
        // The script returns one value per pixel, 28 × 32 = 896, and the loop indexes expected by
        // alpha's positions.
        ASSERT_EQ(expected.size(), alpha.size());
        // The tolerance is wider than float rounding needs because a hardware sampler may hold its
        // blend fraction in steps as coarse as 1/256.
        for (std::size_t i = 0; i < alpha.size(); ++i)
            EXPECT_NEAR(alpha[i], expected[i], 1e-2f) << i % 32 << "," << i / 32;
    }
}

} // namespace
