// The image-pass pixel shaders of the built-in table, drawn on tiny work
// textures and read back; expected values by hand from each formula, from
// the colour-table numbers of the YUV conversion, or from a numpy
// transcription (resampling).

#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "media/ResourceBuffer.h"
#include "shader/ShaderList.h"

#include "shader/ImagePassTestSupport.h"
#include "support/GpuServices.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using TestSupport::expectHalfNear;
using TestSupport::sharedConstants;

using ImagePassShaderTest = TestSupport::ImagePassTest;

// A row of texels whose red channel counts the columns: (x, 1, 0.5, 1) for
// x = 0 .. width − 1.
std::vector<float> countingRow(int width)
{
    std::vector<float> texels;
    for (int x = 0; x < width; ++x)
        texels.insert(texels.end(), {static_cast<float>(x), 1, 0.5f, 1});
    return texels;
}

std::vector<float> redChannel(const std::vector<float>& texels)
{
    std::vector<float> red;
    for (std::size_t i = 0; i < texels.size(); i += 4)
        red.push_back(texels[i]);
    return red;
}

TEST_F(ImagePassShaderTest, CopyOffsetLeavesUncoveredTexelsTransparentAndTheClampVariantRepeatsTheEdge)
{
    auto source = makeBuffer(8, 1, countingRow(8));
    struct Case {
        std::int32_t x;
        std::int32_t y;
        std::vector<float> offsetRed; // red of copyOffsetShader per column
        std::vector<float> clampRed;  // red of copyOffsetClampShader
    };
    const Case cases[] = {
        {5, 0, {5, 6, 7, 0, 0, 0, 0, 0}, {5, 6, 7, 7, 7, 7, 7, 7}},
        {-2, 0, {0, 0, 0, 1, 2, 3, 4, 5}, {0, 0, 0, 1, 2, 3, 4, 5}},
        {1, 1, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 7}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "offset (" << test.x << ", " << test.y << ")");
        const auto constants = sharedConstants({test.x, test.y});
        auto shifted = run(table().copyOffsetShader, source.get(), 8, 1, constants);
        EXPECT_EQ(redChannel(shifted), test.offsetRed);
        // Uncovered texels are (0, 0, 0, 0), not just red 0.
        if (test.x == 5) {
            EXPECT_THAT(std::vector<float>(shifted.begin() + 12, shifted.end()), testing::Each(0.0f));
        }
        auto clamped = run(table().copyOffsetClampShader, source.get(), 8, 1, constants);
        EXPECT_EQ(redChannel(clamped), test.clampRed);
        EXPECT_EQ(clamped[3 * 4 + 3], 1.0f);
    }
}

TEST_F(ImagePassShaderTest, BoxShrinkAveragesStepTexelsWithTheEdgeStandingInBeyondIt)
{
    auto row = makeBuffer(5, 1, countingRow(5));
    auto column = makeBuffer(1, 5, countingRow(5));
    struct Case {
        std::int32_t step;
        std::int32_t offset;
        std::vector<float> red;
    };
    const Case cases[] = {
        {2, 0, {0.5f, 2.5f, 4}},                           // (0, 1), (2, 3), (4, 4)
        {2, -1, {0, 1.5f, 3.5f}},                          // (0, 0), (1, 2), (3, 4)
        {3, 1, {2, 4}},                                    // (1, 2, 3), (4, 4, 4)
        {1, 0, {0, 1, 2, 3, 4}},  {0, 0, {0, 1, 2, 3, 4}}, // a step below 1 counts as 1: no division by zero
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "step " << test.step << ", offset " << test.offset);
        const auto constants = sharedConstants({test.step, test.offset});
        const auto count = static_cast<std::uint32_t>(test.red.size());
        auto horizontal = run(table().boxShrinkHorizontalShader, row.get(), count, 1, constants);
        EXPECT_EQ(redChannel(horizontal), test.red);
        EXPECT_EQ(horizontal[1], 1.0f);
        EXPECT_EQ(horizontal[3], 1.0f);
        auto vertical = run(table().boxShrinkVerticalShader, column.get(), 1, count, constants);
        EXPECT_EQ(redChannel(vertical), test.red);
    }
    // Rows below the source read 0.
    auto tall = run(table().boxShrinkHorizontalShader, row.get(), 3, 2, sharedConstants({2, 0}));
    EXPECT_THAT(std::vector<float>(tall.begin() + 12, tall.end()), testing::Each(0.0f));
}

// The numpy transcription of the area-averaging resample: bilinear samples
// through a clamping sampler (texel centres at i + 0.5), one at the centre of
// the footprint when it is below 1.05 texels on both axes, else n × m on a
// grid over it, n = clamp(trunc(g·0.5 + 1.5), 1, 16) per axis.
constexpr const char* resampleOracle = R"python(
import sys
import numpy as np
data = sys.stdin.read().split()
sw, sh, tw, th = (int(v) for v in data[:4])
rx, ry = float(data[4]), float(data[5])
src = np.array([float(v) for v in data[6:]], dtype=np.float64).reshape(sh, sw, 4)

def bilinear(u, v):
    x = u * sw - 0.5
    y = v * sh - 0.5
    x0 = int(np.floor(x)); y0 = int(np.floor(y))
    fx = x - x0; fy = y - y0
    def texel(i, j):
        return src[min(max(j, 0), sh - 1), min(max(i, 0), sw - 1)]
    return ((1 - fx) * (1 - fy) * texel(x0, y0) + fx * (1 - fy) * texel(x0 + 1, y0)
            + (1 - fx) * fy * texel(x0, y0 + 1) + fx * fy * texel(x0 + 1, y0 + 1))

gx, gy = abs(rx), abs(ry)
out = []
for py in range(th):
    for px in range(tw):
        cu = (px + 0.5) * rx / sw
        cv = (py + 0.5) * ry / sh
        if gx < 1.05 and gy < 1.05:
            c = bilinear(cu, cv)
        else:
            nx = min(max(int(gx * 0.5 + 1.5), 1), 16)
            ny = min(max(int(gy * 0.5 + 1.5), 1), 16)
            eu, ev = gx / sw, gy / sh
            su, sv = eu / nx, ev / ny
            c = np.zeros(4)
            for j in range(ny):
                for i in range(nx):
                    c += bilinear(cu - eu / 2 + su / 2 + su * i, cv - ev / 2 + sv / 2 + sv * j)
            c /= nx * ny
        out.extend(c)
print(" ".join(repr(float(v)) for v in out))
)python";

TEST_F(ImagePassShaderTest, ResampleMatchesAnAreaAveragingTranscription)
{
    // A 16 × 16 source of scattered values (a fixed linear congruential
    // sequence), so that averages over different footprints differ.
    std::vector<float> texels;
    std::uint32_t state = 12345;
    for (int i = 0; i < 16 * 16 * 4; ++i) {
        state = state * 1664525u + 1013904223u;
        texels.push_back(static_cast<float>(state >> 20) / 4096.0f);
    }
    auto source = makeBuffer(16, 16, texels);
    direct3D().bindPixelSampler0(resources().samplerStateList[1].createResource()); // linear, clamped

    struct Case {
        float rx;
        float ry;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {4, 4, 4, 4},       // 3 × 3 samples per pixel
        {0.5f, 0.5f, 8, 8}, // one bilinear sample
        {2, 2, 8, 8},       // 2 × 2
        {3, 0.5f, 5, 8},    // 3 × 1: the footprint is large on one axis only
        {1, 1, 16, 16},     // one sample at each texel centre: a copy
        {40, 40, 1, 1},     // 21 per axis, limited to 16
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "inverse ratio (" << test.rx << ", " << test.ry << ")");
        auto result =
            run(table().resampleShader, source.get(), test.width, test.height, sharedConstants({test.rx, test.ry}));
        const std::string input = std::to_string(16) + " 16 " + std::to_string(test.width) + " " +
                                  std::to_string(test.height) + " " + TestSupport::floatText({test.rx, test.ry}) +
                                  TestSupport::floatText(texels);
        const auto expected = TestSupport::parseFloats(TestSupport::runPython(resampleOracle, input));
        ASSERT_EQ(result.size(), expected.size());
        // Filter weights of a GPU carry 8 fractional bits; values here are below 1.
        for (std::size_t i = 0; i < result.size(); ++i)
            EXPECT_NEAR(result[i], expected[i], 4e-3) << "at element " << i;
    }
    // The one-sample case is a plain copy at ratio 1.
    auto copy = run(table().resampleShader, source.get(), 16, 16, sharedConstants({1.0f, 1.0f}));
    expectHalfNear(copy, source->texture->readFloat());
}

TEST_F(ImagePassShaderTest, PerTexelPassesMatchTheirFormulas)
{
    using Texel = std::array<float, 4>;
    const std::vector<Texel> inputs = {
        {0.2f, 0.4f, 0.6f, 0.8f}, {0.5f, 0.25f, 1.5f, 0.5f}, {-0.25f, 0.75f, 0.1f, 1}, {0.3f, 0.2f, 0.1f, 0}};
    std::vector<float> texels;
    for (const auto& texel : inputs)
        texels.insert(texels.end(), texel.begin(), texel.end());
    auto source = makeBuffer(4, 1, texels);
    // The formulas start from the texels as stored (half floats), so only the
    // conversion of the result is left to the tolerance.
    const auto stored = source->texture->readFloat();
    std::vector<Texel> storedInputs(inputs.size());
    for (std::size_t i = 0; i < stored.size(); ++i)
        storedInputs[i / 4][i % 4] = stored[i];

    auto luma = [](const Texel& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; };
    auto saturate = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    struct Case {
        const char* name;
        Media::PixelShader& shader;
        Shader::SharedConstants constants;
        std::function<Texel(const Texel&)> formula;
        int steps; // half-float steps allowed
    };
    const float base = 1.15f;
    const Case cases[] = {
        {"copy", table().copyShader, {}, [](const Texel& c) { return c; }, 0},
        {"premultiply",
         table().premultiplyShader,
         {},
         [](const Texel& c) {
             return Texel{c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
         },
         1},
        {"unpremultiply",
         table().unpremultiplyShader,
         {},
         [](const Texel& c) {
             return c[3] == 0 ? Texel{0, 0, 0, 0} : Texel{c[0] / c[3], c[1] / c[3], c[2] / c[3], c[3]};
         },
         1},
        {"unpremultiplyRead",
         table().unpremultiplyReadShader,
         {},
         [&](const Texel& c) {
             Texel out{};
             for (int i = 0; i < 3; ++i)
                 out[i] = c[3] == 0 ? (c[i] > 0 ? 1.0f : 0.0f) : saturate(c[i] / c[3]);
             out[3] = saturate(c[3]);
             return out;
         },
         1},
        {"opaque",
         table().opaqueShader,
         {},
         [](const Texel& c) {
             return Texel{c[0], c[1], c[2], 1};
         },
         0},
        {"clampPremultiplied",
         table().clampPremultipliedShader,
         {},
         [&](const Texel& c) {
             const float a = saturate(c[3]);
             return Texel{std::clamp(c[0], 0.0f, a), std::clamp(c[1], 0.0f, a), std::clamp(c[2], 0.0f, a), a};
         },
         0},
        {"saturate",
         table().saturateShader,
         {},
         [&](const Texel& c) {
             return Texel{saturate(c[0]), saturate(c[1]), saturate(c[2]), saturate(c[3])};
         },
         0},
        {"alpha", table().alphaShader, sharedConstants({0.5f}),
         [](const Texel& c) {
             return Texel{c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f, c[3] * 0.5f};
         },
         1},
        {"colorizeAlpha", table().colorizeAlphaShader, sharedConstants({0.2f, 0.4f, 0.6f, 0.8f}),
         [](const Texel& c) {
             return Texel{c[3] * 0.2f, c[3] * 0.4f, c[3] * 0.6f, c[3] * 0.8f};
         },
         1},
        {"brightPass", table().brightPassShader, sharedConstants({0.25f, 2.0f, 0.75f}),
         [&](const Texel& c) {
             const float w = std::max(luma(c) - 0.25f, 0.0f) * 2.0f;
             return Texel{std::min(c[0] * w, 0.75f), std::min(c[1] * w, 0.75f), std::min(c[2] * w, 0.75f),
                          std::min(w, 1.0f)};
         },
         1},
        {"exp", table().expShader, sharedConstants({base}),
         [&](const Texel& c) {
             auto e = [&](float v) { return std::exp(saturate(v) * base + 1); };
             return Texel{e(c[0]), e(c[1]), e(c[2]), c[3]};
         },
         2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<float> expected;
        for (const auto& texel : storedInputs) {
            const Texel result = test.formula(texel);
            expected.insert(expected.end(), result.begin(), result.end());
        }
        expectHalfNear(run(test.shader, source.get(), 4, 1, test.constants), expected, std::max(test.steps, 1));
    }

    // The two fills read no texture.
    expectHalfNear(run(table().fillWhiteShader, nullptr, 2, 1), {1, 1, 1, 1, 1, 1, 1, 1});
    expectHalfNear(run(table().fillColorShader, nullptr, 1, 1, sharedConstants({0.5f, -0.25f, 2.0f, 0.75f})),
                   {0.5f, -0.25f, 2.0f, 0.75f});
}

TEST_F(ImagePassShaderTest, LogUndoesExpAndNeverGivesNaN)
{
    const float base = 1.6f;
    auto source = makeBuffer(3, 1, {0.1f, 0.5f, 0.9f, 1, 0, 1, 0.25f, 0.5f, 0.75f, 0, 0.5f, 0.25f});
    auto emphasised = std::make_unique<Media::ResourceBuffer>(3, 1);
    table().constants = sharedConstants({base});
    table().uploadConstants();
    table().expShader.drawResourceToResource(*emphasised, *source, table().constantBuffer, nullptr);
    // (ln(e^(v·base + 1)) − 1) ÷ base = v for v in 0 .. 1.
    auto restored = run(table().logShader, emphasised.get(), 3, 1, sharedConstants({1 / base}));
    // e^(v·base + 1) is stored as a half float (relative error 2^−11), which
    // the logarithm turns into an absolute error of about 2^−11 ÷ base.
    const auto original = source->texture->readFloat();
    for (std::size_t i = 0; i < original.size(); ++i)
        EXPECT_NEAR(restored[i], original[i], 1e-3) << "at element " << i;

    // Zero and negative channels (which expShader never makes) stay finite,
    // and like every channel below e they give 0, not a negative colour. A
    // texel without alpha gives transparent black whatever its colour.
    auto dark = makeBuffer(3, 1, {0, -1, 1, 1, -0.5f, 0, 2.718281828f, 0.5f, 3, 8, 2.75f, 0});
    auto logged = run(table().logShader, dark.get(), 3, 1, sharedConstants({0.5f}));
    for (float value : logged)
        EXPECT_TRUE(std::isfinite(value)) << value;
    EXPECT_THAT(logged,
                testing::ElementsAreArray({testing::FloatEq(0), testing::FloatEq(0), testing::FloatEq(0),
                                           testing::FloatEq(1), testing::FloatEq(0), testing::FloatEq(0),
                                           testing::FloatNear(0, 1e-3f), testing::FloatEq(0.5f), testing::FloatEq(0),
                                           testing::FloatEq(0), testing::FloatEq(0), testing::FloatEq(0)}));
}

// The numpy transcription of light emphasis around a blur: exp of each
// saturated channel × base + 1, a three-texel box blur along the row that
// reads transparent black outside the picture, then (ln − 1) ÷ base. The
// result is a premultiplied colour: channels below 0 become 0 and a texel
// without alpha is transparent black.
constexpr const char* emphasisedBlurOracle = R"python(
import sys
import numpy as np
data = sys.stdin.read().split()
base = float(data[0])
picture = np.array([float(v) for v in data[1:]], dtype=np.float64).reshape(-1, 4)
emphasised = picture.copy()
emphasised[:, :3] = np.exp(np.clip(picture[:, :3], 0, 1) * base + 1)
padded = np.vstack([np.zeros((1, 4)), emphasised, np.zeros((1, 4))])
blurred = (padded[:-2] + padded[1:-1] + padded[2:]) / 3
restored = blurred.copy()
tiny = float(np.finfo(np.float32).tiny)
restored[:, :3] = np.maximum((np.log(np.maximum(blurred[:, :3], tiny)) - 1) / base, 0)
restored[blurred[:, 3] <= 0, :3] = 0
print(" ".join(repr(float(v)) for v in restored.ravel()))
)python";

TEST_F(ImagePassShaderTest, LogAfterABlurThatReadOutsideThePictureGivesNoNegativeColour)
{
    // Premultiplied texels: transparent black at the left edge and in a run
    // of three, an opaque texel at the right edge.
    const std::vector<float> picture = {0, 0, 0, 0, 0.6f, 0, 0.3f, 0.6f, 0.9f, 0.5f, 0.1f, 1, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0,    0, 0,    0,    0.2f, 0.7f, 0.4f, 1, 1, 1, 1, 1};
    const std::uint32_t width = 8;
    const float base = 1.6f;
    auto source = makeBuffer(width, 1, picture);
    const auto emphasised = run(table().expShader, source.get(), width, 1, sharedConstants({base}));
    // The blur, as a blur filter runs it between the two passes: outside the
    // picture it reads 0.
    std::vector<float> blurred(emphasised.size(), 0.0f);
    for (std::uint32_t x = 0; x < width; ++x)
        for (int dx = -1; dx <= 1; ++dx) {
            const int at = static_cast<int>(x) + dx;
            if (at < 0 || at >= static_cast<int>(width))
                continue;
            for (int c = 0; c < 4; ++c)
                blurred[x * 4 + c] += emphasised[at * 4 + c] / 3;
        }
    auto blurredBuffer = makeBuffer(width, 1, blurred);
    const auto restored = run(table().logShader, blurredBuffer.get(), width, 1, sharedConstants({1 / base}));

    const auto expected = TestSupport::parseFloats(
        TestSupport::runPython(emphasisedBlurOracle, TestSupport::floatText({base}) + TestSupport::floatText(picture)));
    ASSERT_EQ(restored.size(), expected.size());
    // Each texel went through two half-float stores before the logarithm
    // (relative error 2^−10, absolute 2^−10 ÷ base after it) and one after.
    for (std::size_t i = 0; i < restored.size(); ++i) {
        EXPECT_GE(restored[i], 0.0f) << "at element " << i;
        EXPECT_NEAR(restored[i], expected[i], 2e-3) << "at element " << i;
    }
    // The middle of the transparent run is exactly transparent black.
    EXPECT_THAT(std::vector<float>(restored.begin() + 16, restored.begin() + 20), testing::Each(0.0f));
}

TEST_F(ImagePassShaderTest, ReadsOutsideTheSourceGiveZero)
{
    auto source = makeBuffer(2, 2, filled(4, {0.5f, 0.25f, 1, 1}));
    auto copied = run(table().copyShader, source.get(), 3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const float expected = x < 2 && y < 2 ? 1.0f : 0.0f;
            EXPECT_EQ(copied[(y * 3 + x) * 4 + 3], expected) << "at (" << x << ", " << y << ")";
        }
    // alphaOffsetShader: alpha at byte 0, offset at byte 4.
    auto source2 = makeBuffer(2, 1, {0.5f, 0, 0, 0.5f, 0, 1, 0, 1});
    expectHalfNear(run(table().alphaOffsetShader, source2.get(), 2, 1, sharedConstants({0.5f, 1, 0})),
                   {0, 0.5f, 0, 0.5f, 0, 0, 0, 0});
    expectHalfNear(run(table().alphaOffsetShader, source2.get(), 2, 1, sharedConstants({0.25f, -1, 0})),
                   {0, 0, 0, 0, 0.125f, 0, 0, 0.125f});
}

TEST_F(ImagePassShaderTest, WipeMaskOpensDarkPartsFirstWithASmoothEdge)
{
    // Black, white, mid grey and a colour (luma 0.5445).
    auto image = makeBuffer(2, 2, {0, 0, 0, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 1, 0.3f, 0.6f, 0.9f, 1});
    direct3D().bindPixelSampler0(resources().samplerStateList[1].createResource());
    auto smooth = [](float t) { return t * t * (3 - 2 * t); };
    auto expectedMask = [&](std::vector<float> lumas, float low, float high) {
        std::vector<float> texels;
        for (float luma : lumas) {
            const float level = 1 - luma - low;
            float t = high != low ? std::clamp(level / (high - low), 0.0f, 1.0f) : (level > 0 ? 1.0f : 0.0f);
            texels.insert(texels.end(), {0, 0, 0, smooth(t)});
        }
        return texels;
    };
    const auto stored = image->texture->readFloat();
    std::vector<float> lumas;
    for (std::size_t i = 0; i < stored.size(); i += 4)
        lumas.push_back(0.299f * stored[i] + 0.587f * stored[i + 1] + 0.114f * stored[i + 2]);
    // limitMin at 0, limitMax at 4, scale at 8.
    expectHalfNear(run(table().wipeMaskShader, image.get(), 2, 2, sharedConstants({0.2f, 0.8f, 1.0f, 1.0f})),
                   expectedMask(lumas, 0.2f, 0.8f), 2);
    // Equal limits: a hard edge, and no NaN where the level is exactly 0.
    expectHalfNear(run(table().wipeMaskShader, image.get(), 2, 2, sharedConstants({0.5f, 0.5f, 1.0f, 1.0f})),
                   expectedMask(lumas, 0.5f, 0.5f));
    // Scale 0 samples the image's centre everywhere: the mean of the four.
    float mean = 0;
    for (float luma : lumas)
        mean += luma / 4;
    expectHalfNear(run(table().wipeMaskShader, image.get(), 2, 2, sharedConstants({0.2f, 0.8f, 0.0f, 0.0f})),
                   expectedMask({mean, mean, mean, mean}, 0.2f, 0.8f), 2);
}

// The 8-bit limited-range transforms of the BT.601 colour table entry, made
// as the colour tables make them from the entry's 3 × 3 matrix.
struct Transform {
    float bytes[20] = {}; // rows 0..3 at 0, 16, 32, 48; offset at 64
};

Transform limitedYuvToRgb()
{
    const double m[3][3] = {{1, 0, 1.402}, {1, -0.344, -0.714}, {1, 1.772, 0}};
    Transform t;
    for (int i = 0; i < 3; ++i) {
        // Input channels arrive as (U, Y, V).
        t.bytes[i * 4 + 0] = static_cast<float>(m[i][1] * 255 / 224);
        t.bytes[i * 4 + 1] = static_cast<float>(m[i][0] * 255 / 219);
        t.bytes[i * 4 + 2] = static_cast<float>(m[i][2] * 255 / 224);
    }
    t.bytes[15] = 1;
    t.bytes[16] = -128.0f / 255;
    t.bytes[17] = -16.0f / 255;
    t.bytes[18] = -128.0f / 255;
    return t;
}

Transform limitedRgbToYuv()
{
    const double m[3][3] = {{0.299, 0.587, 0.114}, {-0.169, -0.331, 0.5}, {0.5, -0.419, -0.081}};
    Transform t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.bytes[i * 4 + j] = static_cast<float>(m[i][j] * (i == 0 ? 219.0 : 224.0) / 255);
    t.bytes[15] = 1;
    t.bytes[16] = 16.0f / 255;
    t.bytes[17] = 128.0f / 255;
    t.bytes[18] = 128.0f / 255;
    return t;
}

std::vector<float> applyRows(const Transform& t, std::array<float, 4> c, bool offsetFirst)
{
    std::vector<float> out(4);
    if (offsetFirst)
        for (int k = 0; k < 4; ++k)
            c[static_cast<std::size_t>(k)] += t.bytes[16 + k];
    for (int k = 0; k < 4; ++k) {
        double sum = 0;
        for (int j = 0; j < 4; ++j)
            sum += static_cast<double>(t.bytes[k * 4 + j]) * c[static_cast<std::size_t>(j)];
        out[static_cast<std::size_t>(k)] = static_cast<float>(sum + (offsetFirst ? 0 : t.bytes[16 + k]));
    }
    return out;
}

TEST_F(ImagePassShaderTest, YuvConversionsApplyTheTransformRowsAndOffset)
{
    Media::ConstantBufferCommon constants;

    // YUV to RGB: (U, Y, V) texels of limited range; alpha comes out 1.
    const Transform toRgb = limitedYuvToRgb();
    constants.create(toRgb.bytes, 80);
    auto yuv = makeBuffer(3, 1,
                          {128 / 255.0f, 16 / 255.0f, 128 / 255.0f, 0.25f, 128 / 255.0f, 235 / 255.0f, 128 / 255.0f, 0,
                           90 / 255.0f, 81 / 255.0f, 240 / 255.0f, 1});
    Media::ResourceBuffer rgb(3, 1);
    table().yuvToRgbShader.drawResourceToResource(rgb, *yuv, constants, nullptr);
    auto converted = rgb.texture->readFloat();
    // Black and white exactly as the colour tables promise.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(converted[static_cast<std::size_t>(k)], 0.0f, 1e-3);
        EXPECT_NEAR(converted[static_cast<std::size_t>(4 + k)], 1.0f, 1e-3);
    }
    EXPECT_EQ(converted[3], 1.0f);
    EXPECT_EQ(converted[7], 1.0f);
    const auto storedYuv = yuv->texture->readFloat();
    auto red = applyRows(toRgb, {storedYuv[8], storedYuv[9], storedYuv[10], 1}, true);
    expectHalfNear({converted.begin() + 8, converted.end()}, red, 2);
    EXPECT_NEAR(red[0], 1.0f, 0.01); // (81, 90, 240) is BT.601 red

    // RGB to YUV: saturated input, offset added after the rows; alpha passes.
    const Transform toYuv = limitedRgbToYuv();
    constants.create(toYuv.bytes, 80);
    auto colours = makeBuffer(3, 1, {1, 1, 1, 0.5f, 0, 0, 0, 1, 2, -1, 0.5f, 1.5f});
    Media::ResourceBuffer yuvOut(3, 1);
    table().rgbToYuvShader.drawResourceToResource(yuvOut, *colours, constants, nullptr);
    auto back = yuvOut.texture->readFloat();
    expectHalfNear({back.begin(), back.begin() + 8},
                   {235 / 255.0f, 128 / 255.0f, 128 / 255.0f, 0.5f, 16 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}, 2);
    expectHalfNear({back.begin() + 8, back.end()}, applyRows(toYuv, {1, 0, 0.5f, 1}, false), 2);
    // The tolerance above is meaningful: the rows differ from a plain copy.
    EXPECT_GT(std::fabs(back[8] - 1.0f), 0.1f);
}

// A packed YUY2 upload converted in one pass gives what the expanded form
// (one (U, Y, V) texel per pixel) gives through yuvToRgbShader, an odd last
// pixel taking the Y0 of its own pair.
TEST_F(ImagePassShaderTest, PackedYuy2ConvertsInOnePassAsItsExpandedForm)
{
    Media::ConstantBufferCommon constants;
    const Transform toRgb = limitedYuvToRgb();
    constants.create(toRgb.bytes, 80);
    // 5 x 2 pixels: three pairs a row, Y0 U Y1 V each, the last pair's Y1
    // beyond the picture.
    const std::vector<std::uint8_t> packed = {
        16,  128, 235, 128, 81,  90,  145, 240, 41,  240, 0, 110, //
        200, 60,  30,  190, 128, 128, 128, 128, 255, 0,   7, 255, //
    };
    Media::ResourceBuffer pairs(3, 2, Media::DxgiFormat::R8G8B8A8_UNORM);
    pairs.texture->upload(packed.data());
    Media::ResourceBuffer onePass(5, 2);
    table().yuy2ToRgbShader.drawResourceToResource(onePass, pairs, constants, nullptr);

    // The same bytes as a YUY2 texture, expanded on upload.
    Media::ResourceBuffer expanded(0, 0, Media::DxgiFormat::G8R8_G8B8_UNORM);
    expanded.width = 5;
    expanded.height = 2;
    const Media::SubresourceData data{packed.data(), 12};
    expanded.createTexture2D(&data);
    Media::ResourceBuffer twoPasses(5, 2);
    table().yuvToRgbShader.drawResourceToResource(twoPasses, expanded, constants, nullptr);
    const auto result = onePass.texture->readFloat();
    EXPECT_EQ(result, twoPasses.texture->readFloat());
    // Pixel 3 of row 0 is Y1 = 145 of the second pair (U 90, V 240).
    expectHalfNear({result.begin() + 12, result.begin() + 16},
                   applyRows(toRgb, {90 / 255.0f, 145 / 255.0f, 240 / 255.0f, 1}, true), 2);
}

} // namespace
