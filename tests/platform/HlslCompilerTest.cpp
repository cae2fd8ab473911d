// The HLSL pipeline: HLSL text compiled at run time, linked into GL programs
// and drawn on the machine's GL; the results must be what D3D gives.

#include "platform/GpuDevice.h"
#include "platform/GpuProgram.h"
#include "platform/GpuSampler.h"
#include "platform/GpuTexture.h"
#include "platform/HlslCompiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

using namespace Platform;
using testing::ElementsAre;
using testing::HasSubstr;

// Compiles short HLSL shaders, most of them through compileOrFail or pixelProgram, links the
// resulting GLSL into GL programs and runs them on small textures whose texels are read back and
// compared with worked-out values. All drawing goes through the one device that compilerDevice
// hands out. A typical test compiles, sets constants, textures, samplers or images by their HLSL
// register, draws or dispatches, then reads the target. Constants are laid out by hand with
// ConstantBytes, so a wrong offset shows as a wrong colour. Other tests look at the compiler's own
// output instead: bindings, reflection, packed code, messages and included files.
GpuDevice& compilerDevice()
{
    // Made at the first call and kept until the process ends, so the tests share one device and
    // whatever state it holds.
    static GpuDevice instance;
    return instance;
}

// The entry point is fixed as "main", and a warning fails the test just as an error does. The
// checks are EXPECT, not ASSERT, so the result comes back even after a failure and the caller goes
// on with it; the compiler's messages are printed with the failed check.
HlslCompileResult compileOrFail(const std::string& source, GpuShaderStage stage, const HlslCompileOptions& options = {})
{
    auto result = HlslCompiler::compile(source, "main", stage, options);
    EXPECT_TRUE(result.succeeded) << result.messages;
    EXPECT_FALSE(result.hasWarnings) << result.messages;
    return result;
}

// A program of the full-target quad and the HLSL pixel shader.
std::unique_ptr<GpuProgram> pixelProgram(const std::string& source)
{
    auto result = compileOrFail(source, GpuShaderStage::Pixel);
    // Only the GLSL of the result goes into the program. The quad's vertex stage feeds the pixel
    // shader its position and the TEXCOORD that some of the tests read.
    return std::make_unique<GpuProgram>(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), result.glsl);
}

// The constant buffers of a compiled shader: HLSL name and register.
std::vector<std::pair<std::string, int>> constantBuffersOf(const HlslCompileResult& result)
{
    // Pairs come in the order of the compiler's binding list. A caller that does not mean to test
    // that order has to compare without regard to it.
    std::vector<std::pair<std::string, int>> buffers;
    for (const auto& binding : result.bindings)
        if (binding.kind == HlslResourceBinding::Kind::ConstantBuffer)
            buffers.emplace_back(binding.hlslName, binding.hlslRegister);
    return buffers;
}

// Constant buffer contents built byte by byte, in HLSL packing.
class ConstantBytes {
public:
    // Every byte starts as zero, so padding and members a test leaves out read as 0. The size
    // should be that of the whole buffer, in multiples of 16: a float2 followed by a float3 needs
    // 32.
    explicit ConstantBytes(std::size_t size) : bytes_(size, 0) {}
    // The argument's type decides what is written: at(4, 3) stores an int, at(4, 3.0f) a float and
    // at(4, 3u) an unsigned, four bytes each. A wrong literal type therefore puts different bits
    // into the buffer. The offset is not checked, so offset plus the value's size must stay within
    // the size given at construction.
    template <typename T>
    ConstantBytes& at(std::size_t offset, T value)
    {
        // Copying the bytes keeps the bit pattern as it is, which lets a test store words that are
        // no ordinary float, and it puts no demand on the alignment of the offset.
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
        return *this;
    }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Takes one texel out of a read-back of four floats per texel, rows one after another from the
// top. With width 4, texel (2, 1) starts at float (1 * 4 + 2) * 4 = 24. The width must be that of
// the texture read, and x and y must lie inside it, as neither is checked.
std::vector<float> texel(const std::vector<float>& texels, int width, int x, int y)
{
    auto at = texels.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 4;
    return {at, at + 4};
}

// ---------------------------------------------------------------------------
// Positions and the quad

TEST(HlslPipeline, RuntimeShaderColourFromSvPositionFillsTheTarget)
{
    // Dividing by 8 keeps the results exact in half floats: the centres 0.5 to 3.5 become 0.0625
    // to 0.4375 in steps of 0.125. That is why the comparison below can ask for equality.
    auto program = pixelProgram(R"hlsl(
float4 main(float4 position : SV_Position) : SV_Target
{
    return float4(position.x / 8.0, position.y / 8.0, 0.25, 1.0);
}
)hlsl");
    GpuTexture target(compilerDevice(), 4, 4, GpuFormat::Rgba16F);
    program->draw(target);
    auto texels = target.readFloat();
    // Pixel centres: SV_Position of (x, y) is (x + 0.5, y + 0.5), row 0 on top.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_THAT(texel(texels, 4, x, y), ElementsAre((x + 0.5f) / 8, (y + 0.5f) / 8, 0.25f, 1.0f))
                << x << "," << y;
}

TEST(HlslPipeline, SvPositionBelowTwoIsTheTopTwoRows)
{
    // The threshold lies between the centres of rows 1 (1.5) and 2 (2.5), so no centre falls on
    // it. If y were counted from the bottom, rows 2 and 3 would be the white ones.
    auto program = pixelProgram(R"hlsl(
float4 main(float4 position : SV_Position) : SV_Target
{
    return position.y < 2.0 ? float4(1, 1, 1, 1) : float4(0, 0, 0, 1);
}
)hlsl");
    GpuTexture target(compilerDevice(), 4, 4, GpuFormat::Rgba16F);
    program->draw(target);
    auto texels = target.readFloat();
    // The shader does not look at x, so one column stands for the whole row.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(texel(texels, 4, 2, y)[0], y < 2 ? 1.0f : 0.0f) << "row " << y;
}

TEST(HlslPipeline, TexcoordOfTheQuadIsZeroAtTheTopLeft)
{
    // The coordinate is 0 at the target's corner, not at the first texel's centre. On 4 texels the
    // centres give 0.125, 0.375, 0.625 and 0.875, all exact in half floats.
    auto program = pixelProgram(R"hlsl(
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    return float4(uv, 0, 1);
}
)hlsl");
    GpuTexture target(compilerDevice(), 4, 4, GpuFormat::Rgba16F);
    program->draw(target);
    auto texels = target.readFloat();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_THAT(texel(texels, 4, x, y), ElementsAre((x + 0.5f) / 4, (y + 0.5f) / 4, 0.0f, 1.0f));
}

// Vertex ids 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), which the shader maps to x
// from -1 to 1 and y from 0 to 1. Both stages come from HLSL here, so the vertical direction is
// tested without the help of the built-in quad.
TEST(HlslPipeline, VertexShaderFromHlslDrawsWithClipSpaceYUp)
{
    // A strip over the upper half of clip space (y from 0 to 1), as D3D
    // draws it: the first rows of the target.
    auto vertex = compileOrFail(R"hlsl(
float4 main(uint id : SV_VertexID) : SV_Position
{
    float2 corner = float2(id & 1, id >> 1);
    return float4(corner.x * 2 - 1, corner.y, 0, 1);
}
)hlsl",
                                GpuShaderStage::Vertex);
    auto pixel = compileOrFail("float4 main() : SV_Target { return 1; }", GpuShaderStage::Pixel);
    GpuProgram program(compilerDevice(), vertex.glsl, pixel.glsl);
    GpuTexture target(compilerDevice(), 2, 4, GpuFormat::Rgba16F);
    // The strip covers only the upper half, so the zeros expected in rows 2 and 3 come from this
    // clear and not from the shader.
    target.clear(0, 0, 0, 0);
    program.draw(target);
    auto texels = target.readFloat();
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(texel(texels, 2, 0, y)[0], y < 2 ? 1.0f : 0.0f) << "row " << y;
}

// ---------------------------------------------------------------------------
// Constant buffers keep the HLSL byte layout

struct ConstantLayoutCase {
    const char* name;
    const char* declarations; // inside cbuffer Constants : register(b0)
    const char* result;       // a float4 expression
    // The buffer as the HLSL rules lay it out. Its size is checked too, against the size the
    // linked program reports.
    ConstantBytes bytes;
    // The four channels of the single texel drawn, compared for equality, so the values are chosen
    // to be exact in a float.
    std::vector<float> expected;
};

// Each case is pasted into a small shader that returns an expression over the members. The program
// is fed bytes placed by hand, so a member read at another offset gives another colour.
TEST(HlslPipeline, ConstantBuffersKeepHlslPacking)
{
    // A member that would cross a 16-byte boundary moves to the next one: a float3 after a float2
    // would span bytes 8 to 20, so it starts at 16. Array elements and matrix rows or columns each
    // start on such a boundary, but the last one is not padded: float arr[2] ends at 20, and the
    // float after it sits there. A column-major 2x3 matrix takes three registers and ends at 40, a
    // row-major one takes two and ends at 28. packoffset(c1.y) is 16 + 4 = 20.
    const ConstantLayoutCase cases[] = {
        {"int2 after float starts at byte 4",
         "float a; int2 o;",
         "float4(o, a, 1)",
         ConstantBytes(16).at(0, 0.5f).at(4, 3).at(8, -2),
         {3, -2, 0.5f, 1}},
        {"float after int2",
         "int2 o; float a;",
         "float4(o, a, 1)",
         ConstantBytes(16).at(0, -7).at(4, 5).at(8, 0.75f),
         {-7, 5, 0.75f, 1}},
        {"float2 after float",
         "float a; float2 b;",
         "float4(b, a, 0)",
         ConstantBytes(16).at(0, 1.0f).at(4, 0.25f).at(8, 0.75f),
         {0.25f, 0.75f, 1, 0}},
        {"float3 fits after float",
         "float a; float3 v;",
         "float4(v, a)",
         ConstantBytes(16).at(0, 4.0f).at(4, 1.0f).at(8, 2.0f).at(12, 3.0f),
         {1, 2, 3, 4}},
        {"float3 moves to the next register",
         "float2 a; float3 v;",
         "float4(v, a.y)",
         ConstantBytes(32).at(4, 9.0f).at(16, 1.0f).at(20, 2.0f).at(24, 3.0f),
         {1, 2, 3, 9}},
        {"array elements are 16 bytes apart",
         "float arr[2]; float b;",
         "float4(arr[0], arr[1], b, 1)",
         ConstantBytes(32).at(0, 0.5f).at(16, 0.25f).at(20, 8.0f),
         {0.5f, 0.25f, 8, 1}},
        {"uint, bool and int side by side",
         "uint u; bool flag; int i;",
         "float4(u, flag ? 1 : 0, i, 1)",
         ConstantBytes(16).at(0, 40000u).at(4, 1u).at(8, -300),
         {40000, 1, -300, 1}},
        {"int array read with an index from the buffer",
         "int values[3]; int k;",
         "float4(values[k], k, 0, 1)",
         ConstantBytes(48).at(0, 10).at(16, 20).at(32, 30).at(36, 2),
         {30, 2, 0, 1}},
        {"column-major matrix row",
         "float4x4 m;",
         "m[1]",
         ConstantBytes(64).at(4, 1.0f).at(20, 2.0f).at(36, 3.0f).at(52, 4.0f),
         {1, 2, 3, 4}},
        {"float after a column-major 2x3 matrix packs into its last row",
         "float2x3 m; float d;",
         "float4(m[1][2], m[0][1], d, 1)",
         ConstantBytes(48).at(36, 5.0f).at(16, 6.0f).at(40, 7.0f),
         {5, 6, 7, 1}},
        {"float after a row-major 2x3 matrix packs into its last row",
         "row_major float2x3 m; float d;",
         "float4(m[1][2], m[0][1], d, 1)",
         ConstantBytes(32).at(24, 5.0f).at(4, 6.0f).at(28, 7.0f),
         {5, 6, 7, 1}},
        {"float after a struct packs into its last row",
         "struct { float3 v; } s; float a; float c;",
         "float4(s.v.z, a, c, 1)",
         ConstantBytes(32).at(8, 2.0f).at(12, 3.0f).at(16, 4.0f),
         {2, 3, 4, 1}},
        {"packoffset places members itself",
         "float a : packoffset(c1.y); float b : packoffset(c0.x);",
         "float4(a, b, 0, 1)",
         ConstantBytes(32).at(20, 2.0f).at(0, 3.0f),
         {2, 3, 0, 1}},
    };
    // One texel makes the read-back exactly four floats, so it can be compared whole with the
    // expected vector. The 32-bit format keeps the shader's results from being rounded to halves.
    GpuTexture target(compilerDevice(), 1, 1, GpuFormat::Rgba32F);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's declarations and result expression become source text, so each case needs its
        // own compile and its own program. A broken expression shows up as a compile error from
        // compileOrFail.
        std::string source = std::string("cbuffer Constants : register(b0) { ") + c.declarations +
                             " };\nfloat4 main(float4 position : SV_Position) : SV_Target { return " + c.result +
                             "; }\n";
        auto result = compileOrFail(source, GpuShaderStage::Pixel);
        GpuProgram program(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), result.glsl);
        // The size is rounded up to whole 16-byte registers: "float arr[2]; float b;" ends at byte
        // 24 and must report 32.
        EXPECT_EQ(program.constantBufferSize(0), c.bytes.size());
        program.setConstants(0, c.bytes.data(), c.bytes.size());
        program.draw(target);
        EXPECT_EQ(target.readFloat(), c.expected);
    }
}

// A constant buffer written into the program reads as the same buffer
// bound: floats, integers, and words that are no finite float.
TEST(HlslPipeline, ConstantsWrittenIntoTheProgramReadAsTheBoundBuffer)
{
    auto result = compileOrFail(R"hlsl(
cbuffer Constants : register(b0) { float4 scale; int i; uint u; float nan; float last; };
float4 main(float4 position : SV_Position) : SV_Target
{
    return float4(scale.x * scale.y + scale.z, i, u, isnan(nan) ? last : -1);
}
)hlsl",
                                GpuShaderStage::Pixel);
    // Bytes 12 to 15, scale.w, stay zero. The words at 20 and 24 are the hard ones: read as floats
    // they are a denormal and a NaN, so they survive only if the constants are carried as bits and
    // not as decimal numbers.
    const auto bytes = ConstantBytes(32)
                           .at(0, 0.1f)
                           .at(4, 3.0f)
                           .at(8, -1e-30f)
                           .at(16, 3)
                           .at(20, 0x80000001u)
                           .at(24, 0x7FC00000u)
                           .at(28, 0.75f);
    GpuTexture bound(compilerDevice(), 1, 1, GpuFormat::Rgba32F);
    GpuProgram boundProgram(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), result.glsl);
    boundProgram.setConstants(0, bytes.data(), bytes.size());
    boundProgram.draw(bound);

    // The span only views the bytes, which live until the end of the test. The call returns new
    // GLSL and leaves result.glsl as it was, so both programs come from the same compile.
    const auto glsl =
        HlslCompiler::glslWithFixedConstants(result.glsl, 0, std::as_bytes(std::span(bytes.data(), bytes.size())));
    // The optional is dereferenced just below, so a missing value has to end the test here.
    ASSERT_TRUE(glsl.has_value());
    GpuTexture fixed(compilerDevice(), 1, 1, GpuFormat::Rgba32F);
    GpuProgram fixedProgram(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), *glsl);
    // With the values written into the text there is no buffer left at register 0, which is why
    // this program is drawn without a call to setConstants.
    EXPECT_EQ(fixedProgram.constantBufferSize(0), 0u);
    fixedProgram.draw(fixed);

    // 0.1 * 3 - 1e-30 is only near 0.3, hence the tolerance. The unsigned 2147483649 has no exact
    // float and rounds to 2147483648. The last channel would be -1 instead of 0.75 if the NaN had
    // been lost on the way.
    EXPECT_THAT(bound.readFloat(), ElementsAre(testing::FloatNear(0.3f, 1e-6f), 3, 2147483648.0f, 0.75f));
    // Here equality is asked for: both programs must compute the same result from the same words.
    // The NaN itself never reaches the target, so comparing the floats works.
    EXPECT_EQ(fixed.readFloat(), bound.readFloat());
}

// The rewrite is tested on GLSL text alone, with no device. The whole returned text is compared,
// so everything outside the replaced declaration has to come back unchanged.
TEST(HlslPipeline, ConstantsAreWrittenOnlyOverTheirOwnDeclaration)
{
    // The four bytes of 1.0f with the lowest first, which read as the word 0x3F800000.
    const std::vector<std::byte> one = {std::byte{0x00}, std::byte{0x00}, std::byte{0x80}, std::byte{0x3F}};
    // The array length comes from the declaration, not from the bytes given: 4 bytes for an array
    // of two vec4 fill one word and leave seven zeros. A layout qualifier goes away together with
    // the uniform it belongs to. Register 1 must not match hlsl_cb10, although that name begins
    // with hlsl_cb1.
    const struct {
        const char* name;
        const char* glsl;
        int bufferRegister;
        // No value means that no declaration of the register's array was found to replace.
        std::optional<std::string> expected;
    } cases[] = {
        {"the array, zeros past the bytes", "#version 450\nuniform vec4 hlsl_cb0[2];\nvoid main() {}\n", 0,
         "#version 450\nconst vec4 hlsl_cb0[2] = vec4[2](uintBitsToFloat(uvec4(0x3F800000u, 0x00000000u, "
         "0x00000000u, 0x00000000u)), uintBitsToFloat(uvec4(0x00000000u, 0x00000000u, 0x00000000u, "
         "0x00000000u)));\nvoid main() {}\n"},
        {"after a layout qualifier, another register left alone",
         "uniform vec4 hlsl_cb10[1];\nlayout(location = 3) uniform vec4 hlsl_cb1[1];\n", 1,
         "uniform vec4 hlsl_cb10[1];\nconst vec4 hlsl_cb1[1] = vec4[1](uintBitsToFloat(uvec4(0x3F800000u, "
         "0x00000000u, 0x00000000u, 0x00000000u)));\n"},
        {"only another register", "uniform vec4 hlsl_cb10[1];\n", 1, std::nullopt},
        {"in a comment", "// uniform vec4 hlsl_cb0[1];\n", 0, std::nullopt},
        {"not an array of vec4", "uniform ivec4 hlsl_cb0[1];\n", 0, std::nullopt},
        {"no length", "uniform vec4 hlsl_cb0[];\n", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HlslCompiler::glslWithFixedConstants(c.glsl, c.bufferRegister, one), c.expected);
    }
}

// Copying the struct or the array as a whole must carry the integers through as integers. Taken as
// float bits, -3 would be a NaN and 7 a number close to zero.
TEST(HlslPipeline, StructCopiedWholeFromAConstantBufferKeepsItsIntegers)
{
    auto program = pixelProgram(R"hlsl(
struct Light { int kind; float3 direction; };
cbuffer Constants : register(b0) { Light lights[2]; int count; };
float4 main(float4 position : SV_Position) : SV_Target
{
    Light second = lights[1];
    Light copy[2] = lights;
    return float4(second.kind, second.direction.z, copy[0].kind, count);
}
)hlsl");
    // Each Light takes 16 bytes, the int at 0 and the float3 at 4. lights[1] therefore starts at
    // 16 with direction.z at 28, and count follows at 32, which makes 48 bytes when rounded up to
    // a register.
    ConstantBytes bytes(48);
    bytes.at(0, 7).at(4, 0.0f).at(16, -3).at(28, 0.5f).at(32, 2);
    program->setConstants(0, bytes.data(), bytes.size());
    GpuTexture target(compilerDevice(), 1, 1, GpuFormat::Rgba32F);
    program->draw(target);
    EXPECT_THAT(target.readFloat(), ElementsAre(-3, 0.5f, 7, 2));
}

// The registers leave a gap at 1, which must stay: the second buffer is listed and set as 2, not
// as the next free number.
TEST(HlslPipeline, ConstantBuffersOfTwoRegistersAreSeparate)
{
    auto result = compileOrFail(R"hlsl(
cbuffer First : register(b0) { float4 a; };
cbuffer Second : register(b2) { int4 b; };
float4 main() : SV_Target { return a + b; }
)hlsl",
                                GpuShaderStage::Pixel);
    std::vector<std::pair<int, std::size_t>> buffers;
    for (const auto& binding : result.bindings)
        if (binding.kind == HlslResourceBinding::Kind::ConstantBuffer)
            buffers.emplace_back(binding.hlslRegister, binding.byteSize);
    // Only the set of buffers matters here, not the order in which the compiler lists them.
    EXPECT_THAT(buffers,
                testing::UnorderedElementsAre(std::pair<int, std::size_t>(0, 16), std::pair<int, std::size_t>(2, 16)));
    GpuProgram program(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), result.glsl);
    const float a[4] = {0.5f, 1, 2, 3};
    // Stored as integers, because the shader declares int4 and converts in the addition: 0.5 + 1,
    // 1 + 2, 2 - 4 and 3 + 8.
    const std::int32_t b[4] = {1, 2, -4, 8};
    program.setConstants(0, a, sizeof a);
    program.setConstants(2, b, sizeof b);
    GpuTexture target(compilerDevice(), 1, 1, GpuFormat::Rgba32F);
    program.draw(target);
    EXPECT_THAT(target.readFloat(), ElementsAre(1.5f, 3, -2, 11));
}

// Variables outside any cbuffer are gathered into one named $Global. Register 0 is taken by the
// declared buffer, so the globals go to 1.
TEST(HlslPipeline, GlobalVariablesFormAConstantBufferOfTheirOwn)
{
    auto result = compileOrFail(R"hlsl(
float gain;
int2 shift;
cbuffer Constants : register(b0) { float4 color; };
float4 main() : SV_Target { return color * gain + shift.y; }
)hlsl",
                                GpuShaderStage::Pixel);
    EXPECT_THAT(constantBuffersOf(result), testing::UnorderedElementsAre(std::pair<std::string, int>("Constants", 0),
                                                                         std::pair<std::string, int>("$Global", 1)));
    GpuProgram program(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), result.glsl);
    const float color[4] = {1, 2, 3, 4};
    ConstantBytes globals(16);
    // gain is at 0 and shift right behind it at 4, so shift.y is at 8. The 100 in shift.x is not
    // used by the shader and would stand out if the wrong component were read. The first channel
    // is 1 * 0.5 - 1 = -0.5.
    globals.at(0, 0.5f).at(4, 100).at(8, -1);
    program.setConstants(0, color, sizeof color);
    program.setConstants(1, globals.data(), globals.size());
    GpuTexture target(compilerDevice(), 1, 1, GpuFormat::Rgba32F);
    program.draw(target);
    EXPECT_THAT(target.readFloat(), ElementsAre(-0.5f, 0, 0.5f, 1));
}

TEST(HlslPipeline, GlobalsTakeRegisterB0WhenNoBufferIsDeclaredThere)
{
    // Beside a texture and a sampler the front end numbers the globals'
    // buffer after them; D3D puts it at b0, where callers put constants.
    auto result = compileOrFail(R"hlsl(
Texture2D image : register(t0);
SamplerState smooth : register(s0);
float4 tint;
float gain;
float4 main(float4 p : SV_Position) : SV_Target { return image.Load(int3(0, 0, 0)) * tint * gain; }
)hlsl",
                                GpuShaderStage::Pixel);
    // There is exactly one constant buffer, and it sits at 0 although t0 and s0 carry the same
    // number: the register kinds are counted separately.
    EXPECT_THAT(constantBuffersOf(result), ElementsAre(std::pair<std::string, int>("$Global", 0)));
    GpuProgram program(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), result.glsl);
    GpuTexture image(compilerDevice(), 1, 1, GpuFormat::Rgba32F);
    image.clear(1, 2, 3, 4);
    program.setTexture(0, &image);
    ConstantBytes globals(32);
    // tint fills the first 16 bytes and gain follows at 16. The channels are image * tint * gain:
    // 1 * 0.5 * 2 = 1, 2 * 0.25 * 2 = 1, 3 * 1 * 2 = 6 and 4 * 2 * 2 = 16.
    globals.at(0, 0.5f).at(4, 0.25f).at(8, 1.0f).at(12, 2.0f).at(16, 2.0f);
    program.setConstants(0, globals.data(), globals.size());
    GpuTexture target(compilerDevice(), 1, 1, GpuFormat::Rgba32F);
    program.draw(target);
    EXPECT_THAT(target.readFloat(), ElementsAre(1, 1, 6, 16));
}

TEST(HlslPipeline, IntegerImagesKeepTheirIntegerFormatsWhateverTheRegistersAreNamed)
{
    // Named formats are float ones: an integer image keeps the integer
    // format GL needs for its loads, stores and atomics.
    HlslCompileOptions options;
    // A float format is named for each register from 0 to 3, the two integer images included.
    // Register 3 is not declared in the shader, and naming it must do no harm.
    for (int imageRegister = 0; imageRegister < 4; ++imageRegister)
        options.imageFormatsByRegister.emplace_back(imageRegister, GpuFormat::Rgba16F);
    auto result = compileOrFail(R"hlsl(
RWTexture2D<uint> counts : register(u0);
RWTexture2D<int4> offsets : register(u1);
RWTexture2D<float4> frame : register(u2);
[numthreads(1, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint before;
    InterlockedAdd(counts[id.xy], 1, before);
    offsets[id.xy] = offsets[id.xy] - 1;
    frame[id.xy] = float4(before, 0, 0, 1);
}
)hlsl",
                                GpuShaderStage::Compute, options);
    // The uint image keeps r32ui, which the atomic add depends on, and the int4 image keeps
    // rgba32i. Only the float image at u2 takes the format that was named.
    EXPECT_THAT(result.glsl, HasSubstr("r32ui) uniform uimage2D"));
    EXPECT_THAT(result.glsl, HasSubstr("rgba32i) uniform iimage2D"));
    EXPECT_THAT(result.glsl, HasSubstr("rgba16f) uniform"));
    GpuProgram program(compilerDevice(), result.glsl);
    // The integer images are u0 and u1; the float image at u2 is not counted. Reaching this point
    // also shows that GL accepted the formats for the atomic add and the loads.
    EXPECT_THAT(program.integerImages(), testing::SizeIs(2));
}

// ---------------------------------------------------------------------------
// Remainders truncate toward zero, as in HLSL

TEST(HlslPipeline, IntegerRemainderAndFmodTruncateTowardZero)
{
    // The same remainder is taken in three ways: from constants known only at draw time, from
    // literals passed to a function, and in a static const initialiser. Each may be worked out at
    // a different stage, so each needs its own check.
    auto program = pixelProgram(R"hlsl(
cbuffer Constants : register(b0) { int a; int b; float x; float y; };
int wrap(int value, int modulus) { return value % modulus; }
float4 main() : SV_Target
{
    static const int folded = -9 % 4;
    return float4(a % b, fmod(x, y), wrap(-9, 4), folded);
}
)hlsl");
    struct Case {
        int a, b;
        float x, y;
        std::vector<float> expected;
    };
    // Rounding down instead would give 3 for -9 % 4 and -3 for 9 % -4, so differing signs are what
    // tell the two rules apart. fmod(9.5, -4) is 9.5 - 8 = 1.5. The last two expected values are
    // -1 throughout, because those expressions do not depend on the constants.
    const Case cases[] = {
        {-9, 4, -9.0f, 4.0f, {-1, -1, -1, -1}},
        {9, 4, 9.0f, 4.0f, {1, 1, -1, -1}},
        {9, -4, 9.5f, -4.0f, {1, 1.5f, -1, -1}},
        {-8, 4, -8.0f, 4.0f, {0, 0, -1, -1}},
    };
    GpuTexture target(compilerDevice(), 1, 1, GpuFormat::Rgba32F);
    // One program serves all the cases; setting the constants anew before each draw replaces the
    // previous ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " % " << c.b);
        ConstantBytes bytes(16);
        bytes.at(0, c.a).at(4, c.b).at(8, c.x).at(12, c.y);
        program->setConstants(0, bytes.data(), bytes.size());
        program->draw(target);
        auto result = target.readFloat();
        // Equality also holds for fmod(-8, 4), whose zero may carry a minus sign, since -0 and 0
        // compare equal.
        EXPECT_EQ(result[0], c.expected[0]);
        EXPECT_EQ(result[1], c.expected[1]);
        EXPECT_EQ(result[2], c.expected[2]) << "remainder of constants folded by the optimizer";
        EXPECT_EQ(result[3], c.expected[3]) << "remainder of constants folded by the front end";
    }
}

// ---------------------------------------------------------------------------
// Textures and samplers: t, s, b and u are separate namespaces

TEST(HlslPipeline, TexturesAndSamplersBindByTheirOwnRegisters)
{
    // t0 read without a sampler at p, t1 through s3 at the quad's uv.
    auto result = compileOrFail(R"hlsl(
Texture2D first : register(t0);
Texture2D second : register(t1);
SamplerState pointSampler : register(s3);
cbuffer Constants : register(b0) { float4 scale; };
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    return first.Load(int3(position.xy, 0)) * scale + second.Sample(pointSampler, uv);
}
)hlsl",
                                GpuShaderStage::Pixel);
    std::vector<std::tuple<int, int, int>> textures; // register, sampler register, unit
    for (const auto& binding : result.bindings)
        if (binding.kind == HlslResourceBinding::Kind::Texture)
            textures.emplace_back(binding.hlslRegister, binding.samplerRegister, binding.glBinding);
    // A texture that is only loaded, never sampled, has -1 as its sampler register. Here the GL
    // unit equals the texture's register, and the sampler's number, 3, does not shift it.
    EXPECT_THAT(textures, testing::UnorderedElementsAre(std::make_tuple(0, -1, 0), std::make_tuple(1, 3, 1)));

    GpuProgram program(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), result.glsl);
    GpuTexture first(compilerDevice(), 2, 1, GpuFormat::Rgba16F);
    GpuTexture second(compilerDevice(), 2, 1, GpuFormat::Rgba16F);
    const float firstTexels[] = {1, 0, 0, 0, 0, 1, 0, 0};
    const float secondTexels[] = {0, 0, 0.25f, 1, 0, 0, 0.5f, 1};
    first.upload(firstTexels, GpuPixelLayout::Float);
    second.upload(secondTexels, GpuPixelLayout::Float);
    GpuSampler pointSampler(compilerDevice(), {GpuFilter::Point});
    const float scale[4] = {0.5f, 0.5f, 1, 1};
    program.setTexture(0, &first);
    program.setTexture(1, &second);
    // Samplers are set by their HLSL register, so this is 3 even though the texture it serves is
    // at 1.
    program.setSampler(3, &pointSampler);
    program.setConstants(0, scale, sizeof scale);
    GpuTexture target(compilerDevice(), 2, 1, GpuFormat::Rgba16F);
    program.draw(target);
    // The first texel is (1,0,0,0) * scale + (0,0,0.25,1), the second (0,1,0,0) * scale +
    // (0,0,0.5,1). Red and green come only from the loaded texture, blue and alpha only from the
    // sampled one, so a mix-up of the two shows in the channels.
    EXPECT_THAT(target.readFloat(), ElementsAre(0.5f, 0, 0.25f, 1, 0, 0.5f, 0.5f, 1));
}

// The texture is set once, at its register, and that one call must serve both ways of sampling it.
TEST(HlslPipeline, OneTextureReadThroughTwoSamplersUsesEachSamplersState)
{
    auto result = compileOrFail(R"hlsl(
Texture2D source : register(t0);
SamplerState clampSampler : register(s0);
SamplerState wrapSampler : register(s1);
float4 main(float4 position : SV_Position) : SV_Target
{
    // One texel past the right edge of the 2-texel texture.
    float2 uv = float2(1.25, 0.5);
    return float4(source.Sample(clampSampler, uv).r, source.Sample(wrapSampler, uv).r, 0, 1);
}
)hlsl",
                                GpuShaderStage::Pixel);
    GpuProgram program(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), result.glsl);
    GpuTexture source(compilerDevice(), 2, 1, GpuFormat::Rgba16F);
    const float texels[] = {0.25f, 0, 0, 1, 0.75f, 0, 0, 1};
    source.upload(texels, GpuPixelLayout::Float);
    // At u = 1.25 clamping stays on the last texel, 0.75. Wrapping turns it into 0.25, which is
    // the centre of the first texel and gives 0.25. The two samplers therefore cannot be swapped
    // unnoticed.
    GpuSampler clampSampler(compilerDevice(), {GpuFilter::Point, GpuAddressMode::Clamp, GpuAddressMode::Clamp});
    GpuSampler wrapSampler(compilerDevice(), {GpuFilter::Point, GpuAddressMode::Wrap, GpuAddressMode::Wrap});
    program.setTexture(0, &source);
    program.setSampler(0, &clampSampler);
    program.setSampler(1, &wrapSampler);
    GpuTexture target(compilerDevice(), 1, 1, GpuFormat::Rgba16F);
    program.draw(target);
    EXPECT_THAT(target.readFloat(), ElementsAre(0.75f, 0.25f, 0, 1));
}

// ---------------------------------------------------------------------------
// Compute and images

TEST(HlslPipeline, ComputeShaderWritesRWTexture2DBoundAsRgba16F)
{
    auto result = compileOrFail(R"hlsl(
RWTexture2D<float4> destination : register(u0);
[numthreads(1, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    destination[id.xy] = float4(id.x * 0.25, id.y * 0.125, 0.5, 1);
}
)hlsl",
                                GpuShaderStage::Compute);
    // No format was named for the image, so a float4 image gets the default working format, which
    // has to match the texture bound below.
    EXPECT_THAT(result.glsl, HasSubstr("rgba16f"));
    GpuProgram program(compilerDevice(), result.glsl);
    GpuTexture target(compilerDevice(), 4, 4, GpuFormat::Rgba16F);
    target.clear(0, 0, 0, 0);
    program.setImage(0, &target);
    // With a group size of 1 x 1 x 1 this runs the shader once for each texel, id.x and id.y going
    // from 0 to 3. Row y of the read-back must hold what id.y = y wrote, so images are not turned
    // upside down.
    program.dispatch(4, 4);
    auto texels = target.readFloat();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_THAT(texel(texels, 4, x, y), ElementsAre(x * 0.25f, y * 0.125f, 0.5f, 1.0f));
}

// Three images, three formats in one shader: one taken from the HLSL type, one named in the
// options and one by default. Each is bound to a texture of just that format.
TEST(HlslPipeline, ImagesTakeTheFormatNamedForTheirRegister)
{
    // u0 keeps r32f (the front end's type for float), u1 is named rgba8, u2
    // (float4) takes the default working format.
    HlslCompileOptions options;
    options.imageFormatsByRegister = {{1, GpuFormat::Rgba8}};
    auto result = compileOrFail(R"hlsl(
RWTexture2D<float> depth : register(u0);
RWTexture2D<float4> mask : register(u1);
RWTexture2D<float4> frame : register(u2);
[numthreads(1, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    float old = depth[id.xy];
    depth[id.xy] = old * 2;
    mask[id.xy] = float4(0, 0, 0, 1);
    frame[id.xy] = frame[id.xy] + float4(old, 0, 0, 0);
}
)hlsl",
                                GpuShaderStage::Compute, options);
    GpuProgram program(compilerDevice(), result.glsl);
    GpuTexture depth(compilerDevice(), 2, 1, GpuFormat::R32F);
    GpuTexture mask(compilerDevice(), 2, 1, GpuFormat::Rgba8);
    GpuTexture frame(compilerDevice(), 2, 1, GpuFormat::Rgba16F);
    // 51.2 has no exact half float; the nearest is 51.1875. Doubling a 32-bit float is exact, so
    // the equality with 102.4 below fails if the values pass through a half format on the way.
    const float depths[] = {51.2f, -3.0f};
    depth.upload(depths, GpuPixelLayout::Float);
    // The opposite of what the shader writes in every channel, so a store that did not arrive
    // leaves visible bytes.
    mask.clear(1, 1, 1, 0);
    frame.clear(0.5f, 0, 0, 1);
    program.setImage(0, &depth);
    program.setImage(1, &mask);
    program.setImage(2, &frame);
    program.dispatch(2, 1);
    EXPECT_THAT(depth.readFloat(), ElementsAre(102.4f, -6.0f));
    EXPECT_THAT(mask.readBytes(), ElementsAre(0, 0, 0, 255, 0, 0, 0, 255));
    auto frameTexels = frame.readFloat();
    EXPECT_NEAR(frameTexels[0], 51.7f, 0.05f); // one half-float step at 51.7 is 0.03
    // 0.5 - 3 is exact in a half float, unlike the sum in the first texel, so no tolerance is
    // needed here.
    EXPECT_EQ(frameTexels[4], -2.5f);
}

TEST(HlslPipeline, WorkingFormatImagesAreMadeForTheWorkingFormatOfTheDevice)
{
    // u0 (float4, no format named) is in the working format; u1 is named
    // rgba16f and u2 keeps r32f whatever the working format is.
    HlslCompileOptions options;
    options.imageFormatsByRegister = {{1, GpuFormat::Rgba16F}};
    auto result = compileOrFail(R"hlsl(
RWTexture2D<float4> frame : register(u0);
RWTexture2D<float4> normals : register(u1);
RWTexture2D<float> depth : register(u2);
[numthreads(1, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    frame[id.xy] = float4(0.1, 0.25, 0.5, 1);
    normals[id.xy] = float4(0, 0, 1, 0.5);
    depth[id.xy] = 51.2;
}
)hlsl",
                                GpuShaderStage::Compute, options);
    // Bit n stands for the image at register n. Only u0 is marked: u1 has the same format at this
    // point, but it was named, so it must not follow the device.
    EXPECT_EQ(result.workingFormatImages, 0b001u);
    // The mask has to survive packing, because the code alone is what the programs for other
    // formats are made from below.
    const auto code = HlslCompiler::unpackCode(result.code.data(), result.code.size());
    EXPECT_EQ(code.workingFormatImages, 0b001u);
    // The code's own GLSL serves the format it was made for.
    EXPECT_EQ(HlslCompiler::glslForWorkingFormat(code, GpuFormat::Rgba16F), result.glsl);

    struct Case {
        GpuFormat format;
        float tolerance; // one step of the format
    };
    // A 32-bit float target returns 0.1f unchanged, hence the tolerance of 0. In 8 bits 0.25
    // becomes 64 / 255, about 0.251, which is within one step.
    const Case cases[] = {
        {GpuFormat::Rgba32F, 0},
        {GpuFormat::Rgba8, 1.0f / 255},
        {GpuFormat::Rgba16, 1.0f / 65535},
        {GpuFormat::Bgra8, 1.0f / 255},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.format));
        // The HLSL is compiled once and only the GLSL is adapted, so each format gets its own
        // program from the same packed code.
        GpuProgram program(compilerDevice(), HlslCompiler::glslForWorkingFormat(code, test.format));
        GpuTexture frame(compilerDevice(), 1, 1, test.format);
        GpuTexture normals(compilerDevice(), 1, 1, GpuFormat::Rgba16F);
        GpuTexture depth(compilerDevice(), 1, 1, GpuFormat::R32F);
        frame.clear(0, 0, 0, 0);
        normals.clear(0, 0, 0, 0);
        depth.clear(0, 0, 0, 0);
        program.setImage(0, &frame);
        program.setImage(1, &normals);
        program.setImage(2, &depth);
        program.dispatch(1, 1);
        const auto written = frame.readFloat();
        // The order is red, green, blue, alpha for every format, Bgra8 included: with red and blue
        // swapped, channel 0 would read 0.5 instead of 0.1.
        const float expected[4] = {0.1f, 0.25f, 0.5f, 1};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(written[static_cast<std::size_t>(k)], expected[k], test.tolerance) << "channel " << k;
        EXPECT_THAT(normals.readFloat(), ElementsAre(0, 0, 1, 0.5f));
        // The equality shows that u2 stayed r32f whatever the working format: through a half float
        // 51.2 would come back as 51.1875.
        EXPECT_THAT(depth.readFloat(), ElementsAre(51.2f));
    }
}

// In HLSL t0 and u0 are different things, but GL binds both kinds of structured buffer as shader
// storage buffers in one numbering. The read-only ones are therefore moved up by
// readOnlyStorageBufferBase, while the writable buffer and the image keep their register.
TEST(HlslPipeline, StructuredBuffersOfTAndURegistersGetDistinctBindings)
{
    auto result = compileOrFail(R"hlsl(
StructuredBuffer<float4> source : register(t0);
RWStructuredBuffer<float4> destination : register(u0);
RWTexture2D<float4> image : register(u1);
[numthreads(1, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    destination[id.x] = source[id.x];
    image[id.xy] = source[id.x];
}
)hlsl",
                                GpuShaderStage::Compute);
    std::vector<std::tuple<HlslResourceBinding::Kind, int, int>> bindings; // kind, register, GL binding
    for (const auto& binding : result.bindings)
        bindings.emplace_back(binding.kind, binding.hlslRegister, binding.glBinding);
    using Kind = HlslResourceBinding::Kind;
    EXPECT_THAT(bindings, testing::UnorderedElementsAre(
                              std::make_tuple(Kind::ReadOnlyStorageBuffer, 0, readOnlyStorageBufferBase),
                              std::make_tuple(Kind::StorageBuffer, 0, 0), std::make_tuple(Kind::Image, 1, 1)));
    // Building the program is the whole check: GL has to accept the bindings side by side. Nothing
    // is dispatched, so no buffers need to be bound.
    EXPECT_NO_THROW(GpuProgram(compilerDevice(), result.glsl));
}

// ---------------------------------------------------------------------------
// Dual-source blending

TEST(HlslPipeline, SecondTargetIsTheSecondSourceOfDualSourceBlending)
{
    auto result = compileOrFail(R"hlsl(
struct Output
{
    float4 color : SV_Target0;
    float4 factor : SV_Target1;
};
Output main(float4 position : SV_Position)
{
    Output output;
    output.color = float4(0.25, 0, 0, 0.5);
    output.factor = float4(0.5, 0.25, 1, 0);
    return output;
}
)hlsl",
                                GpuShaderStage::Pixel);
    // Both outputs share location 0 and differ only in the index. At a location of its own the
    // second would be another render target and not a blend factor.
    EXPECT_THAT(result.glsl, HasSubstr("location = 0, index = 1"));
    GpuProgram program(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), result.glsl);
    GpuTexture target(compilerDevice(), 2, 2, GpuFormat::Rgba16F);
    target.clear(0.5f, 0.5f, 0.5f, 0.5f);
    // result = color + destination × factor
    GpuBlendState blend;
    blend.enabled = true;
    blend.srcColor = blend.srcAlpha = GpuBlendFactor::One;
    // For alpha this takes the alpha of the second output, which is 0, so the destination's alpha
    // drops out.
    blend.destColor = blend.destAlpha = GpuBlendFactor::Src1Color;
    program.draw(target, blend);
    // By channel: 0.25 + 0.5 * 0.5 = 0.5, 0 + 0.5 * 0.25 = 0.125, 0 + 0.5 * 1 = 0.5, and alpha 0.5
    // + 0.5 * 0 = 0.5.
    EXPECT_THAT(texel(target.readFloat(), 2, 1, 1), ElementsAre(0.5f, 0.125f, 0.5f, 0.5f));
}

// ---------------------------------------------------------------------------
// Reflection kept for the shader objects

TEST(HlslPipeline, InputSignatureListsDeclaredInputsEvenWhenUnused)
{
    auto result = compileOrFail(R"hlsl(
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return 1; }
)hlsl",
                                GpuShaderStage::Pixel);
    // The entries are indexed below, so a shorter list has to stop the test here.
    ASSERT_EQ(result.inputs.size(), 2u);
    // Semantics come back in capitals, whatever the case in the source.
    EXPECT_EQ(result.inputs[0].semantic, "SV_POSITION");
    EXPECT_EQ(result.inputs[0].components, 4);
    EXPECT_EQ(result.inputs[1].semantic, "TEXCOORD0");
    // SV_Position is a system value and takes no location, so the first declared input after it
    // gets 0.
    EXPECT_EQ(result.inputs[1].location, 0);
    EXPECT_EQ(result.inputs[1].components, 2);
    EXPECT_FALSE(result.spirv.empty());
    EXPECT_EQ(result.spirv[0], 0x07230203u);

    auto vertex = compileOrFail(R"hlsl(
float4 main(float4 position : POSITION, float2 uv : TEXUV, float alpha : COLOR) : SV_Position { return position; }
)hlsl",
                                GpuShaderStage::Vertex);
    std::vector<std::string> semantics;
    for (const auto& input : vertex.inputs)
        semantics.push_back(input.semantic);
    // Only the position is read by the shader, yet the other two are listed, in the order of their
    // declaration.
    EXPECT_THAT(semantics, ElementsAre("POSITION", "TEXUV", "COLOR"));
}

TEST(HlslReflection, InputSignatureHasNamesIndicesMasksAndTypesInDeclarationOrder)
{
    // Only the position is read; the optimizer's removal of the others must
    // not shorten the signature.
    auto result = compileOrFail(R"hlsl(
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD3, nointerpolation int2 index : BLENDINDICES,
            float3 normal : NORMAL, nointerpolation uint flags : FLAGS12, float weight : WEIGHT) : SV_Target
{
    return position.x;
}
)hlsl",
                                GpuShaderStage::Pixel);
    // Reflection is given the SPIR-V alone, so the names, masks and types checked below must all
    // be recorded in it.
    auto reflection = HlslCompiler::reflect(result.spirv);
    EXPECT_EQ(reflection.stage, GpuShaderStage::Pixel);
    using Row = std::tuple<std::string, unsigned, unsigned, HlslComponentType, bool>;
    std::vector<Row> rows;
    for (const auto& input : reflection.inputs)
        rows.emplace_back(input.semanticName, input.semanticIndex, input.mask, input.componentType, input.systemValue);
    // The digits at the end of a semantic become its index: TEXCOORD3 is TEXCOORD with 3, FLAGS12
    // is FLAGS with 12, and no digits mean 0. The mask has one bit per component from the lowest
    // up, so float2 gives 0x3 and float3 gives 0x7.
    EXPECT_THAT(rows, ElementsAre(Row{"SV_POSITION", 0, 0xF, HlslComponentType::Float32, true},
                                  Row{"TEXCOORD", 3, 0x3, HlslComponentType::Float32, false},
                                  Row{"BLENDINDICES", 0, 0x3, HlslComponentType::SInt32, false},
                                  Row{"NORMAL", 0, 0x7, HlslComponentType::Float32, false},
                                  Row{"FLAGS", 12, 0x1, HlslComponentType::UInt32, false},
                                  Row{"WEIGHT", 0, 0x1, HlslComponentType::Float32, false}));
    // The compile result lists the same signature.
    ASSERT_EQ(result.inputs.size(), 6u);
    EXPECT_EQ(result.inputs[1].semantic, "TEXCOORD3");
    // Locations follow the order of declaration and not the semantic's number, so TEXCOORD3 gets
    // 0. BLENDINDICES and NORMAL take 1 and 2, which leaves 3 for FLAGS12.
    EXPECT_EQ(result.inputs[1].location, 0);
    EXPECT_EQ(result.inputs[4].location, 3);
}

TEST(HlslReflection, UnusedInputsStillLinkAndDraw)
{
    // A pixel shader whose declared texture coordinate is never read runs
    // with a vertex stage that supplies it, and one whose integer input is
    // unused links too (integer inputs must be flat in GLSL).
    auto result = compileOrFail(R"hlsl(
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD, nointerpolation int k : INDEX) : SV_Target
{
    return float4(0.25, 0.5, 0.75, 1);
}
)hlsl",
                                GpuShaderStage::Pixel);
    // All three inputs are still in the signature, so the program built next really is one with
    // unused inputs.
    ASSERT_EQ(result.inputs.size(), 3u);
    GpuProgram program(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), result.glsl);
    GpuTexture target(compilerDevice(), 1, 1, GpuFormat::Rgba32F);
    program.draw(target);
    EXPECT_THAT(target.readFloat(), ElementsAre(0.25f, 0.5f, 0.75f, 1));
}

TEST(HlslReflection, VertexInputsKeepTheirLocationsWhenUnused)
{
    auto result = compileOrFail(R"hlsl(
float4 main(float4 position : POSITION, float2 uv : TEXUV, float alpha : COLOR, uint id : SV_VertexID) : SV_Position
{
    return position * alpha;
}
)hlsl",
                                GpuShaderStage::Vertex);
    auto reflection = HlslCompiler::reflect(result.spirv);
    EXPECT_EQ(reflection.stage, GpuShaderStage::Vertex);
    std::vector<std::tuple<std::string, int, bool>> inputs;
    for (const auto& input : reflection.inputs)
        inputs.emplace_back(input.semantic, input.location, input.systemValue);
    // TEXUV is never read but keeps location 1, so COLOR stays at 2 and does not move up. A caller
    // can number its vertex attributes from the declaration alone. The vertex id is a system value
    // and has -1 for a location.
    EXPECT_THAT(inputs, ElementsAre(std::tuple<std::string, int, bool>{"POSITION", 0, false},
                                    std::tuple<std::string, int, bool>{"TEXUV", 1, false},
                                    std::tuple<std::string, int, bool>{"COLOR", 2, false},
                                    std::tuple<std::string, int, bool>{"SV_VERTEXID", -1, true}));
}

TEST(HlslReflection, ConstantBuffersListTheirVariablesAtTheirHlslOffsets)
{
    auto result = compileOrFail(R"hlsl(
cbuffer constant0 : register(b0) { float alpha; int2 offset; };
cbuffer Constant : register(b2) { row_major float4x4 transform; float4 shift; float tail[2]; float last; };
Texture2D<float4> texture0 : register(t0);
float4 main(float4 position : SV_Position) : SV_Target
{
    return mul(transform, texture0.Load(int3(int2(position.xy) + offset, 0))) * alpha + shift + tail[1] + last;
}
)hlsl",
                                GpuShaderStage::Pixel);
    auto reflection = HlslCompiler::reflect(result.spirv);
    ASSERT_EQ(reflection.constantBuffers.size(), 2u);
    using Variable = std::tuple<std::string, unsigned, unsigned>;
    // Turns the variables into tuples of name, offset and size, so that a whole buffer is compared
    // in one statement and a failure prints all of them.
    auto variablesOf = [](const HlslConstantBuffer& buffer) {
        std::vector<Variable> variables;
        for (const auto& variable : buffer.variables)
            variables.emplace_back(variable.name, variable.offset, variable.size);
        return variables;
    };
    const auto& first = reflection.constantBuffers[0];
    EXPECT_EQ(first.name, "constant0");
    EXPECT_EQ(first.bufferRegister, 0);
    // The variables end at byte 12; the buffer's size is rounded up to a whole register.
    EXPECT_EQ(first.size, 16u);
    EXPECT_THAT(variablesOf(first), ElementsAre(Variable{"alpha", 0, 4}, Variable{"offset", 4, 8}));
    const auto& second = reflection.constantBuffers[1];
    EXPECT_EQ(second.name, "Constant");
    EXPECT_EQ(second.bufferRegister, 2);
    EXPECT_EQ(second.size, 112u);
    // tail has two elements 16 bytes apart with the last one unpadded, so its size is 16 + 4 = 20
    // and last follows at 80 + 20 = 100. The end at 104 rounds up to the 112 checked above.
    EXPECT_THAT(variablesOf(second), ElementsAre(Variable{"transform", 0, 64}, Variable{"shift", 64, 16},
                                                 Variable{"tail", 80, 20}, Variable{"last", 100, 4}));
}

TEST(HlslPipeline, LightRecordsFollowedByACountAndAColourKeepTheirOffsets)
{
    // Eight 32-byte records (int, float3, float4), then an int at 256 and a
    // float3 packed behind it at 260.
    auto program = pixelProgram(R"hlsl(
struct Light { int type; float3 direction; float4 color; };
cbuffer Constant : register(b0) { Light source[8]; int lightNum; float3 ambient; };
float4 main(float4 position : SV_Position) : SV_Target
{
    return float4(source[7].type + source[7].direction.z, source[7].color.w, lightNum, ambient.z);
}
)hlsl");
    EXPECT_EQ(program->constantBufferSize(0), 272u);
    ConstantBytes bytes(272);
    // Record 7 starts at 7 * 32 = 224. Its direction begins 4 bytes in, which puts direction.z at
    // 12, and its color begins at 16, which puts color.w at 28. Behind the array, ambient begins
    // at 260, so ambient.z is at 268.
    bytes.at(7 * 32, 3).at(7 * 32 + 12, 0.5f).at(7 * 32 + 28, 0.25f).at(256, 6).at(268, 0.75f);
    program->setConstants(0, bytes.data(), bytes.size());
    GpuTexture target(compilerDevice(), 1, 1, GpuFormat::Rgba32F);
    program->draw(target);
    EXPECT_THAT(target.readFloat(), ElementsAre(3.5f, 0.25f, 6, 0.75f));
}

TEST(HlslCompiledCode, PacksStageSpirvAndGlslAndRefusesOtherBytes)
{
    auto result = compileOrFail("float4 main(float4 p : SV_Position) : SV_Target { return 1; }", GpuShaderStage::Pixel);
    ASSERT_EQ(result.code.size() % 4, 0u);
    auto parts = HlslCompiler::unpackCode(result.code.data(), result.code.size());
    EXPECT_EQ(parts.stage, GpuShaderStage::Pixel);
    EXPECT_EQ(parts.spirv, result.spirv);
    EXPECT_EQ(parts.glsl, result.glsl);
    EXPECT_EQ(parts.workingFormatImages, 0u);
    // The GLSL is carried as plain text and need not be valid, so a short word is enough to see
    // that a mask with several bits comes back.
    const auto marked = HlslCompiler::packCode(GpuShaderStage::Compute, result.spirv, "glsl", 0b101);
    EXPECT_EQ(HlslCompiler::unpackCode(marked.data(), marked.size()).workingFormatImages, 0b101u);

    std::vector<std::uint8_t> damaged = result.code;
    damaged[0] ^= 1; // the magic number
    EXPECT_THROW(HlslCompiler::unpackCode(damaged.data(), damaged.size()), std::invalid_argument);
    // Four bytes less is still a multiple of 4, so the cut must be noticed from the lengths inside
    // the code and not from its alignment.
    EXPECT_THROW(HlslCompiler::unpackCode(result.code.data(), result.code.size() - 4), std::invalid_argument);
    EXPECT_THROW(HlslCompiler::unpackCode(result.code.data(), 8), std::invalid_argument);
    // No bytes at all are refused with the same exception as damaged ones.
    EXPECT_THROW(HlslCompiler::unpackCode(nullptr, 0), std::invalid_argument);
    const std::uint32_t notSpirv[] = {1, 2, 3, 4, 5, 6};
    EXPECT_THROW(HlslCompiler::reflect(notSpirv), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Errors and warnings come back as text

TEST(HlslCompiler, ErrorsComeBackAsTextWithTheLine)
{
    struct Case {
        const char* name;
        const char* source;
        const char* entry;
        // Text that must occur somewhere in the messages; the exact wording is left open.
        const char* expected;
    };
    const Case cases[] = {
        {"undeclared identifier", "float4 main() : SV_Target\n{\n    return missing;\n}\n", "main", "script.hlsl:3:"},
        {"syntax error", "float4 main() : SV_Target\n{\n    return float4(1, 2, 3, 4)\n}\n", "main", "script.hlsl:4"},
        {"missing entry point", "float4 main() : SV_Target { return 1; }\n", "other", "other"},
        {"empty source", "", "main", "ERROR"},
        {"bytes that are not HLSL", "\x01\x02\xff\xfe{{{{", "main", "ERROR"},
        {"missing include", "#include \"nowhere.hlsli\"\nfloat4 main() : SV_Target { return 1; }\n", "main",
         "nowhere.hlsli"},
    };
    HlslCompileOptions options;
    // This name is what the messages put in front of the line number.
    options.sourceName = "script.hlsl";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly, because compileOrFail would count the expected error as a failure. Bad
        // source is reported in the result and not by an exception.
        auto result = HlslCompiler::compile(c.source, c.entry, GpuShaderStage::Pixel, options);
        EXPECT_FALSE(result.succeeded);
        EXPECT_THAT(result.messages, HasSubstr(c.expected));
        // A failed compile leaves no GLSL behind that a caller could link by mistake.
        EXPECT_TRUE(result.glsl.empty());
    }
}

TEST(HlslCompiler, WarningsAreReported)
{
    HlslCompileOptions options;
    options.sourceName = "script.hlsl";
    auto result = HlslCompiler::compile(R"hlsl(Texture2D source : register(ps_5_0, t0);
float4 main(float4 position : SV_Position) : SV_Target { return source.Load(int3(0, 0, 0)); }
)hlsl",
                                        "main", GpuShaderStage::Pixel, options);
    EXPECT_TRUE(result.hasWarnings);
    EXPECT_THAT(result.messages, HasSubstr("WARNING: script.hlsl:1:"));
    // A warning alone does not stop the compile.
    EXPECT_TRUE(result.succeeded);

    auto clean = HlslCompiler::compile("float4 main() : SV_Target { return 1; }", "main", GpuShaderStage::Pixel);
    EXPECT_FALSE(clean.hasWarnings);
    EXPECT_EQ(clean.messages, "");
}

TEST(HlslCompiler, CompilesOnSeveralThreadsAtOnce)
{
    // Each worker alternates a source that compiles with one that does not, so that errors on one
    // thread would show if they reached another's results. It only counts its successes; the
    // checks are made on the test's own thread.
    auto compileMany = [](int seed) {
        int succeeded = 0;
        for (int i = 0; i < 8; ++i) {
            // The divisor is at least 2, so it is never zero, and it differs in every source: 2 to
            // 9 for seed 0, 12 to 19 for seed 10, and so on. No two threads compile the same good
            // text.
            std::string source = "cbuffer C : register(b0) { int a; };\nfloat4 main() : SV_Target { return a % " +
                                 std::to_string(seed + i + 2) + "; }\n";
            succeeded += HlslCompiler::compile(source, "main", GpuShaderStage::Pixel).succeeded ? 1 : 0;
            succeeded +=
                HlslCompiler::compile("float4 main() : SV_Target { return missing; }", "main", GpuShaderStage::Pixel)
                        .succeeded
                    ? 1
                    : 0;
        }
        return succeeded;
    };
    std::vector<std::future<int>> workers;
    // The async policy forces real threads. A deferred task would not start until its result was
    // asked for, and the wait below would not report it as ready.
    for (int t = 0; t < 4; ++t)
        workers.push_back(std::async(std::launch::async, compileMany, t * 10));
    for (auto& worker : workers) {
        ASSERT_EQ(worker.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        // Eight good sources count one each and the eight bad ones nothing. Any other number means
        // that a compile was disturbed.
        EXPECT_EQ(worker.get(), 8);
    }
}

TEST(HlslCompiler, IncludesResolveBesideTheFileAndInTheIncludeFolders)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    auto folder = std::filesystem::temp_directory_path() / ("hlsl-include-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "common");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the compiler reads it.
    std::ofstream(folder / "Local.hlsli") << "float halve(float v) { return v * 0.5; }\n";
    std::ofstream(folder / "common" / "Shared.hlsli") << "float quarter(float v) { return halve(halve(v)); }\n";

    HlslCompileOptions options;
    // Main.hlsl itself is never written, as its text is passed to the compiler. Only its folder
    // counts: that is where Local.hlsli is looked for.
    options.sourceName = (folder / "Main.hlsl").string();
    // Shared.hlsli lies only here, so it is found through this list and not beside the source. It
    // calls halve without including Local.hlsli, so the order of the two includes below matters.
    options.includeDirectories = {(folder / "common").string()};
    auto result = HlslCompiler::compile(R"hlsl(#include "Local.hlsli"
#include "Shared.hlsli"
float4 main() : SV_Target { return float4(halve(1), quarter(1), 0, 1); }
)hlsl",
                                        "main", GpuShaderStage::Pixel, options);
    // Removed before the first check that can end the test, so a failed compile leaves no files
    // behind. The steps after this need only the GLSL already in memory.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(result.succeeded) << result.messages;
    EXPECT_EQ(result.includedFiles.size(), 2u);

    GpuProgram program(compilerDevice(), GpuProgram::fullTargetQuadVertexGlsl(), result.glsl);
    GpuTexture target(compilerDevice(), 1, 1, GpuFormat::Rgba16F);
    program.draw(target);
    // halve(1) is 0.5 and quarter(1) halves twice to 0.25, so both included files took part in the
    // shader.
    EXPECT_THAT(target.readFloat(), ElementsAre(0.5f, 0.25f, 0, 1));
}

} // namespace
