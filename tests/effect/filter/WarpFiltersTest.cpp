// ラスター, 波紋 and 極座標変換 on the headless device: sizes, constants and
// pass-through cases, and each pass against a numpy transcription (the
// random raster reading the read-back smoothed noise image; the ripple and
// polar passes with bilinear samples and the samplers' edge rules).

#include "effect/filter/PolarFilter.h"
#include "effect/filter/RasterFilter.h"
#include "effect/filter/RippleFilter.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"

#include "support/FilterTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

using TestSupport::Picture;

// `image` is the picture; `noise` (256 × 256) is read from the file named by
// noisePath when random is 1. Columns are rows of the transposed picture.
const char* const kRasterOracle = R"(
f = np.float32
L, vertical, rnd = int(length), int(vertical), int(rnd)
src = image.transpose(1, 0, 2) if vertical else image
H, W = src.shape[0], src.shape[1]
cyc, P2, DR = f(cycle), f(p2), f(dr)
if rnd:
    noise = np.fromfile(noisePath, dtype='<f4').reshape(256, 256)
def A(col, row):
    if col < 0 or row < 0:
        return 0.0
    return float(noise[row % 256, col % 256])
def wave(r):
    r = f(r)
    if not rnd:
        return float(np.sin(np.float64((r + cyc) * P2)))
    total = 0.0
    terms = [(r + cyc, 1, 16, 1, 'row1'), (r + cyc, 2, 8, 2, 'row2'), (r + cyc, 4, 4, 3, 'row3'),
             (r + f(0.5) * cyc, 1, 8, 7, 'col7'), (r + f(0.5) * cyc, 2, 4, 8, 'col8'), (r + f(0.5) * cyc, 4, 2, 9, 'col9'),
             (r + f(0.25) * cyc, 1, 4, 13, 'diag'), (r + f(0.25) * cyc, 2, 2, 14, 'diag'), (r + f(0.25) * cyc, 4, 1, 15, 'diag')]
    for p, n, g, e, where in terms:
        np_ = f(n) * p
        i = int(np.trunc(np_ * DR)) + e
        a = {'row1': lambda: A(i, 1), 'row2': lambda: A(i, 2), 'row3': lambda: A(i, 3),
             'col7': lambda: A(7, i), 'col8': lambda: A(8, i), 'col9': lambda: A(9, i),
             'diag': lambda: A(i, i)}[where]()
        total += g / 49.0 * a * float(np.sin(np.float64(np_ * P2)))
    return total
out = np.zeros((H, W + 2 * L, 4))
for y in range(H):
    sm, sp = wave(y - 1), wave(y + 1)
    k0 = int(np.trunc(min(sm, sp) * L + 0.5))
    k1 = int(np.trunc(max(sm, sp) * L + 0.5))
    for x in range(W + 2 * L):
        acc = np.zeros(4)
        for k in range(k0, k1 + 1):
            sx = x - L + k
            if 0 <= sx < W:
                acc += src[y, sx]
        out[y, x] = acc / (k1 - k0 + 1)
if vertical:
    out = out.transpose(1, 0, 2)
)";

// Bilinear sampling with a transparent border; the ripple's rings.
const char* const kRippleOracle = R"(
f = np.float32
H, W = image.shape[0], image.shape[1]
def texel(ix, iy):
    if 0 <= ix < W and 0 <= iy < H:
        return image[iy, ix]
    return np.zeros(4)
def sample(X, Y):
    X, Y = X - 0.5, Y - 0.5
    ix, iy = int(np.floor(X)), int(np.floor(Y))
    wx, wy = X - ix, Y - iy
    return (texel(ix, iy) * (1 - wx) + texel(ix + 1, iy) * wx) * (1 - wy) + \
           (texel(ix, iy + 1) * (1 - wx) + texel(ix + 1, iy + 1) * wx) * wy
out = np.zeros((H, W, 4))
for y in range(H):
    for x in range(W):
        px, py = x + 0.5, y + 0.5
        dx, dy = px - cx, py - cy
        r = np.hypot(dx, dy)
        out[y, x] = image[y, x]
        if r == 0:
            continue
        v = (offset - r) * mx
        k = int(np.trunc(v)) - (1 if v < 0 else 0)
        if num > 0 and (k < 0 or k >= num):
            continue
        if interval > 0 and abs(k) % interval != 0:
            continue
        a = (np.cos(2 * np.pi * (v - k)) - 1) * my
        fr = a / r
        if amp > 0:
            if k < amp:
                fr = fr * k / amp
        elif amp < 0:
            fr = -fr * (1 - k / -amp) if k < -amp else 0.0
        out[y, x] = sample(px + dx * fr, py + dy * fr)
)";

// The polar pass where it takes one sample (elsewhere -1): U wrapped with
// the sign of U plus w, mirrored across, transparent beyond the rows.
const char* const kPolarOracle = R"(
H, W = image.shape[0], image.shape[1]
side = int(side)
def texel(ix, iy):
    if iy < 0 or iy >= H:
        return np.zeros(4)
    m = ix % (2 * W)
    if m >= W:
        m = 2 * W - 1 - m
    return image[iy, m]
def sample(X, Y):
    X, Y = X - 0.5, Y - 0.5
    ix, iy = int(np.floor(X)), int(np.floor(Y))
    wx, wy = X - ix, Y - iy
    return (texel(ix, iy) * (1 - wx) + texel(ix + 1, iy) * wx) * (1 - wy) + \
           (texel(ix, iy + 1) * (1 - wx) + texel(ix + 1, iy + 1) * wx) * wy
out = np.full((side, side, 4), -1.0)
for y in range(side):
    for x in range(side):
        dx, dy = x + 0.5 - R, y + 0.5 - R
        rho = np.hypot(dx, dy)
        theta = np.arctan2(dy, dx)
        U = kx * (pix + pia * (R - rho) - theta)
        V = ky * rho - off
        U = U - W * np.trunc(U / W)
        if U < 0:
            U += W
        F = np.sqrt(2) * kx / max(rho, 1) + pio
        if F < 1.04:
            out[y, x] = sample(U, V)
)";

// Checks three distortion filters in two ways. Some tests write the expected constants out by hand
// and so cover the step from a filter's items to its constants. The comparison tests run a filter,
// read the constants that run left behind and hand those same numbers to the script, so they cover
// the drawing pass for given constants. The order matters: the constants belong to the latest run
// and have to be read after it, before the filter runs with other items.
class WarpFiltersTest : public TestSupport::FilterTest {
protected:
    // Time is counted in frames here, so it takes the same number as the frame. The cast drops a
    // fraction, which loses nothing for the whole frame numbers the tests pass.
    static Render::RenderObject contextAt(double frame)
    {
        Render::RenderObject context;
        context.frame = static_cast<std::int32_t>(frame);
        context.time = frame;
        return context;
    }

    // The smoothed noise image in a file the oracle reads.
    static std::string noiseFile(TestSupport::TempFolder& folder)
    {
        // The script reshapes the file to 256 × 256 float32 values, so the texture has to read
        // back as one float a texel: 65 536 values, 262 144 bytes. Any other amount makes the
        // reshape fail.
        const std::vector<float> values = Resource::ResourceService::Get().noiseTexture.get()->texture->readFloat();
        std::string bytes(values.size() * sizeof(float), '\0');
        std::memcpy(bytes.data(), values.data(), bytes.size());
        // The result is only a path, so the folder belongs to the caller and has to outlive the
        // script runs that open the file.
        return folder.write("noise.f32", bytes).string();
    }

    // The sizes are asserted first because the loop indexes both vectors by the length of the
    // first. A failed ASSERT leaves this helper but not the calling test, which goes on to its
    // next step.
    static void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float absolute)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            ASSERT_NEAR(actual[i], expected[i], absolute + 2 * TestSupport::halfStep(expected[i])) << "at " << i;
    }
};

// A width of 0.4 has to hand back the very buffer that went in. A width of 10 widens the picture
// by 10 on both sides, 100 + 2 × 10 = 120, along x for rows and along y for columns.
TEST_F(WarpFiltersTest, RasterSizesAndTheCentredPhase)
{
    auto raster = makeFilter<Effect::RasterFilter>();
    set(raster->width, 0.4);
    auto image = upload(solid(10, 10, {1, 1, 1, 1}));
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context = contextAt(0);
    // Ownership moves into the filter, so the raw address taken before is what identifies the
    // buffer. The returned owner dies at the end of this statement, and the address is only
    // compared.
    EXPECT_EQ(raster->filterVideo(context, std::move(image)).get(), original);

    set(raster->width, 10);
    set(raster->height, 30);
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical);
        raster->vertical.value = vertical;
        const Picture output = run(*raster, solid(100, 100, {1, 1, 1, 1}));
        EXPECT_EQ(output.width, vertical ? 100u : 120u);
        EXPECT_EQ(output.height, vertical ? 120u : 100u);
        const auto& c = raster->getCommonResource()->constants;
        // ((100 ÷ 30) + 1) × 30 − 50, the division on whole numbers.
        EXPECT_EQ(c.cycle, 70.0f);
        EXPECT_EQ(c.length, 10.0f);
        EXPECT_EQ(c.PI2divideRange, 6.2831855f / 30.0f);
        EXPECT_EQ(c.divideRange, 1.0f / 30.0f);
        EXPECT_EQ(c.type, 0);
    }
}

TEST_F(WarpFiltersTest, RasterRowsAndColumnsEqualTheTranscription)
{
    // The picture is not square, so a mix-up of the axes shows in the sizes: rows give 22 × 12 and
    // columns 16 × 18 with a width of 3.
    const Picture input = randomPicture(16, 12, 4);
    auto raster = makeFilter<Effect::RasterFilter>();
    set(raster->width, 3);
    set(raster->height, 5);
    for (const bool vertical : {false, true})
        for (const double frame : {0.0, 15.0}) {
            SCOPED_TRACE(testing::Message() << (vertical ? "columns" : "rows") << " at frame " << frame);
            raster->vertical.value = vertical;
            Render::RenderObject context = contextAt(frame);
            const Picture output = run(*raster, input, &context);
            const auto& c = raster->getCommonResource()->constants;
            // For each row the script takes the wave one row above and one below, turns both into
            // whole shifts and averages all source texels between them. With length 3 and waves
            // 0.2 and 0.9 the shifts are trunc(1.1) = 1 and trunc(3.2) = 3, so three texels are
            // averaged. Texels outside the source count as zero but still count in the divisor.
            const std::vector<float> expected = oracle(kRasterOracle, input,
                                                       {{"length", c.length},
                                                        {"vertical", vertical ? 1 : 0},
                                                        {"rnd", 0},
                                                        {"cycle", c.cycle},
                                                        {"p2", c.PI2divideRange},
                                                        {"dr", c.divideRange}});
            expectNear(output.rgba, expected, 1e-3f);
        }
}

// The random wave is a sum of nine sines whose amplitudes are looked up in the noise image. Their
// weights add up to 49/49, and a negative index gives amplitude 0 instead of wrapping round, which
// is why phases far below zero get cases of their own.
TEST_F(WarpFiltersTest, RandomRasterEqualsTheTranscriptionAlsoWhenThePhaseFallsFarBelowZero)
{
    TestSupport::TempFolder folder;
    // The noise is read back from the texture the resource service holds, so the script needs no
    // second copy of the way the noise is made.
    const std::string noise = noiseFile(folder);
    const Picture input = randomPicture(16, 12, 6);
    auto raster = makeFilter<Effect::RasterFilter>();
    set(raster->width, 4);
    set(raster->height, 5);
    raster->random.value = true;
    struct Case {
        bool vertical;
        double cycle;
        double frame;
    };
    // 周期 −2 after 10 s: cycle ≈ −91, every index of the fastest terms is
    // negative (amplitude 0), the slower ones still reach the image.
    for (const Case& c :
         {Case{false, 1, 0}, Case{false, 1, 15}, Case{true, 1, 15}, Case{false, -2, 301}, Case{true, -2, 301}}) {
        SCOPED_TRACE(testing::Message() << c.vertical << ", 周期 " << c.cycle << ", frame " << c.frame);
        raster->vertical.value = c.vertical;
        set(raster->cycle, c.cycle);
        Render::RenderObject context = contextAt(c.frame);
        const Picture output = run(*raster, input, &context);
        const auto& k = raster->getCommonResource()->constants;
        EXPECT_EQ(k.type, 1);
        // Guards the premise of the negative cases: without a phase far below zero they would pass
        // without reaching the lookups at negative indices.
        if (c.cycle < 0) {
            EXPECT_LT(k.cycle, -80.0f);
        }
        // The assignment has to stand before the script text, which opens noisePath near its start
        // when rnd is 1.
        std::string script = std::string("noisePath = '") + noise + "'\n" + kRasterOracle;
        // An index is the scaled phase cut towards zero plus the term's own offset. For the first
        // term, a phase of 8 and a height of 5 give trunc(1.6) + 1 = 2, so its amplitude is column
        // 2 of noise row 1.
        const std::vector<float> expected = oracle(script, input,
                                                   {{"length", k.length},
                                                    {"vertical", c.vertical ? 1 : 0},
                                                    {"rnd", 1},
                                                    {"cycle", k.cycle},
                                                    {"p2", k.PI2divideRange},
                                                    {"dr", k.divideRange}});
        expectNear(output.rgba, expected, 1e-3f);
    }

    // Kept as it has always behaved: after 20 s at 周期 −2 (cycle ≈ −191)
    // every index is negative on all 12 rows, every amplitude 0, and the
    // picture just sits centred in the wider target.
    raster->vertical.value = false;
    // Relies on what the loop left in the filter: random on, width 4 and 周期 −2 from the last case.
    // A change to the order of the cases changes this check too.
    Render::RenderObject late = contextAt(600);
    const Picture flat = run(*raster, input, &late);
    ASSERT_EQ(flat.width, 24u);
    for (std::uint32_t y = 0; y < 12; ++y)
        for (std::uint32_t x = 0; x < 24; ++x)
            for (int channel = 0; channel < 4; ++channel) {
                // The target is 16 + 2 × 4 = 24 wide, so the picture fills columns 4 to 19. Exact
                // equality is possible because both shifts round to 0 and each texel is then the
                // average of a single sample.
                const float expected = x >= 4 && x < 20 ? input.at(x - 4, y, channel) : 0.0f;
                ASSERT_EQ(flat.at(x, y, channel), expected) << x << ", " << y;
            }
}

// The values follow by hand: the centre is 30 / 2 + 4 = 19 and 20 / 2 − 2.5 = 7.5, the first
// factor is one over twice the width, the second half the height, and the offset is 150 × 1.5 s =
// 225 at frame 45. Half the height is enough because the script multiplies it by cos − 1, which
// spans 2.
TEST_F(WarpFiltersTest, RippleConstantsFromItsItems)
{
    auto ripple = makeFilter<Effect::RippleFilter>();
    ripple->rippleCount.value = 3;
    set(ripple->width, 20);
    set(ripple->height, -8);
    set(ripple->speed, 150);
    set(ripple->centerX, 4);
    set(ripple->centerY, -2.5);
    Render::RenderObject context = contextAt(45);
    const Picture output = run(*ripple, solid(30, 20, {1, 1, 1, 1}), &context);
    EXPECT_EQ(output.width, 30u);
    EXPECT_EQ(output.height, 20u);
    const auto& c = ripple->getCommonResource()->constants;
    EXPECT_EQ(c.interval, 1);
    EXPECT_EQ(c.rippleNum, 3);
    EXPECT_EQ(c.amplifier, 0);
    EXPECT_EQ(c.center[0], 19.0f);
    EXPECT_EQ(c.center[1], 7.5f);
    EXPECT_EQ(c.multiply[0], 1.0f / 40.0f);
    EXPECT_EQ(c.multiply[1], -4.0f);
    EXPECT_EQ(c.offset, 225.0f);

    ripple->rippleInterval.value = 2;
    ripple->amplifierCount.value = -4;
    // Runs again just to refresh the constants. The reference c taken after the first run has to
    // see the new values, so the constants must stay in the same place between runs.
    run(*ripple, solid(30, 20, {1, 1, 1, 1}), &context);
    // An interval of 2 makes rings repeat every 3 bands, and the other two counts are given in
    // bands as well: 3 × 3 = 9 and −4 × 3 = −12.
    EXPECT_EQ(c.interval, 3);
    EXPECT_EQ(c.rippleNum, 9);
    EXPECT_EQ(c.amplifier, -12);
}

TEST_F(WarpFiltersTest, RippleRingsEqualTheTranscription)
{
    // A random picture is needed because a shifted sample of an even colour would equal the texel
    // it replaces.
    const Picture input = randomPicture(32, 32, 9);
    struct Case {
        std::int32_t count;
        std::int32_t interval;
        std::int32_t amplifier;
        double frame;
    };
    // One ring; endless rings (also ahead of the front); every second ring;
    // rings growing over two (ring 1 at half), and fading over three.
    const Case cases[] = {{1, 0, 0, 3}, {0, 0, 0, 3}, {4, 1, 0, 5}, {3, 0, 2, 6}, {3, 0, -3, 6}};
    auto ripple = makeFilter<Effect::RippleFilter>();
    set(ripple->width, 3);
    set(ripple->height, 6);
    set(ripple->speed, 100);
    // The centre on the centre of pixel (16, 16).
    set(ripple->centerX, 0.5);
    set(ripple->centerY, 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", interval " << c.interval << ", amplifier "
                                        << c.amplifier << ", frame " << c.frame);
        ripple->rippleCount.value = c.count;
        // For count 4 and interval 1 the constants become 8 bands with a step of 2, so bands 0, 2,
        // 4 and 6 move and the odd ones are copied.
        ripple->rippleInterval.value = c.interval;
        // A positive value weakens the youngest rings and leaves later ones at full strength. A
        // negative one also turns the direction of the shift: for −3, ring 0 moves in full, ring 1
        // by two thirds, ring 2 by one third, and rings from 3 on stay still.
        ripple->amplifierCount.value = c.amplifier;
        // Frame 6 at speed 100 puts the front at radius 20. With bands 6 wide, rings 0, 1 and 2
        // then cover the radii 14 to 20, 8 to 14 and 2 to 8, all inside the 32 × 32 picture.
        Render::RenderObject context = contextAt(c.frame);
        const Picture output = run(*ripple, input, &context);
        const auto& k = ripple->getCommonResource()->constants;
        // Worked for the first case, where the offset is 10: a pixel at radius 7 has v = 3 / 6 =
        // 0.5 in ring 0, so a = (cos π − 1) × 3 = −6 and the sample comes from radius 1 on the
        // same ray.
        const std::vector<float> expected = oracle(kRippleOracle, input,
                                                   {{"cx", k.center[0]},
                                                    {"cy", k.center[1]},
                                                    {"mx", k.multiply[0]},
                                                    {"my", k.multiply[1]},
                                                    {"offset", k.offset},
                                                    {"num", k.rippleNum},
                                                    {"interval", k.interval},
                                                    {"amp", k.amplifier}});
        expectNear(output.rgba, expected, 2e-3f);
        // The centre pixel copies its texel.
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(output.at(16, 16, channel), input.at(16, 16, channel));
        if (c.count == 1) {
            // Only 0 ≤ u < 2 幅 moves: u = offset − r.
            std::size_t moved = 0;
            for (std::uint32_t y = 0; y < 32; ++y)
                for (std::uint32_t x = 0; x < 32; ++x) {
                    const double r = std::hypot(x + 0.5 - k.center[0], y + 0.5 - k.center[1]);
                    const double u = k.offset - r;
                    // Compared exactly, not within a tolerance: a pixel outside the ring has to be
                    // a plain copy of its texel, without resampling.
                    bool same = true;
                    for (int channel = 0; channel < 4; ++channel)
                        same = same && output.at(x, y, channel) == input.at(x, y, channel);
                    if (u < 0 || u >= 6)
                        EXPECT_TRUE(same) << x << ", " << y;
                    else
                        moved += same ? 0 : 1;
                }
            // Keeps the check from passing on a filter that moves nothing. The ring spans the
            // radii 4 to 10, about 264 pixels, so the bound leaves ample room for pixels that
            // happen to match.
            EXPECT_GT(moved, 20u);
        }
    }
}

TEST_F(WarpFiltersTest, PolarConstantsSizeAndTheOutputViewsCentre)
{
    auto polar = makeFilter<Effect::PolarFilter>();
    Render::RenderObject context;
    // A centre other than zero, so that the zeros expected after the run show that the filter
    // wrote them into the caller's context.
    context.centerX = 12;
    context.centerY = -7;
    const Picture output = run(*polar, solid(100, 50, {1, 0, 0, 1}), &context);
    // The side is the diameter 2 × 47.746 ≈ 95.49 brought up to a whole pixel.
    EXPECT_EQ(output.width, 96u);
    EXPECT_EQ(output.height, 96u);
    EXPECT_EQ(context.centerX, 0.0f);
    EXPECT_EQ(context.centerY, 0.0f);
    const auto& c = polar->getCommonResource()->constants;
    EXPECT_NEAR(c.rsize, 47.746, 1e-3);
    // This is 3.5 π. Straight up the angle is −π/2, so the sum is 4 π, exactly two picture widths,
    // which wraps to column 0.
    EXPECT_EQ(c.pix, static_cast<float>(10.995574287564276));
    EXPECT_EQ(c.kx, static_cast<float>(100 / (2 * std::numbers::pi)));
    EXPECT_EQ(c.pia, 0.0f);

    set(polar->rotation, -90);
    run(*polar, solid(100, 50, {1, 0, 0, 1}));
    // A rotation of −90 counts as 270 degrees: 3.5 π + 1.5 π = 5 π. Taken as it stands it would
    // give 3 π, the same picture but another constant.
    EXPECT_EQ(c.pix, static_cast<float>(5 * std::numbers::pi));
}

TEST_F(WarpFiltersTest, PolarPutsTheLeftColumnStraightUpAndEqualsTheTranscription)
{
    // Column 0 red, the others grey levels rising to the right.
    Picture input{100, 50, {}};
    for (std::uint32_t y = 0; y < 50; ++y)
        for (std::uint32_t x = 0; x < 100; ++x) {
            // Steps of 1/128 are exact in binary floating point, and the last column reaches just
            // 99/128, so its red stays apart from the 1 of column 0.
            const float v = static_cast<float>(x) / 128.0f;
            if (x == 0)
                input.rgba.insert(input.rgba.end(), {1, 0, 0, 1});
            else
                input.rgba.insert(input.rgba.end(), {v, v, 1 - v, 1});
        }
    auto polar = makeFilter<Effect::PolarFilter>();
    // The default items give the angle map checked by eye below. Straight left the angle is near
    // −π, so the column is 15.915 × 4.5 π = 225, and taking off two widths leaves 25.
    const Picture output = run(*polar, input);
    // Column 47 lies just left of the ray straight up from the centre
    // (47.75): red from the rim down to where one sample no longer covers
    // a pixel's footprint.
    for (std::uint32_t y = 2; y < 26; ++y) {
        // The sample next to column 0 is mirrored, not wrapped, so blending at the seam mixes red
        // with red. Wrapping there would pull in the last column and spoil both bounds.
        EXPECT_GT(output.at(47, y, 0), 0.9f) << y;
        EXPECT_LT(output.at(47, y, 1), 0.1f) << y;
    }
    // Just right of it the last column: the wrap adds w only to negative
    // columns.
    for (std::uint32_t y = 2; y < 26; ++y)
        EXPECT_NEAR(output.at(48, y, 0), 99.0f / 128.0f, 0.02f) << y;
    // Counter-clockwise from the top: to the left of the centre, straight
    // out, a quarter of the way round (column 25).
    EXPECT_NEAR(output.at(10, 47, 0), 25.0f / 128.0f, 0.03f);

    for (const auto& [rotation, swirl] : {std::pair{0.0, 0.0}, std::pair{-90.0, 0.0}, std::pair{30.0, 0.05}}) {
        // The three cases share one filter, so each sets all three items anew, and the centre
        // width goes back to 0 when there is no swirl.
        SCOPED_TRACE(testing::Message() << "回転 " << rotation << ", 渦巻 " << swirl);
        set(polar->rotation, rotation);
        set(polar->swirl, swirl);
        set(polar->centerWidth, swirl > 0 ? 10 : 0);
        // The centre width may change the size, so the script gets its side from this result and
        // not from the 96 of the plain case.
        const Picture result = run(*polar, input);
        const auto& c = polar->getCommonResource()->constants;
        const std::vector<float> expected = oracle(kPolarOracle, input,
                                                   {{"side", result.width},
                                                    {"R", c.rsize},
                                                    {"off", c.offset},
                                                    {"pix", c.pix},
                                                    {"pia", c.pia},
                                                    {"pio", c.pio},
                                                    {"kx", c.kx},
                                                    {"ky", c.ky}});
        ASSERT_EQ(expected.size(), result.rgba.size());
        std::size_t compared = 0;
        for (std::size_t i = 0; i < expected.size(); i += 4) {
            // The script marks pixels it does not model with −1 in all channels. Blends of this
            // picture's values cannot be negative, so the first channel is enough to tell them
            // apart.
            if (expected[i] < 0)
                continue;
            ++compared;
            for (int channel = 0; channel < 4; ++channel)
                ASSERT_NEAR(result.rgba[i + channel], expected[i + channel],
                            5e-3f + 2 * TestSupport::halfStep(expected[i + channel]))
                    << "pixel " << i / 4 % result.width << ", " << i / 4 / result.width;
        }
        // With pixels skipped above, the loop could end without comparing anything, so a minimum
        // is required for each case.
        EXPECT_GT(compared, 1000u);
    }
}

} // namespace
