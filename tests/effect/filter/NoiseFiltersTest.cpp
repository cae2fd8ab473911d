// ノイズ, ノイズ除去 and モザイク on the headless device: the pass-through and
// full-strength cases, the noise filter's offsets and its six types against a
// numpy transcription that reads the read-back noise images, the noise
// reduction's pulls and the mosaic's centred block grid against numpy.

#include "effect/filter/MosaicFilter.h"
#include "effect/filter/NoiseFilter.h"
#include "effect/filter/NoiseReductionFilter.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"

#include "support/FilterTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using TestSupport::Picture;

// The noise shader's factor per pixel, with `image` the 256 × 256 noise image
// in channel 0: the lattice wraps with the non-negative mod 256, six octaves
// of cosine-weighted value noise, or for type 3 two bilinear samples
// (wrapping) blended along z.
const char* const kNoiseOracle = R"(
f = np.float32
noise = image[:, :, 0]
W, H, t = int(W), int(H), int(kind)
ys, xs = np.mgrid[0:H, 0:W]
px = (xs.astype(f) * f(cx) + f(ox)).astype(np.float64)
py = (ys.astype(f) * f(cy) + f(oy)).astype(np.float64)
pz = np.full(px.shape, float(f(accel)))
steps = [float(f(s0)), float(f(s1)), float(f(s2))]
def lerp(a, b, w):
    return a + (b - a) * w
def lattice(ix, iy, iz):
    return noise[(iy + 79 * iz) & 255, (ix + 79 * iz) & 255]
def vnoise(qx, qy, qz):
    fx, fy, fz = np.floor(qx), np.floor(qy), np.floor(qz)
    wx, wy, wz = [(1 - np.cos(np.pi * (q - i))) / 2 for q, i in ((qx, fx), (qy, fy), (qz, fz))]
    ix, iy, iz = fx.astype(np.int64), fy.astype(np.int64), fz.astype(np.int64)
    L = lambda dx, dy, dz: lattice(ix + dx, iy + dy, iz + dz)
    x00 = lerp(L(0, 0, 0), L(1, 0, 0), wx)
    x10 = lerp(L(0, 1, 0), L(1, 1, 0), wx)
    x01 = lerp(L(0, 0, 1), L(1, 0, 1), wx)
    x11 = lerp(L(0, 1, 1), L(1, 1, 1), wx)
    return lerp(lerp(x00, x10, wy), lerp(x01, x11, wy), wz)
def bilinear(X, Y):
    ix, iy = np.floor(X), np.floor(Y)
    wx, wy = X - ix, Y - iy
    ix, iy = ix.astype(np.int64), iy.astype(np.int64)
    n = lambda dx, dy: noise[(iy + dy) & 255, (ix + dx) & 255]
    return lerp(lerp(n(0, 0), n(1, 0), wx), lerp(n(0, 1), n(1, 1), wx), wy)
if t == 3:
    z = float(f(accel) * f(10))
    k = np.floor(z)
    s1 = bilinear(px + 79 * k, py + 79 * k)
    s2 = bilinear(px + 79 * (k + 1), py + 79 * (k + 1))
    a = np.clip(s1 + (s2 - s1) * (z - k) - limit, 0, 1)
else:
    acc = np.zeros(px.shape)
    qx, qy, qz = px, py, pz
    for _ in range(6):
        v = vnoise(qx, qy, qz)
        acc = acc * 0.5 + (np.abs(v) if t in (1, 2, 4) else v)
        qx, qy, qz = qx * 0.5 + steps[0], qy * 0.5 + steps[1], qz * 0.5 + steps[2]
    v = {0: acc + 0.5, 1: 1 - 2 * acc, 2: 2 * acc,
         4: 0.5 + 0.5 * np.sin(4 * np.pi * (0.5 - acc + px / 256)),
         5: 0.5 + 0.5 * np.sin(2 * np.pi * np.sin(8 * np.pi * acc))}[t]
    a = np.clip((v - limit) * ratio, 0, 1)
out = (2 - level) * a if level > 1 else 1 - level * (1 - a)
)";

// Holds what the noise tests share: a fixed point in time, and the noise images as pictures for
// the script. The reduction and mosaic tests need neither.
class NoiseFiltersTest : public TestSupport::FilterTest {
protected:
    // A render context at frame `frame` of an object starting at frame 0 in
    // a scene of 30 frames per second.
    static Render::RenderObject contextAt(double frame)
    {
        Render::RenderObject context;
        // The frame is cut to a whole number while time keeps the fraction; the tests pass whole
        // frames, so the two agree.
        context.frame = static_cast<std::int32_t>(frame);
        context.time = frame;
        return context;
    }

    // The script reads its lattice from channel 0, so each texel becomes a pixel with the value in
    // red and zeros elsewhere. Type 3 needs the shuffled image, the other types the smooth one.
    static Picture noiseImage(bool shuffledRamp)
    {
        Resource::ResourceService& resources = Resource::ResourceService::Get();
        const auto& texture = shuffledRamp ? resources.permutationTexture.get() : resources.noiseTexture.get();
        const std::vector<float> values = texture->texture->readFloat();
        // One float per texel is expected, 256 × 256 = 65536 in total, to match the picture size
        // declared next.
        Picture picture{256, 256, {}};
        for (const float value : values)
            picture.rgba.insert(picture.rgba.end(), {value, 0.0f, 0.0f, 0.0f});
        return picture;
    }
};

TEST_F(NoiseFiltersTest, NoiseStrengthZeroKeepsThePictureAndFullStrengthClearsOrBlackens)
{
    // One filter and one input serve the whole test, so each case below sets strength, threshold
    // and mode anew.
    const Picture input = randomPicture(7, 5, 3);
    auto filter = makeFilter<Effect::NoiseFilter>();

    set(filter->strength, 0);
    auto image = upload(input);
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context = contextAt(0);
    auto output = filter->filterVideo(context, std::move(image));
    // Strength 0 must return the same buffer. ASSERT, because reading back another result would
    // say nothing about the pass-through.
    ASSERT_EQ(output.get(), original);
    EXPECT_EQ(readBack(*output).rgba, input.rgba);

    struct Case {
        double strength;
        double threshold;
        std::int32_t mode;
    };
    // Two ways to a factor of 0. Strength 200 makes the blend's (2 − level) vanish whatever the
    // noise is. At strength 50 the blend 1 − level × (1 − a) cannot fall below 0.5, so the zero
    // expected there has to come from threshold 100 itself. Each way is tried in both modes.
    for (const Case& c : {Case{200, 0, 0}, Case{50, 100, 0}, Case{200, 0, 1}, Case{50, 100, 1}}) {
        SCOPED_TRACE(testing::Message() << c.strength << " " << c.threshold << " mode " << c.mode);
        set(filter->strength, c.strength);
        set(filter->threshold, c.threshold);
        filter->combination.value = c.mode;
        const Picture result = run(*filter, input);
        ASSERT_EQ(result.rgba.size(), input.rgba.size());
        for (std::size_t i = 0; i < input.rgba.size(); ++i) {
            // Mode 0 clears everything; mode 1 keeps only the alpha.
            const float expected = c.mode == 1 && i % 4 == 3 ? input.rgba[i] : 0.0f;
            ASSERT_EQ(result.rgba[i], expected) << "at " << i;
        }
    }
}

TEST_F(NoiseFiltersTest, NoiseOffsetMovesWithObjectTimeFromTheSeedsStart)
{
    auto filter = makeFilter<Effect::NoiseFilter>();
    set(filter->speedX, 10);
    set(filter->speedY, -4);
    set(filter->changeSpeed, 2);
    set(filter->cycleX, 3);
    set(filter->cycleY, 0.5);
    // A reference into the shared resource: each filterVideo overwrites it, and the expectations
    // read whichever call came last.
    const auto& constants = filter->getCommonResource()->constants;

    Render::RenderObject start = contextAt(0);
    filter->filterVideo(start, upload(solid(40, 20, {1, 1, 1, 1})));
    // Seed 0 draws 0.14401070 and 0.56764675, times 256; then the centring.
    EXPECT_NEAR(constants.offset[0], 36.867 - 40 * 3 * 0.5, 1e-3);
    // In numbers, 145.318 − 5 = 140.318 here and 36.867 − 60 = −23.133 for x, so a start may be
    // negative.
    EXPECT_NEAR(constants.offset[1], 145.318 - 20 * 0.5 * 0.5, 1e-3);
    // The third coordinate grows with time alone, and at frame 0 none has passed.
    EXPECT_EQ(constants.accelerate, 0.0f);
    EXPECT_EQ(constants.cycle[0], 3.0f);
    EXPECT_EQ(constants.limitRatio, 1.0f);
    // The steps shift the coordinates between octaves. They are whole multiples of 1/256 (7, 17
    // and 31), thus exact in float and fit for EXPECT_EQ.
    EXPECT_EQ(constants.step[0], 0.02734375f);
    EXPECT_EQ(constants.step[1], 0.06640625f);
    EXPECT_EQ(constants.step[2], 0.12109375f);
    // Copied by value, since the next call replaces the offsets and the test needs the difference.
    // That difference cancels seed and centring and leaves the movement.
    const float x0 = constants.offset[0];
    const float y0 = constants.offset[1];

    // 45 frames at 30 per second: 1.5 s.
    Render::RenderObject later = contextAt(45);
    filter->filterVideo(later, upload(solid(40, 20, {1, 1, 1, 1})));
    // 30 × 10 × 1.5 = 450 along x; the negative speed below gives −180 along y.
    EXPECT_NEAR(constants.offset[0] - x0, 30 * 10 * 1.5, 1e-3);
    EXPECT_NEAR(constants.offset[1] - y0, 30 * -4 * 1.5, 1e-3);
    // 2 × 1.5 × 3 = 9. The factor 3 is part of the rule: the type test below gets its 0.375 the
    // same way, from 0.25 × 0.5 × 3.
    EXPECT_NEAR(constants.accelerate, 2 * 1.5 * 3, 1e-6);

    // Another seed, another start.
    filter->seed.value = 1;
    // Back to the context at frame 0, so the movement drops out and the seed alone explains the
    // new offsets, about 33.878 and 202.384.
    filter->filterVideo(start, upload(solid(40, 20, {1, 1, 1, 1})));
    EXPECT_NEAR(constants.offset[0], 0.36670999 * 256 - 60, 1e-3);
    EXPECT_NEAR(constants.offset[1], 0.81009554 * 256 - 5, 1e-3);
}

TEST_F(NoiseFiltersTest, NoiseIsTheSameInEveryRenderOfAFrame)
{
    auto filter = makeFilter<Effect::NoiseFilter>();
    set(filter->speedX, 37);
    set(filter->changeSpeed, 5);
    filter->seed.value = 42;
    const Picture input = randomPicture(33, 17, 5);
    // Frame 7 with speeds other than 0, so that offset and third coordinate both take part. Were
    // the start drawn anew in each render, the two pictures would differ.
    Render::RenderObject context = contextAt(7);
    const Picture first = run(*filter, input, &context);
    const Picture second = run(*filter, input, &context);
    // Exact equality, without a tolerance: the same seed and frame must give the same bits.
    EXPECT_EQ(first.rgba, second.rgba);
    // Guards the line above, which a filter that does nothing would pass as well.
    EXPECT_NE(first.rgba, input.rgba);
}

TEST_F(NoiseFiltersTest, EveryNoiseTypeEqualsTheTranscriptionIncludingTheNegativeLattice)
{
    const Picture smoothed = noiseImage(false);
    const Picture shuffled = noiseImage(true);
    // Premultiplied, each value exact in half precision.
    const std::vector<float> colour = {0.5f, 0.375f, 0.25f, 0.75f};
    // One flat colour, so that each difference between pixels comes from the noise factor.
    const Picture input = solid(64, 64, colour);

    struct Case {
        std::int32_t type;
        double strength;
        double threshold;
        std::int32_t mode;
    };
    // The first six rows take each type at strength 100. Strength 150 reaches the (2 − level) × a
    // branch, and the rows with a threshold give the limit a value other than 0; mode 1 appears
    // with both.
    const Case cases[] = {
        {0, 100, 0, 0}, {1, 100, 0, 0}, {2, 100, 0, 0}, {3, 100, 0, 0}, {4, 100, 0, 0},
        {5, 100, 0, 0}, {0, 150, 0, 1}, {4, 150, 0, 1}, {1, 60, 30, 0}, {3, 100, 20, 1},
    };
    auto filter = makeFilter<Effect::NoiseFilter>();
    set(filter->cycleX, 10);
    set(filter->cycleY, 10);
    // Half a second in: the third coordinate is 0.375 (type 3: z = 3.75).
    set(filter->changeSpeed, 0.25);
    // Frame 15 at 30 per second is the half second named above.
    Render::RenderObject context = contextAt(15);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", strength " << c.strength << ", threshold "
                                        << c.threshold << ", mode " << c.mode);
        filter->noiseType.value = c.type;
        filter->combination.value = c.mode;
        set(filter->strength, c.strength);
        set(filter->threshold, c.threshold);
        const Picture output = run(*filter, input, &context);
        const auto& k = filter->getCommonResource()->constants;
        // Fails early if the type did not reach the shader, before the script is compared for the
        // wrong one.
        ASSERT_EQ(k.type, c.type);
        // Seed 0 on 64 × 64 at 周期 10: the lattice indices are negative
        // over columns 0–28 and rows 0–17.
        ASSERT_LT(k.offset[0] + 28 * 10, 0.0f);
        // The x offset is 36.867 − 64 × 10 / 2 = −283.133, so column 28 lies at −3.133 and column
        // 29 at 6.867. Along y it is 145.318 − 320 = −174.682, which changes sign between rows 17
        // and 18.
        ASSERT_GT(k.offset[0] + 29 * 10, 0.0f);
        ASSERT_LT(k.offset[1] + 17 * 10, 0.0f);
        ASSERT_GT(k.offset[1] + 18 * 10, 0.0f);

        // The constants come from the filter's last run, so this must follow run() for the same
        // case. The script yields the bare factor, and the loop below applies it to the colour.
        const std::vector<float> factor = oracle(kNoiseOracle, c.type == 3 ? shuffled : smoothed,
                                                 {{"W", 64},
                                                  {"H", 64},
                                                  {"kind", c.type},
                                                  {"cx", k.cycle[0]},
                                                  {"cy", k.cycle[1]},
                                                  {"ox", k.offset[0]},
                                                  {"oy", k.offset[1]},
                                                  {"accel", k.accelerate},
                                                  {"s0", k.step[0]},
                                                  {"s1", k.step[1]},
                                                  {"s2", k.step[2]},
                                                  {"level", k.level},
                                                  {"limit", k.limit},
                                                  {"ratio", k.limitRatio}});
        ASSERT_EQ(factor.size(), 64u * 64u);
        // The factor's float arithmetic and the blend's half-float store.
        const float tolerance = 5e-4f;
        // Started the wrong way round, 1 for the lowest and 0 for the highest, so that the first
        // corner pixel sets both; this works because the factor stays within 0 to 1.
        float lowest = 1.0f;
        float highest = 0.0f;
        for (std::size_t i = 0; i < factor.size(); ++i) {
            for (int channel = 0; channel < 4; ++channel) {
                // Mode 1 leaves alpha as it was and scales the three colours; mode 0 scales alpha
                // too, which keeps the pixel premultiplied.
                const bool kept = c.mode == 1 && channel == 3;
                const float expected = kept ? colour[3] : colour[channel] * factor[i];
                ASSERT_NEAR(output.rgba[i * 4 + channel], expected, tolerance + TestSupport::halfStep(expected))
                    << "pixel " << i % 64 << ", " << i / 64 << " channel " << channel;
            }
            // The top-left corner, where the indices are negative, is as
            // varied as the rest.
            if (i % 64 < 20 && i / 64 < 12) {
                lowest = std::min(lowest, factor[i]);
                highest = std::max(highest, factor[i]);
            }
        }
        // A lattice index clamped at 0 instead of wrapped would flatten this corner, so the factor
        // must spread by more than 0.05 there.
        EXPECT_GT(highest - lowest, 0.05f);
    }
}

TEST_F(NoiseFiltersTest, NoiseAtFullStrengthTypeOneMultipliesByTheClampedSum)
{
    // 強さ 100, しきい値 0, type 0: the factor is clamp(acc + 0.5, 0, 1), so
    // an opaque white picture shows it directly in every channel.
    auto filter = makeFilter<Effect::NoiseFilter>();
    set(filter->cycleX, 4);
    set(filter->cycleY, 4);
    // No context is passed, so no time is set, and the script below gets 0 for accel.
    const Picture output = run(*filter, solid(24, 16, {1, 1, 1, 1}));
    const auto& k = filter->getCommonResource()->constants;
    // Level 1 turns the blend 1 − level × (1 − a) into a itself, and limit 0 leaves the sum
    // unshifted; both have to hold for the direct comparison below.
    EXPECT_EQ(k.level, 1.0f);
    EXPECT_EQ(k.limit, 0.0f);
    // The cycle, level and limit are given as literals here rather than taken from the filter,
    // unlike the type test. The offsets and steps are still the filter's.
    const std::vector<float> factor = oracle(kNoiseOracle, noiseImage(false),
                                             {{"W", 24},
                                              {"H", 16},
                                              {"kind", 0},
                                              {"cx", 4},
                                              {"cy", 4},
                                              {"ox", k.offset[0]},
                                              {"oy", k.offset[1]},
                                              {"accel", 0},
                                              {"s0", k.step[0]},
                                              {"s1", k.step[1]},
                                              {"s2", k.step[2]},
                                              {"level", 1},
                                              {"limit", 0},
                                              {"ratio", 1}});
    for (std::size_t i = 0; i < factor.size(); ++i)
        for (int channel = 0; channel < 4; ++channel)
            ASSERT_NEAR(output.rgba[i * 4 + channel], factor[i], 1e-3f + TestSupport::halfStep(factor[i])) << i;
}

// ---- noise reduction

// The pulls of every neighbour in the (2R + 1)² square, transparent outside.
const char* const kReductionOracle = R"(
R = int(R)
H, W = image.shape[0], image.shape[1]
padded = np.zeros((H + 2 * R, W + 2 * R, 4))
padded[R:R + H, R:R + W] = image
out = image.copy()
for y in range(H):
    for x in range(W):
        c = image[y, x]
        if c[3] < 0.001:
            continue
        total = np.zeros(3)
        for dy in range(-R, R + 1):
            for dx in range(-R, R + 1):
                n = padded[y + R + dy, x + R + dx]
                d = n[:3] - c[:3]
                g = np.maximum(np.abs(d) - np.maximum(2 * (np.abs(d) - limit), 0), 0)
                g = np.minimum(g, min(c[3], n[3]))
                total += np.sign(d) * g
        out[y, x, :3] = c[:3] + level * total
)";

TEST_F(NoiseFiltersTest, NoiseReductionWithoutThresholdIsAnUnchangedCopy)
{
    // With limit 0 the pull |d| − 2|d| is negative and is cut to 0, so no neighbour has any effect
    // and the exact comparison below holds.
    auto filter = makeFilter<Effect::NoiseReductionFilter>();
    set(filter->threshold, 0);
    const Picture input = randomPicture(9, 6, 21);
    auto image = upload(input);
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context;
    auto output = filter->filterVideo(context, std::move(image));
    // A new buffer is expected even though nothing changes. original serves for its address alone
    // and is not dereferenced, as the filter may have released the buffer.
    EXPECT_NE(output.get(), original);
    EXPECT_EQ(readBack(*output).rgba, input.rgba);
}

TEST_F(NoiseFiltersTest, NoiseReductionOfSmallDifferencesIsThePlainMean)
{
    // Opaque, every neighbour closer than limit (200 / 512): inside the
    // picture each pixel becomes the mean of its 3 × 3 square.
    Picture input{8, 6, {}};
    for (std::uint32_t i = 0; i < 48; ++i) {
        // v runs from 0.25 to 0.25 + 10 / 64 = 0.406, so two pixels differ by at most 0.156, well
        // below the limit of 0.39. The pull then equals the full difference, and c + Σd / 9 is the
        // mean. Green and blue vary half as much.
        const float v = 0.25f + static_cast<float>((i * 7) % 11) / 64.0f;
        input.rgba.insert(input.rgba.end(), {v, 0.5f - v / 2, v / 2, 1.0f});
    }
    auto filter = makeFilter<Effect::NoiseReductionFilter>();
    set(filter->range, 1);
    set(filter->threshold, 200);
    const Picture output = run(*filter, input);
    // The outermost rows and columns are left out: neighbours beyond the picture have alpha 0 and
    // pull nothing, yet the sum is still divided by 9, so border pixels do not reach the mean.
    for (std::uint32_t y = 1; y + 1 < 6; ++y)
        for (std::uint32_t x = 1; x + 1 < 8; ++x)
            for (int channel = 0; channel < 4; ++channel) {
                // Summed from the input, as the filter reads unsmoothed neighbours. Alpha is 1
                // throughout, so its mean is 1 and the fourth channel checks that it stays.
                float sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += input.at(x + dx, y + dy, channel);
                EXPECT_NEAR(output.at(x, y, channel), sum / 9, 2 * TestSupport::halfStep(sum / 9))
                    << x << ", " << y << " channel " << channel;
            }
}

TEST_F(NoiseFiltersTest, NoiseReductionEqualsTheTranscriptionWithATransparentCorner)
{
    Picture input = randomPicture(16, 16, 77);
    // Opaque noise around a grey, so that most pulls fall below 2 limit.
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Squeezes 0 to 1 into 0.25 to 0.5. With limit 0.078 the pull grows up to that difference,
        // then shrinks and ends at 0.156: a difference of 0.1 pulls by 0.1 − 2 × 0.022 = 0.056.
        // The range therefore covers the rising part, the falling part and no pull at all.
        for (int c = 0; c < 3; ++c)
            input.rgba[i * 4 + c] = 0.375f + (input.rgba[i * 4 + c] - 0.5f) / 4;
        // Full alpha here, so that the cap min(c[3], n[3]) matters just at the transparent pixels
        // added below and at the border.
        input.rgba[i * 4 + 3] = 1.0f;
    }
    // A transparent 4 × 4 corner, and one pixel just below the copy limit
    // between grey neighbours that would pull it.
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 12; x < 16; ++x)
            for (int c = 0; c < 4; ++c)
                input.rgba[(y * 16 + x) * 4 + c] = 0.0f;
    // Index of the first float of column 5, row 10, far from the corner and from the border, so
    // its 5 × 5 square is otherwise opaque.
    const std::size_t faint = (10 * 16 + 5) * 4;
    input.rgba[faint] = input.rgba[faint + 1] = input.rgba[faint + 2] = 0.0f;
    input.rgba[faint + 3] = std::ldexp(1790.0f, -21); // 0.00085, exact in half precision

    auto filter = makeFilter<Effect::NoiseReductionFilter>();
    set(filter->range, 2);
    set(filter->threshold, 40);
    set(filter->strength, 80);
    const Picture output = run(*filter, input);
    // Strength 80 as 0.8, spread over the (2 × 2 + 1)² = 25 texels of the square. Both constants
    // are worked out here, so this test also checks the filter's own conversion.
    const float level = 0.8f / 25.0f;
    const float limit = 40.0f / 512.0f;
    const std::vector<float> expected = oracle(kReductionOracle, input, {{"R", 2}, {"level", level}, {"limit", limit}});
    TestSupport::expectHalfNear(output.rgba, expected, 2);
    // The faint pixel is compared exactly, beyond the tolerance above, since alpha below 0.001
    // means a plain copy.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(output.rgba[faint + c], input.rgba[faint + c]);
}

// ---- mosaic

// Blocks of n centred on the picture: the grid starts (w mod 2n) / 2 in, the
// partial blocks at both ends averaged over n with the edge repeated.
const char* const kMosaicOracle = R"(
n = int(n)
H, W = image.shape[0], image.shape[1]
ox, oy = (W % (2 * n)) // 2, (H % (2 * n)) // 2
out = np.zeros_like(image)
def block(p, o):
    return (p + n - o) // n
for by in range(H // n + 2):
    rows = [min(max(by * n + oy - n + i, 0), H - 1) for i in range(n)]
    for bx in range(W // n + 2):
        cols = [min(max(bx * n + ox - n + i, 0), W - 1) for i in range(n)]
        mean = image[np.ix_(rows, cols)].reshape(-1, 4).mean(axis=0)
        for y in range(H):
            if block(y, oy) != by:
                continue
            for x in range(W):
                if block(x, ox) == bx:
                    out[y, x] = mean
)";

TEST_F(NoiseFiltersTest, MosaicOfSizeOneReturnsTheVeryPicture)
{
    auto filter = makeFilter<Effect::MosaicFilter>();
    set(filter->size, 1);
    auto image = upload(randomPicture(5, 4, 1));
    // Kept before the move for the address comparison: a block of one pixel is its own mean, so no
    // pass and no new buffer are needed.
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context;
    EXPECT_EQ(filter->filterVideo(context, std::move(image)).get(), original);
}

TEST_F(NoiseFiltersTest, MosaicCentresItsGridAndAveragesPartialBlocksWithTheEdgeRepeated)
{
    // 100 mod 24 = 4, halved to an offset of 2. Two partial columns of 2 pixels enclose eight
    // whole ones, 2 + 8 × 12 + 2 = 100, hence 10 blocks each way.
    const Effect::MosaicFilter::Grid grid = Effect::MosaicFilter::gridOf(100, 100, 12);
    EXPECT_EQ(grid.columns, 10u);
    EXPECT_EQ(grid.rows, 10u);
    EXPECT_EQ(grid.offsetX, 2);
    EXPECT_EQ(grid.offsetY, 2);

    // Values that depend on the row only: the top block (rows 0 and 1) is
    // (11 × row 0 + row 1) / 12, the first whole block rows 2 to 13.
    Picture input{100, 100, {}};
    for (std::uint32_t y = 0; y < 100; ++y)
        for (std::uint32_t x = 0; x < 100; ++x) {
            // Dividing by 128 keeps each value exact in half precision, so the error left is that
            // of the averaging.
            const float v = static_cast<float>(y) / 128.0f;
            input.rgba.insert(input.rgba.end(), {v, v / 2, 0.25f, 1.0f});
        }
    auto filter = makeFilter<Effect::MosaicFilter>();
    set(filter->size, 12);
    const Picture output = run(*filter, input);
    ASSERT_EQ(output.width, 100u);
    ASSERT_EQ(output.height, 100u);
    // The top block nominally covers rows −10 to 1. Clamping repeats row 0 eleven times, so the
    // result is 1/1536 and not the 1/256 that a mean over its two real rows would give.
    const float top = (11 * 0.0f + 1.0f / 128.0f) / 12;
    // The mean of evenly spaced rows is that of the first and the last, 7.5 / 128 = 0.0586.
    const float first = (2.0f + 13.0f) / 2 / 128.0f;
    // Columns from the left partial block, from whole blocks and from the right partial one: the
    // result must not depend on x.
    for (const std::uint32_t x : {0u, 1u, 2u, 50u, 99u}) {
        EXPECT_NEAR(output.at(x, 0, 0), top, TestSupport::halfStep(top));
        EXPECT_NEAR(output.at(x, 1, 0), top, TestSupport::halfStep(top));
        EXPECT_NEAR(output.at(x, 2, 0), first, TestSupport::halfStep(first));
        EXPECT_NEAR(output.at(x, 13, 0), first, TestSupport::halfStep(first));
        // Row 14 opens the next block, with mean 19.5 / 128, which pins the lower edge of the
        // first whole one.
        EXPECT_NE(output.at(x, 14, 0), output.at(x, 13, 0));
    }

    // The ramp is the same in every column, so it cannot show a wrong horizontal grid; a random
    // picture can.
    const Picture noisy = randomPicture(100, 100, 12);
    TestSupport::expectHalfNear(run(*filter, noisy).rgba, oracle(kMosaicOracle, noisy, {{"n", 12}}), 2);
}

TEST_F(NoiseFiltersTest, MosaicEqualsTheTranscriptionForOddSizesAndBlocksLargerThanThePicture)
{
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        double size;
    };
    auto filter = makeFilter<Effect::MosaicFilter>();
    // 13 × 7 with size 30 is still divided: the offsets are 13 / 2 = 6 and 7 / 2 = 3 in whole
    // numbers, so block borders cross the picture at column 6 and row 3 and make four blocks. 16 ×
    // 16 with block size 2 has offset 0, thus no partial blocks.
    for (const Case& c : {Case{37, 23, 5}, Case{9, 31, 4}, Case{13, 7, 30}, Case{16, 16, 2.4}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", size " << c.size);
        const Picture input = randomPicture(c.width, c.height, c.width + c.height);
        set(filter->size, c.size);
        // The script needs the rounded size, since its grid is built from whole pixels: 2.4
        // becomes 2.
        const auto n = static_cast<double>(std::lround(c.size));
        TestSupport::expectHalfNear(run(*filter, input).rgba, oracle(kMosaicOracle, input, {{"n", n}}), 2);
    }
}

} // namespace
