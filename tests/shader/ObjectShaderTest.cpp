// The built-in object shaders on the headless device: the lighting pass
// against a numpy transcription of its formula, the depth buffer and the
// translucent layer, the opacity and the area-averaged sampling of the
// textured family, the variants for blend mode 0, and the constant buffer
// layouts the CPU writes.

#include "media/ShaderCompile.h"
#include "media/VertexList.h"
#include "platform/GpuBuffer.h"
#include "platform/GpuConstantBuffer.h"
#include "platform/GpuContext.h"
#include "platform/GpuFramebuffer.h"
#include "platform/GpuTexture.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing::ElementsAre;
using Variable = std::pair<std::string, unsigned>;

struct UvNormalRecord {
    float x, y, z, nx, ny, nz, u, v, alpha, reserved;
};
struct ColorRecord {
    float x, y, z, r, g, b, a;
};
struct UvRecord {
    float x, y, z, u, v, alpha, reserved;
};
struct ColorNormalRecord {
    float x, y, z, nx, ny, nz, r, g, b, a;
};

// One light record of the lighting pass's buffer: 32 bytes.
struct Light {
    std::int32_t type;
    float direction[3];
    float color[4];
};
struct LightBuffer {
    Light source[8];
    std::int32_t lightNum;
    float ambient[3];
};
static_assert(sizeof(LightBuffer) == 272);

class ObjectShaderTest : public TestSupport::GpuTest {
protected:
    static Shader::ShaderList& table() { return resources().shaderList; }
    static Platform::GpuContext& context() { return *direct3D().context; }
    static Platform::GpuDevice& device() { return *direct3D().device; }

    void SetUp() override
    {
        GpuTest::SetUp();
        // Culling is set explicitly here; the cache learns nothing of it.
        Platform::GpuRasterizerState noCulling;
        noCulling.cull = Platform::GpuCullMode::None;
        context().setRasterizerState(&noCulling);
        direct3D().bound.rasterizerState = nullptr;
        context().setBlendState(nullptr, nullptr);
        direct3D().bound.blendState = nullptr;
    }
    void TearDown() override
    {
        for (int image = 1; image <= 5; ++image)
            context().setImage(image, nullptr);
        context().setTexture(0, nullptr);
        context().setTexture(1, nullptr);
        context().setRenderTarget(nullptr);
        context().setVertexBuffer(nullptr, 0);
        GpuTest::TearDown();
    }

    // Draws the four records as a strip with the shaders through the cache.
    template <class Record>
    static void drawStrip(const Record (&records)[4], int vertexShader, int pixelShader)
    {
        direct3D().bindVertexShader(&table().objectVertexShader[static_cast<std::size_t>(vertexShader)]);
        direct3D().bindPixelShader(&table().objectPixelShader[static_cast<std::size_t>(pixelShader)]);
        Platform::GpuBuffer buffer(device(), records, sizeof records);
        context().setVertexBuffer(&buffer, sizeof(Record));
        context().draw(Platform::GpuTopology::TriangleStrip, 4);
        context().setVertexBuffer(nullptr, 0);
    }

    // A 2 × 2 texture of (0.8, 0.4, 0.2, 1) at t0 and a cleared 2 × 2 target
    // bound for drawing, with identity constants at the given alpha.
    struct FlatScene {
        explicit FlatScene(float alpha)
            : texture(device(), 2, 2, Platform::GpuFormat::Rgba16F),
              target(device(), 2, 2, Platform::GpuFormat::Rgba16F),
              framebuffer(target)
        {
            texture.clear(0.8f, 0.4f, 0.2f, 1);
            target.clear(0, 0, 0, 0);
            setIdentityConstants(alpha);
            context().setTexture(0, &texture);
            context().setRenderTarget(&framebuffer);
        }
        Platform::GpuTexture texture;
        Platform::GpuTexture target;
        Platform::GpuFramebuffer framebuffer;
    };

    // Binds a texture at t0 through the linear, clamped sampler, the frame
    // copy at t1, the target, and the depth buffer and translucent layer at
    // u1 to u3.
    static void bindTexturedLayeredDraw(Platform::GpuTexture& texture, Platform::GpuTexture& frameCopy,
                                        Platform::GpuFramebuffer& framebuffer, Platform::GpuTexture& depth,
                                        Platform::GpuTexture& layer, Platform::GpuTexture& layerDepth)
    {
        direct3D().bindPixelSampler0(resources().samplerStateList[1].createResource());
        context().setTexture(0, &texture);
        context().setTexture(1, &frameCopy);
        context().setRenderTarget(&framebuffer);
        context().setImage(1, &depth);
        context().setImage(2, &layer);
        context().setImage(3, &layerDepth);
    }

    static void setIdentityConstants(float alpha)
    {
        auto& constants = table().objectConstant;
        constants = {};
        for (int i = 0; i < 4; ++i) {
            constants.projection[static_cast<std::size_t>(i * 5)] = 1;
            constants.normalWorld[static_cast<std::size_t>(i * 5)] = 1;
        }
        constants.alpha = alpha;
        table().uploadObjectConstants();
    }
};

std::vector<Variable> variablesOf(const char* name, std::string& bufferName, unsigned& size)
{
    const auto* shader = Shader::findBuiltInShader(name);
    EXPECT_NE(shader, nullptr);
    const auto reflection = Media::ShaderCompile::getShaderReflection(shader->code(), shader->size);
    std::vector<Variable> variables;
    if (reflection.constantBuffers.size() != 1)
        return variables;
    const auto& buffer = reflection.constantBuffers[0];
    bufferName = buffer.name;
    size = buffer.size;
    for (const auto& variable : buffer.variables)
        variables.emplace_back(variable.name, variable.offset);
    return variables;
}

TEST_F(ObjectShaderTest, LightBufferHoldsEightRecordsThenCountAndAmbient)
{
    std::string name;
    unsigned size = 0;
    auto variables = variablesOf("objectPixelShader3", name, size);
    EXPECT_EQ(name, "Constant");
    EXPECT_EQ(size, 272u);
    EXPECT_THAT(variables, ElementsAre(Variable{"source", 0}, Variable{"lightNum", 256}, Variable{"ambient", 260}));
}

TEST_F(ObjectShaderTest, ObjectConstantBufferMatchesTheCpuRecord)
{
    for (const char* shader :
         {"objectVertexShader0", "objectVertexShader2", "objectVertexShader3", "objectVertexShader5"}) {
        SCOPED_TRACE(shader);
        std::string name;
        unsigned size = 0;
        auto variables = variablesOf(shader, name, size);
        EXPECT_EQ(name, "Constant");
        EXPECT_EQ(size, sizeof(Media::ObjectConstant));
        for (const auto& [variable, offset] : variables) {
            if (variable == "projection")
                EXPECT_EQ(offset, offsetof(Media::ObjectConstant, projection));
            else if (variable == "alpha")
                EXPECT_EQ(offset, offsetof(Media::ObjectConstant, alpha));
            else if (variable == "blend")
                EXPECT_EQ(offset, offsetof(Media::ObjectConstant, blend));
            else if (variable == "normalWorld")
                EXPECT_EQ(offset, offsetof(Media::ObjectConstant, normalWorld));
            else if (variable == "shine")
                EXPECT_EQ(offset, offsetof(Media::ObjectConstant, shine));
            else
                ADD_FAILURE() << "unexpected variable " << variable;
        }
    }
}

// Four pixels with stored normals (w: shine; below 0: no surface), one
// directional light of each colour, a type-2 light that adds nothing, and a
// fourth directional light past lightNum that must not be read.
TEST_F(ObjectShaderTest, LightingPassMatchesNumpyTranscription)
{
    Platform::GpuTexture normals(device(), 4, 1, Platform::GpuFormat::Rgba32F);
    const std::vector<float> stored = {0, 0, -1, 0.3f, 0.6f, 0, -0.8f, 0.7f, 0, 0.6f, -0.8f, 0.0f, 0, 0, -1, -1};
    normals.upload(stored.data());
    Platform::GpuTexture target(device(), 4, 1, Platform::GpuFormat::Rgba32F);
    target.clear(0, 0, 0, 0);
    Platform::GpuFramebuffer framebuffer(target);

    const float view[3] = {0.3f, -0.2f, -1};
    UvNormalRecord quad[4];
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
        quad[i] = {corners[i][0], corners[i][1], 0, view[0], view[1], view[2], 0, 0, 0, 0};

    LightBuffer lights{};
    const float s2 = 1 / std::sqrt(2.0f);
    lights.source[0] = {1, {0, 0, -1}, {1, 0.5f, 0.25f, 1}};
    lights.source[1] = {1, {s2, 0, -s2}, {0.2f, 0.4f, 0.6f, 0.5f}};
    lights.source[2] = {2, {0, 1, 0}, {9, 9, 9, 9}};
    lights.source[3] = {1, {0, 0, -1}, {5, 5, 5, 5}};
    lights.lightNum = 3;
    lights.ambient[0] = 0.1f;
    lights.ambient[1] = 0.2f;
    lights.ambient[2] = 0.3f;
    Platform::GpuConstantBuffer lightBuffer(device(), sizeof lights, &lights);
    context().setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, &lightBuffer);
    context().setTexture(0, &normals);
    context().setRenderTarget(&framebuffer);
    drawStrip(quad, 6, 3);
    context().setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, nullptr);
    const auto pixels = target.readFloat();

    std::vector<float> input = stored;
    input.insert(input.end(), view, view + 3);
    for (int i = 0; i < 4; ++i) {
        input.push_back(static_cast<float>(lights.source[i].type));
        input.insert(input.end(), lights.source[i].direction, lights.source[i].direction + 3);
        input.insert(input.end(), lights.source[i].color, lights.source[i].color + 4);
    }
    input.push_back(static_cast<float>(lights.lightNum));
    input.insert(input.end(), lights.ambient, lights.ambient + 3);
    const std::string script = R"(
import sys
import numpy as np
x = np.array([float(t) for t in sys.stdin.read().split()])
N = x[:16].reshape(4, 4); v = x[16:19]; v = v / np.linalg.norm(v)
L = x[19:51].reshape(4, 8); num = int(x[51]); ambient = x[52:55]
sat = lambda t: np.clip(t, 0, 1)
out = []
for nn in N:
    if nn[3] < 0:
        out += [0, 0, 0, 0]; continue
    n = nn[:3]; a = (1 - nn[3]) ** 2; a2 = a * a
    res = np.array([ambient[0], ambient[1], ambient[2], 0.0])
    for light in L[:num]:
        if int(light[0]) != 1: continue
        d = light[1:4]; c = light[4:8]
        h = v + d; h = h / np.linalg.norm(h)
        F = 0.04 + 0.96 * (1 - sat(h @ d)) ** 5
        nh = sat(n @ h); nl = sat(n @ d); nv = sat(n @ v)
        D = a2 / ((nh * nh) * (a2 - 1) + 1) ** 2
        V = 0.5 / (nl * np.sqrt(nv * nv * (1 - a2) + a2) + nv * np.sqrt(nl * nl * (1 - a2) + a2) + 0.00001)
        res += (D * V * F + (1 - F)) * c * nl
    out += list(res)
print(' '.join(repr(float(t)) for t in out))
)";
    const auto expected = TestSupport::parseFloats(TestSupport::runPython(script, TestSupport::floatText(input)));
    ASSERT_EQ(expected.size(), pixels.size());
    // Only the colour counts: the pass multiplies the target through blend
    // entry 11, which keeps the target's alpha whatever the shader returns.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (i % 4 != 3) {
            EXPECT_NEAR(pixels[i], expected[i], 2e-4 * std::max(1.0f, std::fabs(expected[i]))) << "at " << i;
        }
}

// Coloured quads over a 4 × 4 target with the layer's images bound. The
// depth kept is z' = 51.2 / z, so a larger z lies nearer.
TEST_F(ObjectShaderTest, TranslucentLayerComposesByDepthAndOpaqueInFrontResetsIt)
{
    Platform::GpuTexture target(device(), 4, 4, Platform::GpuFormat::Rgba16F);
    target.clear(0, 0, 0, 0);
    Platform::GpuTexture frameCopy(device(), 4, 4, Platform::GpuFormat::Rgba16F);
    frameCopy.clear(0, 0, 0, 0);
    Platform::GpuTexture depth(device(), 4, 4, Platform::GpuFormat::R32F);
    depth.clear(1e10f, 0, 0, 0);
    Platform::GpuTexture layer(device(), 4, 4, Platform::GpuFormat::Rgba16F);
    layer.clear(0, 0, 0, 0);
    Platform::GpuTexture layerDepth(device(), 4, 4, Platform::GpuFormat::R32F);
    layerDepth.clear(1e10f, 0, 0, 0);
    Platform::GpuFramebuffer framebuffer(target);
    setIdentityConstants(1);
    context().setTexture(1, &frameCopy);
    context().setRenderTarget(&framebuffer);
    context().setImage(1, &depth);
    context().setImage(2, &layer);
    context().setImage(3, &layerDepth);
    auto drawQuad = [&](float z, float r, float g, float b, float a) {
        const ColorRecord quad[4] = {
            {-1, -1, z, r, g, b, a}, {1, -1, z, r, g, b, a}, {-1, 1, z, r, g, b, a}, {1, 1, z, r, g, b, a}};
        drawStrip(quad, 4, 6);
    };
    drawQuad(0.5f, 1, 0, 0, 0.5f); // red at 102.4
    drawQuad(0.8f, 0, 1, 0, 0.5f); // green in front at 64: g + L × (1 − 0.5)
    auto l = layer.readFloat();
    EXPECT_NEAR(l[0], 0.25f, 1e-3);
    EXPECT_NEAR(l[1], 0.5f, 1e-3);
    EXPECT_NEAR(l[3], 0.75f, 1e-3);
    EXPECT_NEAR(layerDepth.readFloat()[0], 64.f, 1e-3);
    EXPECT_EQ(target.readFloat()[3], 0.f); // translucent colour never reaches the target
    drawQuad(0.6f, 0, 0, 1, 0.5f);         // blue behind the front: L + c × (1 − L.a)
    l = layer.readFloat();
    EXPECT_NEAR(l[2], 0.125f, 1e-3);
    EXPECT_NEAR(l[3], 0.875f, 1e-3);
    drawQuad(1.0f, 1, 1, 1, 1); // opaque white at 51.2 in front of all: the layer is reset
    l = layer.readFloat();
    EXPECT_EQ(l[3], 0.f);
    EXPECT_NEAR(layerDepth.readFloat()[0], 51.2f, 1e-3);
    EXPECT_NEAR(depth.readFloat()[0], 51.2f, 1e-3);
    EXPECT_NEAR(target.readFloat()[0], 1.f, 1e-3);
}

// The record's opacity and the constant alpha multiply once: 0.5 × 0.5.
TEST_F(ObjectShaderTest, TexturedOpacityIsVertexAlphaTimesConstantAlphaOnce)
{
    FlatScene scene(0.5f);
    const UvRecord quad[4] = {{-1, -1, 0.5f, 0, 1, 0.5f, 0},
                              {1, -1, 0.5f, 1, 1, 0.5f, 0},
                              {-1, 1, 0.5f, 0, 0, 0.5f, 0},
                              {1, 1, 0.5f, 1, 0, 0.5f, 0}};
    drawStrip(quad, 0, 0);
    const auto pixels = scene.target.readFloat();
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_NEAR(pixels[i], 0.2f, 2e-3);
        EXPECT_NEAR(pixels[i + 1], 0.1f, 2e-3);
        EXPECT_NEAR(pixels[i + 3], 0.25f, 2e-3);
    }
}

// An 8 × 8 texture of scattered values drawn onto 2 × 2 pixels: each pixel's
// footprint is 4 texels a side, so the textured shaders average 3 × 3
// bilinear samples over it (a single sample at the centre would differ),
// taken with explicit gradients from the pixel's uv gradients. The layered
// variant, which may discard before it samples, must sample as the plain one
// does; both against a numpy transcription of the averaging.
TEST_F(ObjectShaderTest, TexturedShadersAverageTheFootprintOfAMinifiedTexture)
{
    std::vector<float> scattered;
    std::uint32_t state = 99;
    for (int texel = 0; texel < 64; ++texel) {
        for (int channel = 0; channel < 3; ++channel) {
            state = state * 1664525u + 1013904223u;
            scattered.push_back(static_cast<float>(state >> 8) / 16777216.0f);
        }
        scattered.push_back(1);
    }
    Platform::GpuTexture texture(device(), 8, 8, Platform::GpuFormat::Rgba16F);
    texture.upload(scattered.data(), Platform::GpuPixelLayout::Float);
    Platform::GpuTexture target(device(), 2, 2, Platform::GpuFormat::Rgba16F);
    Platform::GpuFramebuffer framebuffer(target);
    Platform::GpuTexture frameCopy(device(), 2, 2, Platform::GpuFormat::Rgba16F);
    frameCopy.clear(0, 0, 0, 0);
    Platform::GpuTexture depth(device(), 2, 2, Platform::GpuFormat::R32F);
    Platform::GpuTexture layer(device(), 2, 2, Platform::GpuFormat::Rgba16F);
    layer.clear(0, 0, 0, 0);
    Platform::GpuTexture layerDepth(device(), 2, 2, Platform::GpuFormat::R32F);
    layerDepth.clear(1e10f, 0, 0, 0);
    setIdentityConstants(1);
    bindTexturedLayeredDraw(texture, frameCopy, framebuffer, depth, layer, layerDepth);
    const UvRecord quad[4] = {
        {-1, -1, 0.5f, 0, 1, 1, 0}, {1, -1, 0.5f, 1, 1, 1, 0}, {-1, 1, 0.5f, 0, 0, 1, 0}, {1, 1, 0.5f, 1, 0, 1, 0}};

    const std::string script = R"(
import sys
import numpy as np
t = np.array([float(v) for v in sys.stdin.read().split()]).reshape(8, 8, 4)
def bilinear(u, v):
    x = np.clip(u * 8 - 0.5, 0, 7); y = np.clip(v * 8 - 0.5, 0, 7)
    x0 = int(np.floor(x)); y0 = int(np.floor(y)); x1 = min(x0 + 1, 7); y1 = min(y0 + 1, 7)
    fx = x - x0; fy = y - y0
    return (t[y0, x0] * (1 - fx) + t[y0, x1] * fx) * (1 - fy) + (t[y1, x0] * (1 - fx) + t[y1, x1] * fx) * fy
out = []
for py in range(2):
    for px in range(2):
        uv = np.array([(px + 0.5) / 2, (py + 0.5) / 2])
        footprint_uv = np.array([0.5, 0.5])  # |ddx(uv)| + |ddy(uv)|
        n = np.clip(np.trunc(footprint_uv * 8 * 0.5 + 1.5), 1, 16).astype(int)
        step = footprint_uv / n
        corner = uv - footprint_uv * 0.5 + step * 0.5
        samples = [bilinear(corner[0] + step[0] * i, corner[1] + step[1] * j) for j in range(n[1]) for i in range(n[0])]
        out += list(np.mean(samples, axis=0))
print(' '.join(repr(float(v)) for v in out))
)";
    const auto expected =
        TestSupport::parseFloats(TestSupport::runPython(script, TestSupport::floatText(texture.readFloat())));
    ASSERT_EQ(expected.size(), 16u);
    for (int pixelShader : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "object pixel shader " << pixelShader);
        target.clear(0, 0, 0, 0);
        depth.clear(1e10f, 0, 0, 0);
        drawStrip(quad, pixelShader, pixelShader);
        const auto pixels = target.readFloat();
        ASSERT_EQ(pixels.size(), expected.size());
        for (std::size_t i = 0; i < pixels.size(); ++i)
            EXPECT_NEAR(pixels[i], expected[i], 2e-3) << "at " << i;
    }
}

// Fills the texture with values from a small generator: colours 0 … 1 and
// alphas from 0.25 to 1, distinct from pixel to pixel.
void scatter(Platform::GpuTexture& texture, std::uint32_t seed)
{
    std::vector<float> values;
    for (int texel = 0; texel < texture.width() * texture.height(); ++texel)
        for (int channel = 0; channel < 4; ++channel) {
            seed = seed * 1664525u + 1013904223u;
            const float unit = static_cast<float>(seed >> 8) / 16777216.0f;
            values.push_back(channel == 3 ? 0.25f + 0.75f * unit : unit);
        }
    texture.upload(values.data(), Platform::GpuPixelLayout::Float);
}

// Every object pixel shader with blend modes has a variant for mode 0 alone,
// which the draws run when the uploaded constants say 0: it must write what
// the shader writes for mode 0, texel for texel, into the target and into
// the depth buffer, the translucent layer and the normals. A minified,
// translucent, scattered texture over a scattered frame, two quads at
// different depths, so the layered variants take their translucent and
// opaque paths.
TEST_F(ObjectShaderTest, ShadersWithoutBlendModesWriteWhatBlendModeZeroWrites)
{
    constexpr int size = 8;
    Platform::GpuTexture texture(device(), 32, 32, Platform::GpuFormat::Rgba16F);
    scatter(texture, 7);
    Platform::GpuTexture target(device(), size, size, Platform::GpuFormat::Rgba16F);
    Platform::GpuFramebuffer framebuffer(target);
    Platform::GpuTexture frameCopy(device(), size, size, Platform::GpuFormat::Rgba16F);
    scatter(frameCopy, 11);
    Platform::GpuTexture depth(device(), size, size, Platform::GpuFormat::R32F);
    Platform::GpuTexture layer(device(), size, size, Platform::GpuFormat::Rgba16F);
    Platform::GpuTexture layerDepth(device(), size, size, Platform::GpuFormat::R32F);
    Platform::GpuTexture normals(device(), size, size, Platform::GpuFormat::Rgba16F);
    Platform::GpuTexture layerNormals(device(), size, size, Platform::GpuFormat::Rgba16F);
    setIdentityConstants(0.75f);
    ASSERT_EQ(table().objectConstant.blend, 0);
    bindTexturedLayeredDraw(texture, frameCopy, framebuffer, depth, layer, layerDepth);
    context().setImage(4, &normals);
    context().setImage(5, &layerNormals);

    // Corners of a quad over the target at depth z, with per-corner values.
    auto uvQuad = [](float z, float alpha) {
        return std::vector<UvNormalRecord>{{-1, -1, z, 0, 0, 1, 0, 1, alpha, 0},
                                           {1, -1, z, 0, 0.6f, 0.8f, 1, 1, alpha * 0.5f, 0},
                                           {-1, 1, z, 0.6f, 0, 0.8f, 0, 0, alpha, 0},
                                           {1, 1, z, 0, 0, 1, 1, 0, alpha * 0.8f, 0}};
    };
    auto colorQuad = [](float z, float alpha) {
        return std::vector<ColorNormalRecord>{{-1, -1, z, 0, 0, 1, 0.9f, 0.2f, 0.1f, alpha},
                                              {1, -1, z, 0, 0.6f, 0.8f, 0.1f, 0.8f, 0.3f, alpha * 0.5f},
                                              {-1, 1, z, 0.6f, 0, 0.8f, 0.4f, 0.4f, 0.9f, alpha},
                                              {1, 1, z, 0, 0, 1, 0.7f, 0.6f, 0.5f, alpha * 0.8f}};
    };
    // The records without normals: position, then the normal's place skipped.
    auto withoutNormals = [](const auto& records) {
        std::vector<float> floats;
        for (const auto& record : records) {
            const float* values = reinterpret_cast<const float*>(&record);
            floats.insert(floats.end(), values, values + 3);
            floats.insert(floats.end(), values + 6, values + 10);
        }
        return floats;
    };

    struct Case {
        int pixelShader;
        int vertexShader;
        bool textured;
        bool normals;
    };
    for (const Case& each : {Case{0, 0, true, false}, Case{1, 0, true, false}, Case{2, 2, true, true},
                             Case{5, 3, false, false}, Case{6, 3, false, false}, Case{7, 5, false, true}}) {
        SCOPED_TRACE(testing::Message() << "object pixel shader " << each.pixelShader);
        auto drawWith = [&](const Media::PixelShader& shader) {
            scatter(target, 3);
            depth.clear(1e10f, 0, 0, 0);
            layer.clear(0, 0, 0, 0);
            layerDepth.clear(1e10f, 0, 0, 0);
            normals.clear(0, 0, 0, 0);
            layerNormals.clear(0, 0, 0, 0);
            direct3D().bindVertexShader(&table().objectVertexShader[static_cast<std::size_t>(each.vertexShader)]);
            direct3D().bound.pixelShader = nullptr;
            context().setPixelProgram(shader.shader.get());
            for (const auto& [z, alpha] : {std::pair{0.5f, 0.6f}, std::pair{0.8f, 1.0f}}) {
                std::vector<float> floats;
                if (each.textured) {
                    const auto records = uvQuad(z, alpha);
                    floats = each.normals ? std::vector<float>(reinterpret_cast<const float*>(records.data()),
                                                               reinterpret_cast<const float*>(records.data()) + 40)
                                          : withoutNormals(records);
                } else {
                    const auto records = colorQuad(z, alpha);
                    floats = each.normals ? std::vector<float>(reinterpret_cast<const float*>(records.data()),
                                                               reinterpret_cast<const float*>(records.data()) + 40)
                                          : withoutNormals(records);
                }
                Platform::GpuBuffer buffer(device(), floats.data(), floats.size() * sizeof(float));
                context().setVertexBuffer(&buffer, static_cast<unsigned>(floats.size() / 4 * sizeof(float)));
                context().draw(Platform::GpuTopology::TriangleStrip, 4);
                context().setVertexBuffer(nullptr, 0);
            }
            std::vector<std::vector<float>> written = {target.readFloat()};
            if (each.pixelShader == 1 || each.pixelShader == 2 || each.pixelShader >= 6)
                for (auto* image : {&depth, &layer, &layerDepth})
                    written.push_back(image->readFloat());
            if (each.normals)
                for (auto* image : {&normals, &layerNormals})
                    written.push_back(image->readFloat());
            return written;
        };
        const auto withBlendModes = drawWith(table().objectPixelShader[static_cast<std::size_t>(each.pixelShader)]);
        const auto& variant = table().objectPixelShaderWithoutBlendModes[static_cast<std::size_t>(each.pixelShader)];
        ASSERT_NE(variant.shader, nullptr);
        EXPECT_EQ(drawWith(variant), withBlendModes);
    }
}

// The variant is taken for what was uploaded, for the shaders that have
// one, and only for mode 0.
TEST_F(ObjectShaderTest, DrawsTakeTheVariantWithoutBlendModesForModeZeroAlone)
{
    auto& list = table();
    for (std::int32_t blend : {0, 3, 20}) {
        SCOPED_TRACE(testing::Message() << "blend mode " << blend);
        list.objectConstant.blend = blend;
        list.uploadObjectConstants();
        // A change not uploaded yet decides nothing.
        list.objectConstant.blend = blend == 0 ? 3 : 0;
        for (std::size_t index = 0; index < list.objectPixelShader.size(); ++index) {
            const bool hasVariant = index != 3 && index != 4;
            EXPECT_EQ(list.pixelShaderForDraw(&list.objectPixelShader[index]),
                      blend == 0 && hasVariant ? &list.objectPixelShaderWithoutBlendModes[index]
                                               : &list.objectPixelShader[index])
                << "shader " << index;
        }
        EXPECT_EQ(list.pixelShaderForDraw(&list.copyShader), &list.copyShader);
        EXPECT_EQ(list.pixelShaderForDraw(nullptr), nullptr);
    }
    list.objectConstant.blend = 0;
}

// A vertex list's draw runs the variant and leaves the bound shader in the
// context afterwards, as the bound-state cache has it.
TEST_F(ObjectShaderTest, AVertexListDrawRunsTheVariantAndGivesTheBoundShaderBack)
{
    FlatScene scene(0.5f);
    direct3D().bound.pixelShader = nullptr;
    Media::VertexList* list = Media::VertexListQuadPosUvCommon::setRect(2, 2);
    list->bindShaderSet0();
    ASSERT_EQ(direct3D().bound.pixelShader, &table().objectPixelShader[0]);
    const std::uint64_t changesBefore = context().stateChanges().pixelProgram;
    list->draw();
    // Swapped in for the draw and back after it.
    EXPECT_EQ(context().stateChanges().pixelProgram, changesBefore + 2);
    EXPECT_EQ(context().pixelProgram(), table().objectPixelShader[0].shader.get());
    EXPECT_EQ(direct3D().bound.pixelShader, &table().objectPixelShader[0]);
    const auto pixels = scene.target.readFloat();
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_NEAR(pixels[i], 0.4f, 2e-3);
        EXPECT_NEAR(pixels[i + 3], 0.5f, 2e-3);
    }
}

} // namespace
