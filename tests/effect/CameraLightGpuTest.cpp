// The camera's lights, light bloom, material and camera options on the
// headless device: the records the lights append, the lighting pass against
// a numpy transcription of the per-pixel lighting (and the ambient term read
// back through it), the bloom against a numpy transcription of its passes,
// the filters' effect on drawn objects, and the order of a whole camera
// scope with real lights, a camera script and a bloom.

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/OutputShaderEffect.h"
#include "effect/object/CameraControl.h"
#include "effect/object/CameraLight.h"
#include "effect/object/CameraLightAmbient.h"
#include "effect/object/CameraLightBloom.h"
#include "effect/object/CameraOption.h"
#include "effect/object/CameraScript.h"
#include "effect/object/MaterialSetting.h"
#include "media/Matrix.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"

#include "ScriptTestEngine.h"
#include "support/GpuServices.h"
#include "support/PythonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace CameraLightGpu {
namespace {

using Effect::CameraLight;
using Effect::CameraLightAmbient;
using Effect::CameraLightData;
using TestSupport::expectHalfNear;
using TestSupport::floatText;
using TestSupport::parseFloats;
using TestSupport::runPython;
using CornerArray = std::array<Effect::OutputShaderEffect::CornerVector, 4>;

// Adds nothing to the base, so the passes that run here are exactly the inherited ones.
class Output : public Effect::OutputShaderEffect {};

// Flattens each light into eight floats in the column order the lighting script slices: type at 0,
// direction at 1 to 3, colour at 4 to 6 and the fourth colour value at 7. Changing this order
// means changing the script's reshape and slices with it.
std::vector<float> recordFloats(const std::vector<CameraLightData>& lights)
{
    std::vector<float> values;
    for (const CameraLightData& light : lights) {
        values.push_back(static_cast<float>(light.type));
        values.insert(values.end(), light.direction, light.direction + 3);
        values.insert(values.end(), light.color, light.color + 4);
    }
    return values;
}

// The lighting of 6.1 steps 1 to 4 for every pixel, for the frame and then
// the translucent layer: input W H, corners (12), light count and records
// (8 each), then frame, normals, layer, layer normals (W·H·4 each).
const char* const kLightingOracle = R"(
import sys, numpy as np
v = [float(t) for t in sys.stdin.read().split()]
W, H = int(v[0]), int(v[1]); at = 2
corners = np.array(v[at:at + 12]).reshape(4, 3); at += 12
count = int(v[at]); at += 1
lights = np.array(v[at:at + 8 * count]).reshape(count, 8); at += 8 * count
def take(n):
    global at
    block = np.array(v[at:at + n]); at += n
    return block.reshape(H, W, 4)
frame, normals, layer, layerNormals = (take(W * H * 4) for _ in range(4))
used = lights[:8]
ambient = used[used[:, 0] == 0][:, 4:7].sum(axis=0) + np.prod(used[:, 7])
def unit(x):
    n = np.linalg.norm(x)
    return x / n if n > 0 else np.zeros(3)
def lit(target, normal):
    out = target.copy()
    for y in range(H):
        for x in range(W):
            s = normal[y, x, 3]
            if s < 0:
                continue
            u, t = (x + 0.5) / W, (y + 0.5) / H
            ray = ((1 - u) * (1 - t) * corners[0] + u * (1 - t) * corners[1] + u * t * corners[2]
                   + (1 - u) * t * corners[3])
            N, V = unit(normal[y, x, :3]), unit(ray)
            a = (1 - s) ** 4
            NV = np.clip(N @ V, 0, 1)
            result = ambient.copy()
            for light in used:
                if light[0] != 1:
                    continue
                L, C = light[1:4], light[4:7]
                Hv = unit(V + L)
                F = 0.04 + 0.96 * np.clip(1 - L @ Hv, 0, 1) ** 5
                NL, NH = np.clip(N @ L, 0, 1), np.clip(N @ Hv, 0, 1)
                den = NH * NH * (a - 1) + 1
                D = a / den ** 2 if den > 0 else 0.0
                G = 0.5 / (NL * np.sqrt(NV * NV * (1 - a) + a) + NV * np.sqrt(NL * NL * (1 - a) + a) + 1e-5)
                result += C * NL * ((1 - F) + F * D * G)
            out[y, x, :3] = target[y, x, :3] * result
    return out
print(' '.join(repr(float(x)) for x in np.concatenate([lit(frame, normals).ravel(), lit(layer, layerNormals).ravel()])))
)";

// Shared base of the GPU tests below. The output effect supplies the lighting and drawing passes,
// and read() fetches a work buffer's texels as floats, four per pixel.
class CameraLightGpuTest : public TestSupport::GpuTest {
protected:
    Output output;

    static std::vector<float> read(const Media::ResourceBuffer& buffer) { return buffer.texture->readFloat(); }
};

// ---- records -------------------------------------------------------------

TEST_F(CameraLightGpuTest, LightsAppendTheirRecordsToTheFrameInChainOrder)
{
    auto frame = makeFrame(2, 2, filled(4, {0, 0, 0, 0}));
    Render::RenderObject object;
    object.frameBuffer = frame.get();
    CameraLight directional;
    // Latitude 90 turns the light straight along the y axis, which the check on direction[1] below
    // expects as -1.
    directional.latitude.setValue(90, 0);
    directional.brightness.setValue(100, 0);
    directional.color.fromString("ff8000");
    CameraLightAmbient ambient;
    ambient.brightness.setValue(200, 0);
    directional.prepareVideo(object);
    ambient.prepareVideo(object);
    ASSERT_EQ(frame->lights.size(), 2u);
    const CameraLightData& first = frame->lights[0];
    EXPECT_EQ(first.type, 1);
    EXPECT_NEAR(first.direction[1], -1, 1e-6);
    EXPECT_EQ(first.color[0], 1.0f);
    // At brightness 100 the colour is stored unscaled, so the hex byte 80 arrives as 128 / 255.
    EXPECT_FLOAT_EQ(first.color[1], 128.0f / 255.0f);
    EXPECT_EQ(first.color[2], 0.0f);
    // The fourth value is the share of the frame the light leaves over, 1 - brightness / 100,
    // hence 0 at brightness 100. The lighting multiplies these shares together over the lights it
    // reads.
    EXPECT_EQ(first.color[3], 0.0f);
    const CameraLightData& second = frame->lights[1];
    EXPECT_EQ(second.type, 0);
    // Brightness scales the colour without a cap at 1: brightness 200 on the ambient light's
    // default colour gives 2.
    EXPECT_EQ(second.color[0], 2.0f);
    EXPECT_EQ(second.color[3], 0.0f);

    // A ninth light is listed; the pass reads only the first eight.
    for (int i = 0; i < 7; ++i)
        directional.prepareVideo(object);
    // Two records from above plus seven more calls. Appending has no limit of its own, so code
    // that reads this list must cut it to eight itself.
    EXPECT_EQ(frame->lights.size(), 9u);
    // Without a frame buffer nothing happens.
    Render::RenderObject bare;
    // These calls have no expectation after them; the test passes as long as they return without
    // touching the unset frame buffer.
    directional.prepareVideo(bare);
    ambient.prepareVideo(bare);
}

// ---- the lighting pass ------------------------------------------------------

// A pixel whose normal faces away from the directional light (N·L = 0) keeps
// only the ambient term: frame white, so the frame reads it back.
TEST_F(CameraLightGpuTest, AmbientTermOfTheLightBufferMultipliesTheFrame)
{
    struct Case {
        const char* name;
        std::vector<CameraLightData> lights;
        std::array<float, 3> ambient;
    };
    const Media::ColorF white{1, 1, 1, 1};
    const Media::ColorF orange{1, 0.5f, 0, 1};
    // The ambient term is the summed colours of type 0 records plus the product of the fourth
    // values over the lights. One light at 50 leaves 0.5 and two leave 0.5 × 0.5 = 0.25. In the
    // last case the ambient record's fourth value is 0, so the product 0.5 × 0 vanishes and only
    // its colour (1, 0.5, 0) remains.
    const Case cases[] = {
        {"one light at 100", {CameraLight::makeRecord(0, 0, 0, 100, white)}, {0, 0, 0}},
        {"one light at 50", {CameraLight::makeRecord(0, 0, 0, 50, white)}, {0.5f, 0.5f, 0.5f}},
        {"two lights at 50",
         {CameraLight::makeRecord(0, 0, 0, 50, white), CameraLight::makeRecord(0, 0, 0, 50, white)},
         {0.25f, 0.25f, 0.25f}},
        {"an ambient record leaves only its colour",
         {CameraLight::makeRecord(0, 0, 0, 50, white), CameraLightAmbient::makeRecord(100, orange)},
         {1, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = makeFrame(2, 1, filled(2, {1, 1, 1, 1}));
        frame->lights = c.lights;
        // Normal (0, 0, 1): away from the light at (0, 0, -1). The second
        // texel holds no surface.
        const float stored[8] = {0, 0, 1, 0.7f, 0, 0, 0, -1};
        // The float work buffer holds the frame's surface data: the normal in the first three
        // channels and the shine in the fourth. A negative shine marks a texel that the lighting
        // must skip.
        frame->getFloatWorkBuffer()->texture->upload(stored, Platform::GpuPixelLayout::Float);
        // Four equal corners interpolate to the same ray everywhere, so the view direction cannot
        // vary between the two texels.
        const CornerArray corners = {{{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}};
        output.applyCameraLights(*frame, corners);
        // The first texel becomes the ambient term with its alpha kept at 1, and the second,
        // marked -1, must stay white.
        expectHalfNear(frame->texture->readFloat(), {c.ambient[0], c.ambient[1], c.ambient[2], 1, 1, 1, 1, 1}, 1);
    }
}

// A 16 × 16 normal buffer with normals of several lengths and directions,
// shines 0, 0.7 and 1 and texels marked -1, lit by two directional lights
// and an ambient one, through corner rays that vary over the frame and
// through one ray for the whole frame (where the shine-1 texel facing the
// light has its half vector exactly on the normal).
TEST_F(CameraLightGpuTest, LightingPassAgreesWithTheTranscriptionOfTheFormula)
{
    constexpr std::uint32_t W = 16, H = 16;
    // The lengths differ from 1 on purpose, as with (0, 0, -2.5): the pass has to normalise what
    // it reads, and a missing normalisation would show as a difference from the script.
    const std::array<float, 3> normalChoices[] = {{0, 0, -1}, {0.3f, -0.2f, -1},    {0, 0, -2.5f},
                                                  {1, 0, 0},  {-0.5f, 0.5f, -0.7f}, {0.2f, 0.9f, -0.3f}};
    const float shines[] = {0, 0.7f, 1};
    // Builds one texel per pixel, cycling through the choices. The shift makes the layer's normals
    // differ from the frame's, so a pass that read the wrong normal buffer would not match.
    const auto normalBuffer = [&](std::uint32_t shift) {
        std::vector<float> texels;
        for (std::uint32_t i = 0; i < W * H; ++i) {
            const auto& n = normalChoices[(i + shift) % 6];
            // The shine advances once per round of six normals, so 18 consecutive indices pair
            // each normal with each shine. Every seventh index is overwritten with -1; index 3 is
            // the first such texel when the shift is 0.
            const float shine = (i + shift) % 7 == 3 ? -1.0f : shines[((i + shift) / 6) % 3];
            texels.insert(texels.end(), {n[0], n[1], n[2], shine});
        }
        return texels;
    };
    const auto colours = [&](float base) {
        std::vector<float> texels;
        for (std::uint32_t i = 0; i < W * H; ++i) {
            // The ramp repeats after 17 texels while a row holds 16, so each row is offset by one
            // from the row above and the colours vary down the image as well as across.
            const float t = static_cast<float>(i % 17) / 17.0f;
            texels.insert(texels.end(), {base + 0.5f * t, base + 0.25f * (1 - t), base, base + 0.1f});
        }
        return texels;
    };
    const std::vector<CameraLightData> lights = {
        CameraLight::makeRecord(0, 0, 0, 80, {1, 0.5f, 0.25f, 1}),
        CameraLight::makeRecord(30, -45, 10, 60, {0.5f, 1, 1, 1}),
        CameraLightAmbient::makeRecord(20, {0.5f, 0.5f, 1, 1}),
    };
    // Corners run top left, top right, bottom right, bottom left, matching the weights in the
    // script. The rays are interpolated first and normalised per pixel afterwards.
    const CornerArray spread = {{{-0.3f, 0.2f, -1}, {0.3f, 0.2f, -1}, {0.3f, -0.2f, -1}, {-0.3f, -0.2f, -1}}};
    const CornerArray straight = {{{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}};

    // Each turn builds a new frame, because the pass overwrites both the frame and the layer with
    // their lit colours.
    for (const CornerArray& corners : {spread, straight}) {
        auto frame = makeFrame(W, H, colours(0.3f));
        frame->lights = lights;
        frame->getFloatWorkBuffer()->texture->upload(normalBuffer(0).data(), Platform::GpuPixelLayout::Float);
        // The work buffer is the translucent layer, and the second float work buffer holds that
        // layer's normals and shines. A lower base colour keeps the layer distinct from the frame.
        frame->getWorkBuffer()->texture->upload(colours(0.1f).data(), Platform::GpuPixelLayout::Float);
        frame->getSecondFloatWorkBuffer()->texture->upload(normalBuffer(4).data(), Platform::GpuPixelLayout::Float);
        // The oracle works from what the textures hold after the upload.
        std::vector<float> input = {static_cast<float>(W), static_cast<float>(H)};
        for (const auto& corner : corners)
            input.insert(input.end(), corner.begin(), corner.end());
        input.push_back(static_cast<float>(lights.size()));
        const std::vector<float> records = recordFloats(lights);
        input.insert(input.end(), records.begin(), records.end());
        // The null entry stands for the frame's own texture, which is read directly rather than
        // through a work buffer. The order frame, normals, layer, layer normals is the one the
        // script takes its blocks in.
        for (Media::ResourceBuffer* buffer : {static_cast<Media::ResourceBuffer*>(nullptr), frame->getFloatWorkBuffer(),
                                              frame->getWorkBuffer(), frame->getSecondFloatWorkBuffer()}) {
            const std::vector<float> texels = buffer ? read(*buffer) : frame->texture->readFloat();
            input.insert(input.end(), texels.begin(), texels.end());
        }
        const std::vector<float> expected = parseFloats(runPython(kLightingOracle, floatText(input)));
        // Both images are returned one after the other: 2 × 16 × 16 × 4 = 2048 values. This has to
        // stop the test on a mismatch, since the iterator ranges below split the result at 1024.
        ASSERT_EQ(expected.size(), 2u * W * H * 4);

        // The inputs had to be read back before this call, which replaces the colours in place.
        output.applyCameraLights(*frame, corners);
        const std::vector<float> litFrame = frame->texture->readFloat();
        const std::vector<float> litLayer = read(*frame->getWorkBuffer());
        // The formula can divide zero by zero. Texel 12 has normal (0, 0, -1) and shine 1, so with
        // the straight ray a = (1 - 1)^4 = 0, the normal meets the half vector at 1 and the
        // denominator is 1 × (0 - 1) + 1 = 0. The script takes the highlight as 0 there, and the
        // shader must not write an infinity or NaN.
        for (float value : litFrame)
            ASSERT_TRUE(std::isfinite(value));
        expectHalfNear(litFrame, {expected.begin(), expected.begin() + W * H * 4}, 2);
        expectHalfNear(litLayer, {expected.begin() + W * H * 4, expected.end()}, 2);
    }
}

// ---- light bloom --------------------------------------------------------------

class RecordingBloom : public Effect::CameraLightBloom {
public:
    // One entry per blur call, in call order. It accumulates across runs, so a test has to clear
    // it before each case.
    std::vector<std::int32_t> radii;

protected:
    // Notes the radius and then runs the real blur, so the recorded bloom still produces its
    // normal image.
    void blurPasses(Media::ResourceBuffer& image, std::int32_t range) override
    {
        radii.push_back(range);
        CameraLightBloom::blurPasses(image, range);
    }
};

class CameraLightBloomTest : public CameraLightGpuTest {
protected:
    // The prototype creates the common resource and the bloom under test only shares it, so
    // createResource must come before shareResource. The assertion stops a test early if nothing
    // was shared.
    void SetUp() override
    {
        CameraLightGpuTest::SetUp();
        prototype.createResource();
        bloom.shareResource(prototype);
        ASSERT_TRUE(bloom.getCommonResource());
    }

    // Blooms the frame in place: the result is read from the frame's own texture afterwards. The
    // object needs nothing but the frame buffer for this.
    void run(Media::RenderBuffer& frame, double strength, double spread)
    {
        bloom.strength.setValue(strength, 0);
        bloom.spread.setValue(spread, 0);
        Render::RenderObject object;
        object.frameBuffer = &frame;
        bloom.controlVideo(object);
    }

    Effect::CameraLightBloom prototype;
    RecordingBloom bloom;
};

TEST_F(CameraLightBloomTest, SpreadGivesTheRadiiOfTheFourStages)
{
    struct Case {
        double spread;
        std::vector<std::int32_t> radii;
    };
    // The spread is rounded to a whole number d, and the radii are d / 16 twice, then d / 8, d / 4
    // and d / 2, all integer divisions. The first stage blurs twice, hence five entries for four
    // stages. Spread 15 gives 0, 0, 1, 3, 7; spread 1.5 rounds to 2 and leaves only the final 1;
    // spread 0.4 rounds to 0 and no blur is called.
    for (const Case& c :
         {Case{15, {0, 0, 1, 3, 7}}, Case{400, {25, 25, 50, 100, 200}}, Case{1.5, {0, 0, 0, 0, 1}}, Case{0.4, {}}}) {
        SCOPED_TRACE(c.spread);
        // Colour 2 is above luminance 1, so there is light to bloom. The frame is only 4 pixels
        // wide, so the large radii also exercise boxes far wider than the image.
        auto frame = makeFrame(4, 4, filled(16, {2, 2, 2, 1}));
        bloom.radii.clear();
        run(*frame, 100, c.spread);
        EXPECT_EQ(bloom.radii, c.radii);
    }
}

TEST_F(CameraLightBloomTest, NothingChangesWithoutStrengthSpreadOrLightAboveOne)
{
    struct Case {
        const char* name;
        double strength, spread;
        std::vector<float> colour;
    };
    // The highlight is weighted by how far luminance exceeds 1. The dim case has green at 1.05,
    // yet 0.9 × 0.299 + 1.05 × 0.587 + 0.3 × 0.114 is about 0.92, so the weight stays 0: a single
    // channel above 1 is not enough.
    const Case cases[] = {
        {"strength 0", 0, 400, {4, 4, 4, 1}},
        {"spread 0", 100, 0, {4, 4, 4, 1}},
        {"luminance exactly 1", 500, 40, {1, 1, 1, 1}},
        {"dim colours", 500, 40, {0.9f, 1.05f, 0.3f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> texels = filled(64, c.colour);
        // Changes the red of the first pixel only, so the frame is not uniform and a pass that
        // shifted or blurred it would be noticed.
        texels[0] = 0.2f;
        auto frame = makeFrame(8, 8, texels);
        // Read back instead of reusing the input, because storing 0.9 or 0.3 as a half float
        // already changes the value and the comparison below is exact.
        const std::vector<float> before = frame->texture->readFloat();
        run(*frame, c.strength, c.spread);
        EXPECT_EQ(frame->texture->readFloat(), before);
    }
}

// The bloom of a 2 × 2 patch of (4, 4, 4, 1) on a dim 32 × 32 frame: the
// highlight gives (1, 1, 1, 1) there, the blurs are box sums with a zero
// border, and each stage is added with blend 14 and g = d × s / 800. The
// transcription stores every texture as half floats, rounded toward zero.
TEST_F(CameraLightBloomTest, PatchGlowAgreesWithTheTranscriptionOfThePasses)
{
    constexpr std::uint32_t side = 32;
    std::vector<float> texels;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            // In the patch the luminance is 4 and the weight 3, and 4 × 3 is capped at 1. Outside
            // it the luminance stays below 0.2, so those pixels give no highlight of their own.
            const bool patch = (x == 10 || x == 11) && (y == 20 || y == 21);
            if (patch)
                texels.insert(texels.end(), {4, 4, 4, 1});
            else
                texels.insert(texels.end(), {0.1f + 0.01f * static_cast<float>(x % 5), 0.2f, 0.3f, 0.5f});
        }
    // Spread 40 gives radii 2, 2, 5, 10, 20 and, at strength 1, a gain of 40 / 800 = 0.05. Spread
    // 23 does not divide evenly and gives 1, 1, 2, 5, 11, with a gain of 23 × 2.5 / 800, about
    // 0.072. The box of radius 20 is 41 wide, more than the frame, so the zero border matters.
    for (auto [strength, spread] : {std::pair{100.0, 40.0}, std::pair{250.0, 23.0}}) {
        SCOPED_TRACE(spread);
        auto frame = makeFrame(side, side, texels);
        const std::vector<float> before = frame->texture->readFloat();
        const std::string oracle = R"(
import sys, numpy as np
v = [float(t) for t in sys.stdin.read().split()]
s, d, W = v[0], int(round(v[1])), int(v[2])
F = np.array(v[3:]).reshape(W, W, 4)
def h(x):
    # Stored as half floats, rounded toward zero as the device stores them.
    r = x.astype(np.float16)
    over = np.abs(r.astype(np.float64)) > np.abs(x)
    r[over] = np.nextafter(r[over], np.float16(0))
    return r.astype(np.float64)
L = F[:, :, 0] * 0.299 + F[:, :, 1] * 0.587 + F[:, :, 2] * 0.114
w = np.maximum(L - 1, 0)
A = np.zeros_like(F)
A[:, :, :3] = np.minimum(F[:, :, :3] * w[:, :, None], 1)
A[:, :, 3] = np.minimum(w, 1)
A = h(A)
def blur(A, r):
    if r == 0:
        return A
    k = 1.0 / (2 * r + 1)
    P = np.pad(A, ((0, 0), (r, r), (0, 0)))
    B = h(sum(P[:, i:i + W] for i in range(2 * r + 1)) * k)
    P = np.pad(B, ((r, r), (0, 0), (0, 0)))
    return h(sum(P[i:i + W] for i in range(2 * r + 1)) * k)
g = d * s / 800
def add(F, A):
    out = F.copy()
    out[:, :, :3] = F[:, :, :3] + A[:, :, :3] * g
    out[:, :, 3] = A[:, :, 3] * g + F[:, :, 3] * (1 - A[:, :, 3])
    return h(out)
A = blur(blur(A, d // 16), d // 16); F = add(F, A)
for r in (d // 8, d // 4, d // 2):
    A = blur(A, r); F = add(F, A)
print(' '.join(repr(float(x)) for x in F.ravel()))
)";
        // The script reads strength, spread and side in this order before the texels. Strength is
        // a percentage and goes in as a factor, 250 becoming 2.5.
        std::vector<float> input = {static_cast<float>(strength * 0.01), static_cast<float>(spread),
                                    static_cast<float>(side)};
        input.insert(input.end(), before.begin(), before.end());
        const std::vector<float> expected = parseFloats(runPython(oracle, floatText(input)));
        run(*frame, strength, spread);
        const std::vector<float> result = frame->texture->readFloat();
        expectHalfNear(result, expected, 3);
        // The glow reaches pixels around the patch, not only the patch.
        const std::size_t near = ((20 * side) + 14) * 4;
        EXPECT_GT(result[near], before[near] + 1e-3f);
    }
}

// The running sums of the compute passes give the sums of the pixel passes:
// a frame of uneven brightness bloomed both ways, radii 1 to 12.
class ForcedBloom : public Effect::CameraLightBloom {
public:
    bool compute = false;

protected:
    // Ignores the radius, so one flag forces the same kind of blur for all stages of a run instead
    // of letting the bloom choose per radius.
    bool useCompute(std::int32_t) const override { return compute; }
};

TEST_F(CameraLightBloomTest, ComputeAndPixelBlursGiveTheSameSums)
{
    // Width and height differ so that a pass mixing up rows and columns, or their lengths, would
    // give a different image.
    constexpr std::uint32_t W = 40, H = 24;
    std::vector<float> texels;
    for (std::uint32_t i = 0; i < W * H; ++i) {
        // Multiplying by 37 modulo 101 scatters the brightness: neighbouring pixels get very
        // different values, and a sum that picks up or drops the wrong pixel shows up.
        const float t = static_cast<float>((i * 37) % 101) / 101.0f;
        texels.insert(texels.end(), {0.5f + 2.5f * t, 1.5f - t, 0.2f + 3 * t * t, 0.5f + 0.5f * t});
    }
    std::vector<std::vector<float>> results;
    // The pixel passes run first, so results[0] is the reference for the compute passes. Each run
    // gets its own bloom and its own copy of the frame.
    for (bool compute : {false, true}) {
        ForcedBloom forced;
        forced.shareResource(prototype);
        forced.compute = compute;
        forced.strength.setValue(80, 0);
        forced.spread.setValue(25, 0);
        auto frame = makeFrame(W, H, texels);
        Render::RenderObject object;
        object.frameBuffer = frame.get();
        forced.controlVideo(object);
        results.push_back(frame->texture->readFloat());
    }
    EXPECT_NE(results[0], texels);
    expectHalfNear(results[1], results[0], 1);
}

// The glow reaches no further than the radii add up to (1 + 1 + 2 + 4 + 8
// for spread 16, the last by running sums): beyond, the frame keeps every
// bit, as the running sums return to exactly 0.
TEST_F(CameraLightBloomTest, GlowEndsExactlyWhereTheBoxesEnd)
{
    constexpr std::uint32_t side = 48;
    // The background has a luminance of about 0.38, so only the 2 × 2 patch set below contributes
    // light.
    std::vector<float> texels = filled(side * side, {0.25f, 0.5f, 0.125f, 1});
    for (std::uint32_t y : {4u, 5u})
        for (std::uint32_t x : {4u, 5u})
            for (std::uint32_t c = 0; c < 3; ++c)
                texels[(y * side + x) * 4 + c] = 3.3f;
    auto frame = makeFrame(side, side, texels);
    const std::vector<float> before = frame->texture->readFloat();
    // Strength 500 makes the gain 16 × 5 / 800 = 0.1, which helps a leftover in the running sums
    // to become visible in the frame.
    run(*frame, 500, 16);
    const std::vector<float> after = frame->texture->readFloat();
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            const std::size_t at = (y * side + x) * 4;
            // The patch ends at 5 and the radii add up to 16, so 21 is the last column and row the
            // glow can touch. Boxes are square, so going past 21 on either axis is enough to be
            // out of reach. To the left and above, the reach runs past the frame's edge.
            const bool reached = x <= 5 + 16 && y <= 5 + 16;
            if (!reached) {
                EXPECT_EQ(after[at], before[at]) << x << ", " << y;
            }
        }
    // Pixel (14, 5) is 9 from the patch. The stages before the last reach only 1 + 1 + 2 + 4 = 8,
    // so light here has to come from the radius 8 blur.
    const std::size_t inside = (5 * side + 14) * 4;
    EXPECT_GT(after[inside], before[inside]);
}

TEST_F(CameraLightBloomTest, WorkTexturesAreKeptWhileTheFrameSizeStays)
{
    auto frame = makeFrame(8, 8, filled(64, {2, 2, 2, 1}));
    run(*frame, 100, 40);
    // These pointers do not own the textures. They serve only for comparing addresses and must not
    // be dereferenced after a run that may have replaced the textures.
    const Media::ResourceBuffer* light = bloom.getCommonResource()->light.get();
    const Media::ResourceBuffer* work = bloom.getCommonResource()->work.get();
    auto again = makeFrame(8, 8, filled(64, {2, 2, 2, 1}));
    run(*again, 100, 40);
    EXPECT_EQ(bloom.getCommonResource()->light.get(), light);
    EXPECT_EQ(bloom.getCommonResource()->work.get(), work);
    // The same frame gives the same result the second time.
    EXPECT_EQ(again->texture->readFloat(), frame->texture->readFloat());
    // Only the height changes, so a size check that looked at the width alone would keep the old
    // texture and fail below.
    auto larger = makeFrame(8, 4, filled(32, {2, 2, 2, 1}));
    run(*larger, 100, 40);
    EXPECT_EQ(bloom.getCommonResource()->light->getHeight(), 4u);
}

// ---- material and camera options on drawn objects ----------------------------

class FakeCamera : public Effect::CameraControl {
public:
    // The tests never clone this camera, so there is nothing to return.
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// A camera at the default eye (view depth z + 1024, one unit one pixel at z =
// 0) as the output tests place it.
std::shared_ptr<Edit::Object> makeCamera(std::uint32_t width, std::uint32_t height)
{
    auto camera = std::make_shared<FakeCamera>();
    // The matrix is set directly, so the drawing tests need no controlVideo call to open a camera
    // scope. View comes before projection in the product, the same order the scope test expects.
    camera->viewProjectionMatrix =
        Effect::CameraView{}.getViewMatrix() * Effect::CameraView::getProjectionMatrix(1024, width, height);
    auto object = std::make_shared<Edit::Object>();
    object->effects.push_back(camera);
    return object;
}

class CameraFilterDrawTest : public CameraLightGpuTest {
protected:
    static constexpr std::uint32_t side = 8;

    // What one draw leaves behind: the finished frame after the layer is resolved, and the stored
    // normals with the shine in the fourth channel.
    struct Drawn {
        std::vector<float> frame;
        std::vector<float> normals;
    };

    // A 4 × 4 image drawn at z = 0 through the filter (if any), in a scope
    // with one light; rotationY turns it.
    Drawn draw(Effect::EffectBase* filter, float rotationY = 0, bool lit = true)
    {
        // The frame starts fully transparent, so an alpha above 0 after the draw means the object
        // was drawn there.
        auto frame = makeFrame(side, side, filled(side * side, {0, 0, 0, 0}));
        if (lit)
            frame->lights.push_back(CameraLight::makeRecord(0, 0, 0, 50, {1, 1, 1, 1}));
        auto image = makeBuffer(4, 4, filled(16, {0.5f, 0.25f, 1, 1}));
        Render::RenderObject object;
        object.frameBuffer = frame.get();
        object.cameraObject = makeCamera(side, side);
        object.rotationY = rotationY;
        std::unique_ptr<Media::ResourceBuffer> kept = std::move(image);
        if (filter) {
            // The plain pointer is taken before ownership moves into the filter, so the returned
            // image can be compared with it. The filters under test act through the object's state
            // and must hand the same image back.
            Media::ResourceBuffer* given = kept.get();
            kept = filter->filterVideo(object, std::move(kept));
            EXPECT_EQ(kept.get(), given) << "the very image comes back";
        }
        output.drawObject(object, *frame, kept.get());
        // Lighting must come before the resolve: it lights the frame and the translucent layer
        // separately, each with its own normals, and the resolve then merges the layer into the
        // frame.
        if (lit) {
            const CornerArray corners = Effect::CameraControl::getCornerRays(Effect::CameraView{}, side, side);
            output.applyCameraLights(*frame, corners);
        }
        output.resolveTransparentLayer(*frame);
        return {frame->texture->readFloat(), read(*frame->getFloatWorkBuffer())};
    }
};

TEST_F(CameraFilterDrawTest, MaterialAtSeventyChangesNothingAndThirtyWritesItsShine)
{
    const Drawn plain = draw(nullptr);
    Effect::MaterialSetting material;
    const Drawn seventy = draw(&material);
    // Compared exactly, not within a tolerance: a filter at its defaults must give the same bits
    // as no filter at all.
    EXPECT_EQ(seventy.frame, plain.frame);
    EXPECT_EQ(seventy.normals, plain.normals);
    // The object covers the centre pixel; its stored shine is the
    // material's.
    const std::size_t centre = ((side / 2) * side + side / 2) * 4;
    EXPECT_NEAR(plain.normals[centre + 3], 0.7f, TestSupport::halfStep(0.7f));
    // Shine is a percentage, so 30 is stored as 0.3, within half-float precision.
    material.shine.setValue(30, 0);
    const Drawn thirty = draw(&material);
    EXPECT_NEAR(thirty.normals[centre + 3], 0.3f, TestSupport::halfStep(0.3f));
    EXPECT_NE(thirty.frame, plain.frame) << "a duller surface is lit differently";
}

TEST_F(CameraFilterDrawTest, CameraOptionsStandardChangesNothingAndCullingHidesTheBack)
{
    Effect::CameraOption option;
    const Drawn plain = draw(nullptr);
    const Drawn standard = draw(&option);
    EXPECT_EQ(standard.frame, plain.frame);
    EXPECT_EQ(standard.normals, plain.normals);

    // Turned 180° about y the quad shows its back: drawn without culling,
    // hidden with it.
    const std::size_t centre = ((side / 2) * side + side / 2) * 4;
    // Drawn without a light, so the result depends on culling alone and not on how a surface
    // turned away would be lit.
    const Drawn back = draw(&option, 180, false);
    EXPECT_GT(back.frame[centre + 3], 0.5f);
    option.hideBackFaces.value = true;
    const Drawn hidden = draw(&option, 180, false);
    // The whole frame is compared, so not even an edge pixel of the hidden back may remain.
    EXPECT_EQ(hidden.frame, filled(side * side, {0, 0, 0, 0}));
    // Its front is still drawn.
    const Drawn front = draw(&option, 0, false);
    EXPECT_GT(front.frame[centre + 3], 0.5f);
}

// ---- a whole camera scope ------------------------------------------------------

using Journal = std::vector<std::string>;

// Writes the closing steps to the journal and then runs the real ones, so the order is observed on
// a scope that does its full work. It keeps a reference, so the journal must outlive the camera.
class JournalCamera : public Effect::CameraControl {
public:
    explicit JournalCamera(Journal& journal) : journal(journal) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    Journal& journal;

protected:
    void lightScope(Render::RenderObject& object, const std::array<CornerVector, 4>& corners) override
    {
        // The light count is taken when the lighting starts, which shows that the records are
        // still in the frame's list at that point.
        journal.push_back("lighting of " + std::to_string(object.frameBuffer->lights.size()) + " lights");
        CameraControl::lightScope(object, corners);
    }
    // Left empty so that no guides are drawn into the frame whose pixels the test compares.
    void drawGuides(Render::RenderObject&) override {}
    void resolveScope(Render::RenderObject& object) override
    {
        journal.push_back("resolve");
        CameraControl::resolveScope(object);
    }
};

// Notes the call before the real bloom runs. Like the camera, it only refers to the journal and
// must not outlive it.
class JournalBloom : public Effect::CameraLightBloom {
public:
    explicit JournalBloom(Journal& journal) : journal(journal) {}
    void controlVideo(Render::RenderObject& object) override
    {
        journal.push_back("bloom");
        CameraLightBloom::controlVideo(object);
    }
    Journal& journal;
};

TEST_F(CameraLightGpuTest, ScopeAppendsLightsAndRunsScriptsBeforeTheMatrixAndBloomsAfterTheResolve)
{
    // Declared first and therefore destroyed last, after the camera, the bloom and the engine's
    // action that refer to it.
    Journal journal;
    Plugin::ScriptService scripts;
    auto engine = std::make_shared<ScriptTest::FakeEngine>();
    scripts.registerPlugin(engine);

    auto camera = std::make_shared<JournalCamera>(journal);
    auto light = std::make_shared<CameraLight>();
    auto scriptPrototype = std::make_shared<Effect::CameraScript>(L"寄り");
    // The resource and the script text are set on the prototype before create() makes the instance
    // that goes into the chain. The text "closer" is also the key under which the fake engine
    // looks up its answer.
    scriptPrototype->createResource();
    scriptPrototype->setScriptText({L"寄り", "closer"}, {}, nullptr, nullptr);
    auto script = scriptPrototype->create();
    auto bloomPrototype = std::make_shared<Effect::CameraLightBloom>();
    bloomPrototype->createResource();
    auto bloom = std::make_shared<JournalBloom>(journal);
    bloom->shareResource(*bloomPrototype);
    bloom->spread.setValue(8, 0);
    // Runs in place of a real script. It notes how many lights are already listed, then moves the
    // camera through the scope's control, as a script would.
    engine->answers["closer"].action = [&](Plugin::ScriptPluginInstance& run) {
        Render::RenderObject& context = run.getRenderVideoTarget();
        journal.push_back("script after " + std::to_string(context.frameBuffer->lights.size()) + " lights");
        Effect::CameraControl& control = Effect::CameraControl::scopeCameraControl(context);
        // This is a copy, so the changed z takes effect only once setCameraParam writes the whole
        // set back.
        auto param = control.getCameraParam();
        param[static_cast<std::size_t>(Effect::CameraControl::cameraParamIndex("z"))] = -512;
        control.setCameraParam(param);
    };

    Edit::Scene scene{0};
    scene.setFrameSize(8, 8);
    auto cameraObject = std::make_shared<Edit::Object>();
    cameraObject->start = 0;
    cameraObject->end = 9;
    // The chain order is what the test relies on: the light stands before the script, so the
    // script sees one record, and the bloom comes last.
    cameraObject->effects = {camera, light, script, bloom};
    scene.addObject(cameraObject);
    auto frame = makeFrame(8, 8, filled(64, {3, 3, 3, 1}));
    Render::RenderVideoWorker worker;
    Render::RenderObject context;
    context.scene = &scene;
    context.frameBuffer = frame.get();
    context.videoWorker = &worker;
    context.setCurrentObject(cameraObject.get());

    // The first call opens the scope: it appends the light, runs the script and then computes the
    // matrix. The journal must hold the script's entry alone, with no lighting or bloom yet.
    camera->controlVideo(context);
    EXPECT_EQ(journal, Journal{"script after 1 lights"});
    // The default eye is at z = -1024, so -512 can only come from the script. A matrix computed
    // before the script ran would still use the old eye.
    EXPECT_EQ(camera->viewRecord.eye[2], -512.0f) << "the matrix comes from the script's camera";
    EXPECT_EQ(camera->viewProjectionMatrix,
              camera->viewRecord.getViewMatrix() * Effect::CameraView::getProjectionMatrix(1024, 8, 8));

    // Closing: lighting, resolve, then the bloom on the finished frame.
    const std::vector<float> before = frame->texture->readFloat();
    // The second call on the same context closes the scope the first one opened. The bloom waits
    // for this call although it sits in the same chain as the light and the script.
    camera->controlVideo(context);
    EXPECT_EQ(journal, (Journal{"script after 1 lights", "lighting of 1 lights", "resolve", "bloom"}));
    // No normals were stored, so the lighting left the frame; the bloom of
    // a frame at luminance 3 brightened it.
    EXPECT_GT(frame->texture->readFloat()[0], before[0]);
}

} // namespace
} // namespace CameraLightGpu
