// Vertex shaders: the input layout made from the input signature, and
// records drawn through it.

#include "media/VertexShader.h"

#include "media/PixelShader.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderCompile.h"
#include "media/VertexBufferCommon.h"

#include "support/GpuServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using TestSupport::expectHalfNear;

using VertexShaderTest = TestSupport::GpuTest;

// Takes the entry point main and the profile vs_5_0 as given, so each vertex shader source below
// must name its function main. The compiled code goes to loadFromMemory by data and size.
Media::CompiledCode compileVertex(const std::string& source)
{
    return Media::ShaderCompile::compileFromMemory("vertex", source.c_str(), "main", "vs_5_0");
}

using Element = std::tuple<std::string, std::uint32_t, std::uint32_t, std::uint32_t>; // name, index, format, offset

// Copies the layout into plain tuples in layout order, so that ElementsAre checks the number and
// sequence of the elements as well as their values.
std::vector<Element> elementsOf(const Media::VertexShader& shader)
{
    std::vector<Element> elements;
    for (const auto& element : shader.inputLayout.elements)
        elements.emplace_back(element.semanticName, element.semanticIndex, element.format, element.alignedByteOffset);
    return elements;
}

// Draws through the shaders into a 1 × 1 target and returns its texel.
std::vector<float> drawOnePixel(Media::Direct3DService& service, Resource::ResourceService& resources,
                                const Media::VertexShader& vertex, Media::PixelShader& pixel,
                                const Media::VertexBufferCommon& records)
{
    Media::ResourceBuffer target(1, 1);
    // None of the results expected below is all zeros, so a draw that misses the pixel cannot pass
    // for a good one.
    target.texture->clear(0, 0, 0, 0);
    service.setRenderTargetResource(target);
    // The triangles drawn here run (-1, -1), (3, -1), (-1, 3), which is counter-clockwise with
    // clip y up. The rasterizer state has to keep that winding or the texel stays at its cleared
    // value.
    service.bindRasterizerState(resources.rasterizerStateList[0].createResource());
    // Callers compare the texel with what the pixel shader returned, so this blend state must not
    // scale colour by alpha: one case returns alpha 0.4 and still expects 0.5 in red.
    service.bindBlendState(resources.blendStateList[4].createResource());
    service.bindVertexShader(&vertex);
    service.bindPixelShader(&pixel);
    service.drawVertexBuffer(records);
    // The target is a local that dies on return, so it is unbound first and the context does not
    // go on drawing into it. This also ends its use as an output before the readback.
    service.context->setRenderTarget(nullptr);
    return target.texture->readFloat();
}

TEST_F(VertexShaderTest, ElementFormatsFollowMaskTypeAndSemantic)
{
    struct Case {
        unsigned mask;
        unsigned type; // 1 uint, 2 int, 3 float
        const char* semantic;
        std::uint32_t format;
    };
    // The highest set mask bit gives the width, not the number of bits: mask 2 alone gives the
    // same two-value format 16 as mask 3, and mask 4 the same format 6 as mask 7. POSITION,
    // POSITIONT and NORMAL stop at three values even with mask 15, where COLOR gets four. A mask
    // of 0 or 16, or a type of 0, gives format 0.
    const Case cases[] = {
        {1, 1, "FLAGS", 42},  {1, 2, "INDEX", 43},  {1, 3, "COLOR", 41},    {2, 3, "TEXUV", 16},
        {3, 1, "TEXUV", 17},  {3, 2, "TEXUV", 18},  {3, 3, "TEXUV", 16},    {4, 3, "NORMAL", 6},
        {7, 1, "VALUE", 7},   {7, 2, "VALUE", 8},   {7, 3, "NORMAL", 6},    {15, 3, "POSITION", 6},
        {15, 3, "NORMAL", 6}, {15, 2, "NORMAL", 8}, {15, 1, "POSITION", 7}, {15, 3, "POSITIONT", 6},
        {15, 3, "COLOR", 2},  {15, 1, "COLOR", 3},  {15, 2, "COLOR", 4},    {8, 3, "TANGENT", 2},
        {16, 3, "COLOR", 0},  {0, 3, "COLOR", 0},   {15, 0, "COLOR", 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.semantic) + " mask " + std::to_string(test.mask) + " type " +
                     std::to_string(test.type));
        EXPECT_EQ(Media::VertexShader::elementFormat(test.mask, test.type, test.semantic), test.format);
    }
}

TEST_F(VertexShaderTest, XyzUvRecordsFeedPositionTexUvAndColour)
{
    Media::VertexShader vertex;
    const auto code = compileVertex(R"hlsl(
struct Output { float4 position : SV_Position; float2 uv : TEXCOORD; float alpha : ALPHA; };
Output main(float4 position : POSITION, float2 uv : TEXUV, float alpha : COLOR)
{
    Output output;
    output.position = position;
    output.uv = uv;
    output.alpha = alpha;
    return output;
}
)hlsl");
    vertex.loadFromMemory(code.data(), code.size());
    // Offsets follow from the sizes before them: three position floats end at 12, two uv floats at
    // 20. COLOR is a single float here, so it gets format 41 and not the four-value format 2.
    EXPECT_THAT(elementsOf(vertex),
                ElementsAre(Element{"POSITION", 0, 6, 0}, Element{"TEXUV", 0, 16, 12}, Element{"COLOR", 0, 41, 20}));
    // The shader reads 12 + 8 + 4 = 24 bytes, but an XYZ_UV record has 28, its seventh float being
    // unread. Buffers must therefore step by the record's own size; at 24 the second corner would
    // start on the first one's last float.
    EXPECT_EQ(vertex.inputLayout.recordSize, 24u);

    Media::PixelShader pixel;
    pixel.compile("pixel",
                  "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD, float alpha : ALPHA) : SV_Target\n"
                  "{ return float4(uv, alpha, 1); }",
                  "main");
    // One triangle over the whole 1 × 1 target with the same (u, v) and alpha
    // at every corner.
    const Media::XYZ_UV corners[3] = {
        {-1, -1, 0, 0.25f, 0.75f, 0.5f, 0},
        {3, -1, 0, 0.25f, 0.75f, 0.5f, 0},
        {-1, 3, 0, 0.25f, 0.75f, 0.5f, 0},
    };
    // The topology is given only here, as create takes just the data, count and stride.
    Media::VertexBufferCommon records(3, sizeof(Media::XYZ_UV), Media::VertexBufferCommon::TriangleList);
    records.create(corners, 3, sizeof corners[0]);
    expectHalfNear(drawOnePixel(direct3D(), resources(), vertex, pixel, records), {0.25f, 0.75f, 0.5f, 1});
}

TEST_F(VertexShaderTest, FourComponentPositionIsFedFromThreeValuesAndWIsOne)
{
    Media::VertexShader vertex;
    // The position under test travels in SEEN, while SV_Position gets a fixed z and w, so a wrong
    // w shows up in the colour and does not move the triangle.
    const auto code = compileVertex(R"hlsl(
struct Output { float4 position : SV_Position; float4 seen : SEEN; float4 color : COLOR; };
Output main(float4 position : POSITION, float4 color : COLOR)
{
    Output output;
    output.position = float4(position.xy, 0, 1);
    output.seen = position;
    output.color = color;
    return output;
}
)hlsl");
    vertex.loadFromMemory(code.data(), code.size());
    // COLOR starts at 12, not 16, because the four-component POSITION takes only three floats from
    // the record. Read as four, its w would be the red value 0.1 instead of the 1 that Direct3D
    // fills in.
    EXPECT_THAT(elementsOf(vertex), ElementsAre(Element{"POSITION", 0, 6, 0}, Element{"COLOR", 0, 2, 12}));

    Media::PixelShader pixel;
    pixel.compile("pixel",
                  "float4 main(float4 p : SV_Position, float4 seen : SEEN, float4 color : COLOR) : SV_Target\n"
                  "{ return float4(seen.zw, color.yw); }",
                  "main");
    // Ends the test here if compiling left no shader object, before the draw tries to use it.
    ASSERT_NE(pixel.shader, nullptr);
    // Seven floats per record: x, y, z, then the colour.
    const float corners[3][7] = {
        {-1, -1, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f},
        {3, -1, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f},
        {-1, 3, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f},
    };
    Media::VertexBufferCommon records(3, sizeof corners[0], Media::VertexBufferCommon::TriangleList);
    records.create(corners, 3, sizeof corners[0]);
    // The pixel shader's signature is not a quad's, so it is drawn directly.
    expectHalfNear(drawOnePixel(direct3D(), resources(), vertex, pixel, records), {0.5f, 1, 0.2f, 0.4f});
}

TEST_F(VertexShaderTest, IntegerInputsAreReadAsIntegers)
{
    Media::VertexShader vertex;
    // Integer values cannot be interpolated, so HLSL requires nointerpolation where they enter the
    // pixel shader.
    const auto code = compileVertex(R"hlsl(
struct Output { float4 position : SV_Position; nointerpolation int2 index : INDEX; nointerpolation uint flags : FLAGS; };
Output main(float4 position : POSITION, int2 index : BLENDINDICES, uint flags : FLAGS)
{
    Output output;
    output.position = position;
    output.index = index;
    output.flags = flags;
    return output;
}
)hlsl");
    vertex.loadFromMemory(code.data(), code.size());
    EXPECT_THAT(elementsOf(vertex), ElementsAre(Element{"POSITION", 0, 6, 0}, Element{"BLENDINDICES", 0, 18, 12},
                                                Element{"FLAGS", 0, 42, 20}));
    Media::PixelShader pixel;
    pixel.compile("pixel",
                  "float4 main(float4 p : SV_Position, nointerpolation int2 index : INDEX,\n"
                  "            nointerpolation uint flags : FLAGS) : SV_Target\n"
                  "{ return float4(index, flags, 1); }",
                  "main");
    // Mirrors the layout checked above: floats at 0 to 11, index at 12 to 19, flags at 20 to 23.
    // The size assertion catches padding that would shift the corners after the first.
    struct Record {
        float x, y, z;
        std::int32_t index[2];
        std::uint32_t flags;
    };
    static_assert(sizeof(Record) == 24);
    const Record corners[3] = {{-1, -1, 0, {-3, 7}, 40000}, {3, -1, 0, {-3, 7}, 40000}, {-1, 3, 0, {-3, 7}, 40000}};
    Media::VertexBufferCommon records(3, sizeof(Record), Media::VertexBufferCommon::TriangleList);
    records.create(corners, 3, sizeof corners[0]);
    // The comparison is exact. The -3 shows that the sign survives, and 40000 fits even a 16-bit
    // float, whose step in that range is 32 (1250 × 32).
    EXPECT_THAT(drawOnePixel(direct3D(), resources(), vertex, pixel, records), ElementsAre(-3, 7, 40000, 1));
}

TEST_F(VertexShaderTest, AnInputWithoutFormatFailsTheInputLayout)
{
    Media::VertexShader vertex;
    const auto code = compileVertex(
        "float4 main(float4 position : POSITION, float4x4 m : MATRIX) : SV_Position { return mul(m, position); }");
    // FAIL returns from the test and does not throw, so the handler sees only what loadFromMemory
    // raised. The message must name both the device call and the method that made it.
    try {
        vertex.loadFromMemory(code.data(), code.size());
        FAIL() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), AllOf(HasSubstr("Direct3D.device->CreateInputLayout"),
                                        HasSubstr("Media::VertexShader::createInputLayout")));
    }

    // This code is valid for its own profile, so compiling succeeds and the error comes from
    // creating the vertex shader. The differing call names in the two messages tell the failed
    // steps apart.
    const auto pixelCode = Media::ShaderCompile::compileFromMemory(
        "pixel", "float4 main(float4 p : SV_Position) : SV_Target { return 1; }", "main", "ps_5_0");
    try {
        // Loads into the same object whose previous load threw, so a failed load must leave it fit
        // for another attempt.
        vertex.loadFromMemory(pixelCode.data(), pixelCode.size());
        FAIL() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), AllOf(HasSubstr("Direct3D.device->CreateVertexShader"),
                                        HasSubstr("Media::VertexShader::loadFromMemory")));
    }
}

} // namespace
