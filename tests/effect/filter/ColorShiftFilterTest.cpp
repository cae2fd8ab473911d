// 色ずれ: the growth along the shift, the "A" and "B" types, and the whole
// pass against a numpy transcription with bilinear sampling.

#include "effect/filter/ColorShiftFilter.h"

#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using TestSupport::Picture;

// Bilinear sampling at normalised u as the sampler does it (texel centres
// at (i + 0.5) / size, a transparent border); the three channel samples,
// their mean alpha, mode 0 multiplying once more, and the mix with the
// unshifted texel.
const char* const kShiftOracle = R"(
h, w = image.shape[:2]
gx, gy, mode, alpha = int(gx), int(gy), int(mode), float(alpha)
shifts = {'r': (rx, ry), 'g': (gx_, gy_), 'b': (bx, by)}
def texel(x, y):
    return image[y, x] if 0 <= x < w and 0 <= y < h else np.zeros(4)
def sample(u, v):
    x, y = u * w - 0.5, v * h - 0.5
    x0, y0 = int(np.floor(x)), int(np.floor(y))
    fx, fy = x - x0, y - y0
    return ((1 - fx) * (1 - fy) * texel(x0, y0) + fx * (1 - fy) * texel(x0 + 1, y0)
            + (1 - fx) * fy * texel(x0, y0 + 1) + fx * fy * texel(x0 + 1, y0 + 1))
out = np.zeros((h + 2 * gy, w + 2 * gx, 4))
for ty in range(h + 2 * gy):
    for tx in range(w + 2 * gx):
        px, py = tx + 0.5 - gx, ty + 0.5 - gy
        u, v = px / w, py / h
        r = sample(u + shifts['r'][0], v + shifts['r'][1])
        g = sample(u + shifts['g'][0], v + shifts['g'][1])
        b = sample(u + shifts['b'][0], v + shifts['b'][1])
        a = (r[3] + g[3] + b[3]) / 3
        s = np.array([r[0], g[1], b[2], a])
        if mode == 0:
            s[:3] *= a
        c = texel(int(np.trunc(px)), int(np.trunc(py)))
        out[ty, tx] = c + (s - c) * alpha
)";

class ColorShiftFilterTest : public TestSupport::FilterTest {};

// The shift goes along x with the sine of the angle and along y with the cosine, and each side
// grows by that component rounded up. For 3 at 45° it is 2.12, so 3 per side: 12 + 6 = 18 and 8 +
// 6 = 14. At 180° the tiny remainder of a computed sine must not add a column.
TEST_F(ColorShiftFilterTest, GrowsAlongTheShiftOnly)
{
    struct Case {
        double shift;
        double angle;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {{5, 90, 22, 8}, {5, 0, 12, 18}, {5, 180, 12, 18}, {0, 30, 12, 8}, {3, 45, 18, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shift << " at " << c.angle);
        auto filter = makeFilter<Effect::ColorShiftFilter>();
        set(filter->shift, c.shift);
        set(filter->angle, c.angle);
        Render::RenderObject context;
        const Picture output = run(*filter, randomPicture(12, 8, 1), &context);
        EXPECT_EQ(output.width, c.width);
        EXPECT_EQ(output.height, c.height);
        // Opposite sides grow alike, so the picture stays in the middle and the centre needs no
        // correction.
        EXPECT_EQ(context.centerX, 0.0f);
        EXPECT_EQ(context.centerY, 0.0f);
    }
}

TEST_F(ColorShiftFilterTest, TypesAAndBAgreeWhereTheSamplesAreOpaque)
{
    // Opaque in the middle, transparent at the rim: a whole-pixel shift of 2
    // along x keeps the three samples opaque in the middle columns only.
    Picture input = randomPicture(12, 4, 6);
    // The rim's colours are halved along with its alpha, so no colour exceeds its alpha, as
    // premultiplied values require. Each value is read before it is overwritten and is halved at
    // most once.
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 12; ++x) {
            const bool opaque = x >= 2 && x < 10;
            for (int c = 0; c < 3; ++c)
                input.rgba[(y * 12 + x) * 4 + c] = opaque ? input.at(x, y, c) : input.at(x, y, c) * 0.5f;
            input.rgba[(y * 12 + x) * 4 + 3] = opaque ? 1.0f : 0.5f;
        }
    for (std::int32_t pair : {0, 1, 2}) {
        SCOPED_TRACE(pair);
        auto a = makeFilter<Effect::ColorShiftFilter>();
        auto b = makeFilter<Effect::ColorShiftFilter>();
        set(a->shift, 2);
        set(b->shift, 2);
        a->type.value = pair;
        // Types 0 to 2 are "A" and 3 to 5 the matching "B" with the same channel arrangement.
        b->type.value = pair + 3;
        const Picture outA = run(*a, input);
        const Picture outB = run(*b, input);
        ASSERT_EQ(outA.width, 16u);
        // At x = 6 the samples are columns 2, 4 and 6, at x = 9 they are 5, 7 and 9, all within
        // the opaque 2 to 9. At x = 10 the last sample falls on the rim.
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) {
                // Picture column x − 2; samples at picture columns x − 4, x − 2, x.
                const bool allOpaque = x >= 6 && x < 10;
                const float alpha = outB.at(x, y, 3);
                EXPECT_EQ(outA.at(x, y, 3), alpha);
                for (int c = 0; c < 3; ++c) {
                    if (allOpaque) {
                        EXPECT_EQ(outA.at(x, y, c), outB.at(x, y, c)) << x << ", " << y;
                    } else {
                        // "A" carries one more factor of the mean alpha than "B". Here that
                        // product is formed from output values that are already rounded, hence the
                        // tolerance; with alpha 1 the factor vanishes and equality is exact.
                        EXPECT_NEAR(outA.at(x, y, c), outB.at(x, y, c) * alpha, 2e-3f) << x << ", " << y;
                    }
                }
            }
    }
}

TEST_F(ColorShiftFilterTest, EqualsTheTranscriptionWithBilinearSamples)
{
    const Picture input = randomPicture(12, 8, 13);
    struct Case {
        double shift;
        double angle;
        double strength;
        std::int32_t type;
    };
    // Fractional shifts put samples between texels, and strengths 60 and 40 mix the unshifted
    // texel back in. Integer division of the type by 3 gives the mode: 0 for types 0 and 1, 1 for
    // 5 and 3.
    const Case cases[] = {{5, 90, 100, 0}, {2.5, 30, 100, 1}, {3.3, -120, 60, 5}, {1.7, 200, 40, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        auto filter = makeFilter<Effect::ColorShiftFilter>();
        set(filter->shift, c.shift);
        set(filter->angle, c.angle);
        set(filter->strength, c.strength);
        filter->type.value = c.type;
        const Picture output = run(*filter, input);
        const auto& k = filter->getCommonResource()->constants;
        // The filter's offset is minus the growth per side, so it is negated. In the transcription
        // gx and gy are that growth, while gx_ and gy_ are the shift of green; the channel shifts
        // are fractions of the picture's size.
        const std::vector<float> expected = oracle(kShiftOracle, input,
                                                   {{"gx", -k.offset[0]},
                                                    {"gy", -k.offset[1]},
                                                    {"mode", c.type / 3},
                                                    {"alpha", c.strength / 100},
                                                    {"rx", k.offsetR[0]},
                                                    {"ry", k.offsetR[1]},
                                                    {"gx_", k.offsetG[0]},
                                                    {"gy_", k.offsetG[1]},
                                                    {"bx", k.offsetB[0]},
                                                    {"by", k.offsetB[1]}});
        // The transcription sizes its result from the offset, so this ties that constant to the
        // real growth. The tolerance below is just above 1 / 256 ≈ 0.0039, one step of an 8-bit
        // weight.
        ASSERT_EQ(output.rgba.size(), expected.size());
        // The sampler weighs with 8-bit fractions.
        EXPECT_THAT(output.rgba, testing::Pointwise(testing::FloatNear(4e-3f), expected));
    }
}

TEST_F(ColorShiftFilterTest, AnUnknownTypeReturnsThePictureItself)
{
    auto filter = makeFilter<Effect::ColorShiftFilter>();
    // 6 is the first value past the "B" types. The pass must be skipped altogether, with neither
    // growth nor a copy.
    filter->type.value = 6;
    auto image = upload(randomPicture(3, 3, 2));
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context;
    EXPECT_EQ(filter->filterVideo(context, std::move(image)).get(), original);
}

} // namespace
