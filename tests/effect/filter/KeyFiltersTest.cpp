// クロマキー, カラーキー, ルミナンスキー and 特定色域変換: their constants,
// what they do without a key, and their pictures against numpy
// transcriptions of the passes.

#include "effect/filter/ChromaKeyFilter.h"
#include "effect/filter/ColorChangeFilter.h"
#include "effect/filter/ColorKeyFilter.h"
#include "effect/filter/LuminanceKeyFilter.h"
#include "resource/ResourceService.h"

#include "YuvOracle.h"
#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using TestSupport::Picture;

// Shared start of the key scripts. Colours are divided by alpha to undo premultiplication, with 1
// as the divisor below 0.001 so that empty pixels cause no division by zero. smooth softens a keep
// weight: with divie = 1/(2n + 1)² a fully kept square stays 1, while for n = 1 and eight of nine
// texels kept it gives (8/9 − 1) × 1 + 1 = 0.89. Texels beyond the picture count as 0, so the
// picture's own border fades too. f must already be defined when smooth is called.
const char* const kKeyPrelude = R"(
np.seterr(all='ignore')
img = image.astype(np.float32)
alpha = img[..., 3]
valid = alpha >= 0.001
straight = img[..., :3] / np.where(valid, alpha, 1)[..., None]
def box(w, n):
    # The sum over the (2n + 1)² texels around each, 0 outside.
    p = np.pad(w, n)
    s = np.zeros_like(w)
    for dy in range(2 * n + 1):
        for dx in range(2 * n + 1):
            s += p[dy:dy + w.shape[0], dx:dx + w.shape[1]]
    return s
def smooth(w, n, divie):
    return np.maximum((box(w, n) * w * f(divie) - 1) * n + 1, 0) if n > 0 else w
)";

// The クロマキー key map, stored in half floats.
const char* const kDiffMap = R"(
yuv = to_yuv(straight)
U, V = yuv[..., 1], yuv[..., 2]
S = np.sqrt(U * U + V * V)
grey = (np.abs(U) < 1e-6) & (np.abs(V) < 1e-6)
h = np.where(grey, 0, np.arctan2(V, U) / f(np.pi)).astype(f) - f(keyH)
dh = np.where(np.abs(h) >= 1, 2 - np.abs(h), np.abs(h))
ho = np.maximum(dh - f(lenH), 0)
x = np.maximum(np.abs(f(keyS) - S) / f(keyS), 8 * ho)
w = np.minimum(8 * (ho + np.maximum(np.abs(S - f(keyS)) - f(lenS), 0)), 1)
diff = np.stack([x, U, V, w], -1)
diff[~valid] = 0
diff = diff.astype(np.float16).astype(np.float32)
)";

// Turns the key map into a picture. With transparent = 1 the clamp makes a equal to w; with 0 the
// alpha also follows the distance x. Where c lies between 0.001 and 1, the chroma is pushed away
// from the key by 1/c: key 0.1, chroma 0.3 and c = 0.5 give 0.2 / 0.5 + 0.1 = 0.5. With correct =
// 0, c is 0 and no pixel takes that branch. The clearing of w < 0.001 comes last so that it also
// overrides corrected pixels.
const char* const kChromaApply = R"(
x, mu, mv = diff[..., 0], diff[..., 1], diff[..., 2]
w = smooth(diff[..., 3], int(n), divie)
a = w * np.minimum(np.maximum(x, f(transparent)), 1)
c = x * f(correct)
out = img * a[..., None]
Y = to_yuv(straight)[..., 0]
key = np.array([keyU, keyV], dtype=f)
uv = np.clip((np.stack([mu, mv], -1) - key) / np.where(c > 0, c, 1)[..., None] + key, -0.5, 0.5)
fixed = np.concatenate([to_rgb(np.concatenate([Y[..., None], uv], -1)) * alpha[..., None], alpha[..., None]], -1)
mid = (c >= 0.001) & (c < 1)
out[mid] = (fixed * a[..., None])[mid]
out[w < 0.001] = 0
)";

// Here w says how much of the original stays: 0 gives the new colour, 1 the old one, and alpha is
// carried over unchanged. Luminance at or above bY becomes aY, and below it shrinks in proportion,
// so Y = bY / 2 gives aY / 2 and shading in dark parts survives. The division by max(Y, bY) needs
// a positive bY, or black pixels would compute 0 / 0.
const char* const kColorChange = R"(
x, mu, mv = diff[..., 0], diff[..., 1], diff[..., 2]
w = smooth(diff[..., 3], int(n), divie)
c = x * f(correct)
before = np.array([bU, bV], dtype=f)
uv = np.stack([mu, mv], -1)
mid = (c > 0) & (c < 1)
uvc = np.clip((uv - before) / np.where(mid, c, 1)[..., None] + before, -0.5, 0.5)
uv = np.where(mid[..., None], uvc, uv)
Y = to_yuv(straight)[..., 0]
scaled = Y * f(aY) / np.maximum(Y, f(bY))
oy = scaled + w * (Y - scaled)
after = np.array([aU, aV], dtype=f)
ouv = after + w[..., None] * (uv - after)
out = np.concatenate([to_rgb(np.concatenate([oy[..., None], ouv], -1)) * alpha[..., None], alpha[..., None]], -1)
out[~valid] = 0
)";

// A pixel is removed when it is nearly transparent or when all three distances are below their
// limits; reaching one limit is enough to keep it. The second limit l1 serves both U and V. The
// softening runs on the finished 0 or 1 weight, so it eats into kept pixels and never brings
// removed ones back.
const char* const kColorKey = R"(
d = np.abs(to_yuv(straight) - np.array([k0, k1, k2], dtype=f))
keep = ((d[..., 0] >= f(l0)) | (d[..., 1] >= f(l1)) | (d[..., 2] >= f(l1))) & valid
w = keep.astype(f)
if n > 0:
    w = np.where(w < 0.001, 0, smooth(w, int(n), divie))
out = img * w[..., None]
)";

// Modes 0 and 1 fade on one side of the offset, 2 on both sides, and 3 is a hard band around it; 4
// and 5 are the soft and hard cut-outs of that band. With o = 0.5 and r = 0.125, mode 0 gives 0 at
// Y = 0.375, 0.5 at 0.4375 and 1 from 0.5 up. Nearly transparent pixels pass through unchanged,
// whereas the other scripts clear them.
const char* const kLuminanceKey = R"(
Y = to_yuv(straight)[..., 0]
o, r = f(offset), f(rng)
if mode == 0:
    fa = (Y - o) / r + 1
elif mode == 1:
    fa = (o - Y) / r + 1
elif mode == 2:
    fa = np.minimum(Y - o, o - Y) / r + 1
elif mode == 3:
    fa = (np.minimum(Y - o, o - Y) / r + 1 >= 0).astype(f)
elif mode == 4:
    fa = np.abs(Y - o) / r
else:
    fa = (np.abs(Y - o) / r >= 1).astype(f)
out = img * np.clip(fa, 0, 1)[..., None]
out[~valid] = img[~valid]
)";

// Within tolerance of the transcription: the key passes divide by small
// distances, so float rounding differences grow past a few half steps.
void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    // The loop indexes expected by the positions of actual, so a size mismatch has to end the
    // helper first. An ASSERT leaves just this function; the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at element " << i;
}

// v rounded to a multiple of 2⁻¹¹, which a half float holds exactly in 0..1.
float halfExact(float v)
{
    // ldexp changes the exponent alone, so round is the one step that alters the value: 0.3
    // becomes 614.4, then 614, then 614 / 2048 = 0.2998.
    return std::ldexp(std::round(std::ldexp(v, 11)), -11);
}

// Run ahead of the comparisons so that a NaN or an infinity is reported as such.
void expectFinite(const Picture& picture)
{
    // ASSERT stops at the first bad value; a picture full of NaN then gives one failure instead of
    // one per element.
    for (float value : picture.rgba)
        ASSERT_TRUE(std::isfinite(value));
}

// Supplies the inputs that reach the special branches of the scripts, such as zero chroma and
// alpha below 0.001, which random pixels would seldom hit.
class KeyFiltersTest : public TestSupport::FilterTest {
protected:
    // A picture with grey, black, transparent and saturated pixels besides
    // random ones.
    static Picture mixedPicture(std::uint32_t width, std::uint32_t height, unsigned seed)
    {
        // The colours are premultiplied: {0, 0.5, 0, 0.5} is full green at half alpha, and {0.25,
        // 0.25, 0.25, 0.5} is the same mid grey as the opaque 0.5 entry.
        Picture picture = randomPicture(width, height, seed);
        const float fixed[][4] = {
            {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1},      {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0.5f, 0, 0.5f},
            {1, 0, 0, 1}, {0.25f, 0.25f, 0.25f, 0.5f}};
        // Every third pixel is overwritten, from pixel 0 to pixel 18, so random neighbours remain
        // between them for the boundary pass. The picture must hold at least 19 pixels, or memcpy
        // writes past the end of rgba.
        for (std::size_t i = 0; i < std::size(fixed); ++i)
            std::memcpy(&picture.rgba[i * 4 * 3], fixed[i], sizeof fixed[i]);
        return picture;
    }

    // Clearing unset matters as much as the channels: a filter whose colour is still unset hands
    // its input back, and a comparison would then test nothing.
    template <typename T>
    static void setKey(T& item, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        item.unset = false;
        item.red = r;
        item.green = g;
        item.blue = b;
    }
};

TEST_F(KeyFiltersTest, WithoutAKeyColourTheKeysReturnTheVeryInput)
{
    Render::RenderObject context;
    // Takes the base class so that one body serves three filter types. Each call uploads a fresh
    // picture because filterVideo takes the image over.
    auto check = [&](Effect::EffectBase& filter) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(filter.name)));
        auto image = upload(solid(2, 2, {0, 1, 0, 1}));
        // The address is saved before the move, after which image can no longer be asked for it.
        Media::ResourceBuffer* original = image.get();
        // Comparing addresses rather than pixels also rules out a needless copy.
        EXPECT_EQ(filter.filterVideo(context, std::move(image)).get(), original);
    };
    // The temporary returned by makeFilter lives until the end of the full expression, so the
    // reference inside check stays valid.
    check(*makeFilter<Effect::ChromaKeyFilter>());
    check(*makeFilter<Effect::ColorKeyFilter>());
    check(*makeFilter<Effect::ColorChangeFilter>());
    // Colour change needs both colours. With the old one given and the new one unset, it must
    // still do nothing.
    auto change = makeFilter<Effect::ColorChangeFilter>();
    setKey(change->beforeColor, 0, 255, 0);
    change->afterColor.unset = true;
    check(*change);
}

TEST_F(KeyFiltersTest, BoundaryAndKeyConstants)
{
    auto chroma = makeFilter<Effect::ChromaKeyFilter>();
    // A reference, not a copy: every run refills these constants, so the later expectations read
    // the values of the second run. They have to be checked before the colour change below runs,
    // as that filter writes key constants into the chroma key's resource too.
    const auto& c = chroma->getCommonResource()->constants;
    setKey(chroma->keyColor, 128, 128, 128);
    set(chroma->boundary, 0);
    run(*chroma, solid(1, 1, {1, 1, 1, 1}));
    // Boundary 0 means a square of a single texel, (2 × 0 + 1)² = 1.
    EXPECT_EQ(c.divie, 1.0f);
    EXPECT_EQ(c.range, 0);
    // Grey has no saturation, yet the key map divides by keyS, so a floor of 0.001 replaces the 0.
    EXPECT_EQ(c.keyS, 0.001f);
    EXPECT_EQ(c.keyH, 0.0f);
    // 1 makes the script's clamp of x constant, which leaves the alpha to w alone while the
    // correction is off.
    EXPECT_EQ(c.transparent, 1.0f);
    // The saturation tolerance scales with the floored keyS: 96 × 0.001 / 256 = 0.000375.
    EXPECT_FLOAT_EQ(c.lenS, 96 * 0.001f / 256);
    set(chroma->boundary, 1);
    chroma->transparentCorrect.value = true;
    chroma->colorCorrect.value = true;
    run(*chroma, solid(1, 1, {1, 1, 1, 1}));
    // Boundary 1 averages a 3 × 3 square, hence 1/9.
    EXPECT_FLOAT_EQ(c.divie, 1.0f / 9);
    EXPECT_EQ(c.range, 1);
    EXPECT_EQ(c.transparent, 0.0f);
    EXPECT_EQ(c.correct, 1.0f);

    auto change = makeFilter<Effect::ColorChangeFilter>();
    setKey(change->beforeColor, 0, 0, 0);
    set(change->boundary, 2.5);
    run(*change, solid(1, 1, {1, 1, 1, 1}));
    const auto& k = change->getCommonResource()->constants;
    // Black would give a luminance of 0; the floor keeps Y / max(Y, beforeY) from becoming 0 / 0
    // on black pixels.
    EXPECT_EQ(k.beforeY, 0.001f);
    // 2.5 is rounded up to 3, and the square then has (2 × 3 + 1)² = 49 texels.
    EXPECT_EQ(k.range, 3);
    EXPECT_FLOAT_EQ(k.divie, 1.0f / 49);

    auto colorKey = makeFilter<Effect::ColorKeyFilter>();
    setKey(colorKey->keyColor, 0, 0, 255);
    set(colorKey->boundary, 0);
    run(*colorKey, solid(1, 1, {1, 1, 1, 1}));
    const auto& ck = colorKey->getCommonResource()->constants;
    EXPECT_EQ(ck.divie, 1.0f);
    EXPECT_FLOAT_EQ(ck.len[0], 400.0f / 4096);
    // Pure blue lies at the upper end of the U axis, 0.5.
    EXPECT_FLOAT_EQ(ck.key[1], 0.5f);
}

TEST_F(KeyFiltersTest, ChromaKeyRemovesTheGreenHalfAndKeepsTheRed)
{
    auto chroma = makeFilter<Effect::ChromaKeyFilter>();
    setKey(chroma->keyColor, 0, 255, 0);
    set(chroma->boundary, 0);
    // Two green columns, then two red ones. With boundary 0 the weights are not softened, so even
    // the columns at the colour change and at the border are exactly 0 or 1.
    Picture input{4, 2, {}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            input.rgba.insert(input.rgba.end(), {x < 2 ? 0.0f : 1.0f, x < 2 ? 1.0f : 0.0f, 0, 1});
    const Picture output = run(*chroma, input);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(output.at(x, y, 3), x < 2 ? 0.0f : 1.0f) << x << "," << y;
}

TEST_F(KeyFiltersTest, ChromaKeyEqualsTheTranscription)
{
    struct Case {
        double boundary;
        bool correct;
        bool transparent;
        std::uint8_t r, g, b;
    };
    // The rows vary the boundary and switch each correction separately and together. The grey key
    // in the last one drives the map with the floored saturation.
    const Case cases[] = {{0, false, false, 0, 255, 0},
                          {1, true, true, 0, 200, 40},
                          {2, true, false, 40, 60, 220},
                          {1, false, true, 128, 128, 128}};
    const Picture input = mixedPicture(13, 9, 7);
    for (const Case& k : cases) {
        // The channels are cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << "boundary " << k.boundary << " key " << int(k.r) << "," << int(k.g) << ","
                                        << int(k.b));
        auto chroma = makeFilter<Effect::ChromaKeyFilter>();
        setKey(chroma->keyColor, k.r, k.g, k.b);
        set(chroma->boundary, k.boundary);
        set(chroma->hueRange, 40);
        set(chroma->saturationRange, 128);
        chroma->colorCorrect.value = k.correct;
        chroma->transparentCorrect.value = k.transparent;
        const Picture output = run(*chroma, input);
        expectFinite(output);
        // Read after the run, which fills them. The script gets the filter's own constants, so
        // this test judges the passes, while BoundaryAndKeyConstants judges the numbers.
        const auto& c = chroma->getCommonResource()->constants;
        const std::vector<float> expected =
            oracle(std::string(TestSupport::kYuvPython) + kKeyPrelude + kDiffMap + kChromaApply, input,
                   {{"keyH", c.keyH},
                    {"keyS", c.keyS},
                    {"lenH", c.lenH},
                    {"lenS", c.lenS},
                    {"keyU", c.keyU},
                    {"keyV", c.keyV},
                    {"n", c.range},
                    {"divie", c.divie},
                    {"correct", c.correct},
                    {"transparent", c.transparent}});
        expectNear(output.rgba, expected, 2e-3f);
    }
}

TEST_F(KeyFiltersTest, ColorChangeEqualsTheTranscription)
{
    const Picture input = mixedPicture(11, 9, 12);
    for (double boundary : {0.0, 1.0}) {
        SCOPED_TRACE(boundary);
        auto change = makeFilter<Effect::ColorChangeFilter>();
        setKey(change->beforeColor, 20, 200, 30);
        setKey(change->afterColor, 200, 40, 90);
        set(change->boundary, boundary);
        set(change->hueRange, 60);
        set(change->saturationRange, 160);
        // Ties the correction to the second round: the first covers correct = 0, where the script
        // leaves the chroma undivided, the second the division by c.
        change->colorCorrect.value = boundary > 0;
        const Picture output = run(*change, input);
        expectFinite(output);
        const auto& c = change->getCommonResource()->constants;
        // The hue and saturation constants of the colour change live in the default chroma key's
        // resource, so they must be read before another chroma key run replaces them.
        const auto& key =
            Effect::EffectService::getDefaultEffect<Effect::ChromaKeyFilter>()->getCommonResource()->constants;
        const std::vector<float> expected =
            oracle(std::string(TestSupport::kYuvPython) + kKeyPrelude + kDiffMap + kColorChange, input,
                   {{"keyH", key.keyH},
                    {"keyS", key.keyS},
                    {"lenH", key.lenH},
                    {"lenS", key.lenS},
                    {"n", c.range},
                    {"divie", c.divie},
                    {"correct", c.correct},
                    {"aY", c.afterY},
                    {"aU", c.afterU},
                    {"aV", c.afterV},
                    {"bY", c.beforeY},
                    {"bU", c.beforeU},
                    {"bV", c.beforeV}});
        expectNear(output.rgba, expected, 1e-3f);
    }
}

TEST_F(KeyFiltersTest, ColorKeyKeepsTheSizeAndEqualsTheTranscription)
{
    const Picture input = mixedPicture(12, 10, 31);
    // 20 is larger than the picture. With range 20 the square has 41² = 1681 texels, of which at
    // most 120 can be kept, so (120 / 1681 − 1) × 20 + 1 is negative and everything is cleared.
    for (double boundary : {0.0, 1.0, 3.0, 20.0}) {
        SCOPED_TRACE(boundary);
        auto colorKey = makeFilter<Effect::ColorKeyFilter>();
        setKey(colorKey->keyColor, 0, 255, 0);
        set(colorKey->boundary, boundary);
        set(colorKey->luminanceRange, 1600);
        set(colorKey->colorRange, 1200);
        auto image = upload(input);
        Media::ResourceBuffer* original = image.get();
        Render::RenderObject context;
        auto result = colorKey->filterVideo(context, std::move(image));
        // The key works in the buffer it was given, for every boundary.
        EXPECT_EQ(result.get(), original);
        const Picture output = readBack(*result);
        EXPECT_EQ(output.width, input.width);
        EXPECT_EQ(output.height, input.height);
        expectFinite(output);
        const auto& c = colorKey->getCommonResource()->constants;
        const std::vector<float> expected =
            oracle(std::string(TestSupport::kYuvPython) + kKeyPrelude + kColorKey, input,
                   {{"k0", c.key[0]},
                    {"k1", c.key[1]},
                    {"k2", c.key[2]},
                    {"l0", c.len[0]},
                    {"l1", c.len[1]},
                    {"n", c.range},
                    {"divie", c.divie}});
        TestSupport::expectHalfNear(output.rgba, expected, 2);
    }
}

TEST_F(KeyFiltersTest, LuminanceKeyCutsAtTheReference)
{
    auto key = makeFilter<Effect::LuminanceKeyFilter>();
    // Eleven opaque greys from 0 to 1. 0.4 falls between the two checks below and is left out, as
    // it lies on the slope.
    Picture ramp{11, 1, {}};
    for (int i = 0; i <= 10; ++i) {
        const float y = static_cast<float>(i) / 10;
        ramp.rgba.insert(ramp.rgba.end(), {y, y, y, 1});
    }
    const Picture output = run(*key, ramp);
    for (int i = 0; i <= 10; ++i) {
        const float y = static_cast<float>(i) / 10;
        if (y <= 0.375f) {
            EXPECT_EQ(output.at(i, 0, 3), 0.0f) << y;
        }
        if (y >= 0.5f) {
            EXPECT_EQ(output.at(i, 0, 3), 1.0f) << y;
        }
    }
    const auto& words = Resource::ResourceService::Get().shaderList.constants.words;
    float offset;
    // Copies the bytes of the constant word as they stand; an assignment could convert an integer
    // word by value instead. The words belong to the shared shader list, so this must follow the
    // run directly.
    std::memcpy(&offset, &words[1], sizeof offset);
    EXPECT_EQ(offset, 0.5f);
}

TEST_F(KeyFiltersTest, LuminanceKeyModesEqualTheTranscription)
{
    Picture ramp{64, 2, {}};
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 64; ++i) {
            // The second row holds the same greys at half alpha, premultiplied, so a pass that
            // forgot to divide by alpha would see half the luminance there.
            const float a = row == 0 ? 1.0f : 0.5f;
            const float y = halfExact(static_cast<float>(i) / 63 * a);
            ramp.rgba.insert(ramp.rgba.end(), {y, y, y, a});
        }
    for (std::int32_t mode = 0; mode < 6; ++mode) {
        SCOPED_TRACE(mode);
        auto key = makeFilter<Effect::LuminanceKeyFilter>();
        key->mode.value = mode;
        set(key->reference, 1800);
        set(key->range, 700);
        const Picture output = run(*key, ramp);
        // The offset is worked out here, 1800 / 4096 = 0.4395, while the range is asked from the
        // filter.
        const std::vector<float> expected =
            oracle(std::string(TestSupport::kYuvPython) + kKeyPrelude + kLuminanceKey, ramp,
                   {{"mode", mode}, {"offset", 1800 * 0.000244140625}, {"rng", key->keyRange(Render::RenderObject())}});
        TestSupport::expectHalfNear(output.rgba, expected, 2);
    }
}

TEST_F(KeyFiltersTest, LuminanceRangeZeroKeepsTheReferencePixelWithoutNaN)
{
    // Black against reference 0 with range 0 makes both numerator and divisor 0, the case that
    // would yield NaN if the range reached the division as 0.
    const Picture black = solid(3, 1, {0, 0, 0, 1});
    for (std::int32_t mode = 0; mode < 6; ++mode) {
        SCOPED_TRACE(mode);
        auto key = makeFilter<Effect::LuminanceKeyFilter>();
        key->mode.value = mode;
        set(key->reference, 0);
        set(key->range, 0);
        const Picture output = run(*key, black);
        expectFinite(output);
        // At Y = o the fading and band modes 0 to 3 give 1, and the cut-out modes 4 and 5 give 0.
        EXPECT_EQ(output.at(1, 0, 3), mode < 4 ? 1.0f : 0.0f);
    }
}

} // namespace
