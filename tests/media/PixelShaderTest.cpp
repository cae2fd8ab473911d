// Pixel shaders: the quad drawer follows the input signature; compilation
// errors; pass functions.

#include "media/PixelShader.h"

#include "media/ComputeShader.h"
#include "media/ConstantBufferCommon.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderCompile.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing::AllOf;
using testing::Each;
using testing::HasSubstr;
using testing::StartsWith;
using TestSupport::expectHalfNear;

using TestSupport::thrownText;

using PixelShaderTest = TestSupport::GpuTest;

using DrawPointer = void (*)(Media::PixelShader*, const Media::BlendState*, const float*);

// The quad drawer a shader holds: drawQuadPos, drawQuadPosUv, or null for the
// one that draws nothing.
DrawPointer drawerOf(const Media::PixelShader& shader)
{
    const DrawPointer* pointer = shader.drawFunction.target<DrawPointer>();
    return pointer ? *pointer : nullptr;
}

TEST_F(PixelShaderTest, TheInputSignatureChoosesTheQuadDrawer)
{
    const DrawPointer position = &Media::PixelShader::drawQuadPos;
    const DrawPointer positionUv = &Media::PixelShader::drawQuadPosUv;
    struct Case {
        const char* name;
        const char* parameters;
        DrawPointer expected;
    };
    const Case cases[] = {
        {"position only", "float4 p : SV_Position", position},
        {"position and texture coordinate", "float4 p : SV_Position, float2 uv : TEXCOORD", positionUv},
        {"texture coordinate with an index", "float4 p : SV_Position, float4 uv : TEXCOORD1", positionUv},
        {"written in lower case", "float4 p : sv_position, float2 uv : texcoord", positionUv},
        {"nothing", "", nullptr},
        {"position and colour", "float4 p : SV_Position, float4 c : COLOR", nullptr},
        {"texture coordinate first", "float2 uv : TEXCOORD, float4 p : SV_Position", nullptr},
        {"integer texture coordinate", "float4 p : SV_Position, nointerpolation int2 uv : TEXCOORD", nullptr},
        {"three inputs", "float4 p : SV_Position, float2 uv : TEXCOORD, float2 w : TEXCOORD1", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The inputs are declared, never read: the signature is what counts.
        const std::string source =
            std::string("float4 main(") + test.parameters + ") : SV_Target { return float4(0.5, 0, 0, 1); }";
        Media::PixelShader shader;
        ASSERT_NO_THROW(shader.compile(test.name, source.c_str(), "main"));
        EXPECT_EQ(drawerOf(shader), test.expected);
    }
}

TEST_F(PixelShaderTest, AnUnknownSignatureKeepsTheDrawerThereWas)
{
    Media::PixelShader shader;
    shader.compile("first", "float4 main(float4 p : SV_Position) : SV_Target { return 1; }", "main");
    ASSERT_EQ(drawerOf(shader), &Media::PixelShader::drawQuadPos);
    shader.compile("second", "float4 main(float4 c : COLOR) : SV_Target { return c; }", "main");
    EXPECT_EQ(drawerOf(shader), &Media::PixelShader::drawQuadPos);
}

TEST_F(PixelShaderTest, AFailedLoadLeavesAShaderThatDrawsNothingUntilTheNextLoad)
{
    const auto vertexCode = Media::ShaderCompile::compileFromMemory(
        "v", "float4 main(float4 p : POSITION) : SV_Position { return p; }", "main", "vs_5_0");
    const std::vector<std::uint8_t> garbage(64, 7);
    struct Case {
        const char* name;
        const void* code;
        std::size_t size;
    };
    const Case cases[] = {
        {"code of another stage", vertexCode.data(), vertexCode.size()},
        {"bytes that are no code", garbage.data(), garbage.size()},
    };
    auto unused = makeBuffer(1, 1, {0, 0, 0, 0});
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Media::PixelShader shader;
        shader.compile("white", "float4 main(float4 p : SV_Position) : SV_Target { return 1; }", "main");
        ASSERT_EQ(drawerOf(shader), &Media::PixelShader::drawQuadPos);
        EXPECT_THAT(thrownText([&] { shader.loadFromMemory(test.code, test.size); }),
                    HasSubstr("Direct3D.device->CreatePixelShader"));
        EXPECT_EQ(shader.shader, nullptr);
        EXPECT_EQ(drawerOf(shader), nullptr);
        auto target = makeBuffer(1, 1, {0.25f, 0.5f, 0.75f, 1});
        EXPECT_NO_THROW(shader.drawResourceToResourceNoConstant(*target, *unused, nullptr));
        expectHalfNear(target->texture->readFloat(), {0.25f, 0.5f, 0.75f, 1});

        // The next good load draws again.
        shader.compile("half", "float4 main(float4 p : SV_Position) : SV_Target { return 0.5; }", "main");
        shader.drawResourceToResourceNoConstant(*target, *unused, nullptr);
        expectHalfNear(target->texture->readFloat(), {0.5f, 0.5f, 0.5f, 0.5f});
    }
}

TEST_F(PixelShaderTest, EachDrawerFillsTheTargetAndAnUnknownSignatureDrawsNothing)
{
    struct Case {
        const char* name;
        const char* source;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"position",
         "float4 main(float4 p : SV_Position) : SV_Target { return float4(0.5, 0, 0, 1); }",
         {0.5f, 0, 0, 1}},
        // The texture coordinate of the quad: (0, 0) at the top-left corner,
        // so the one pixel of a 1 × 1 target sees (0.5, 0.5).
        {"position and uv",
         "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD) : SV_Target { return float4(uv, 0, 1); }",
         {0.5f, 0.5f, 0, 1}},
        {"position and colour",
         "float4 main(float4 p : SV_Position, float4 c : COLOR) : SV_Target { return c; }",
         {-1, -1, -1, -1}},
    };
    auto unused = makeBuffer(1, 1, {0, 0, 0, 0});
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Media::PixelShader shader;
        ASSERT_NO_THROW(shader.compile(test.name, test.source, "main"));
        auto target = makeBuffer(1, 1, {-1, -1, -1, -1});
        EXPECT_NO_THROW(shader.drawResourceToResourceNoConstant(*target, *unused, nullptr));
        expectHalfNear(target->texture->readFloat(), test.expected);
    }
}

TEST_F(PixelShaderTest, TexCoordRunsDownTheRows)
{
    Media::PixelShader shader;
    shader.compile("uv",
                   "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD) : SV_Target { return float4(uv, 0, 1); }",
                   "main");
    auto target = makeBuffer(1, 2, filled(2, {0, 0, 0, 0}));
    auto unused = makeBuffer(1, 1, {0, 0, 0, 0});
    shader.drawResourceToResourceNoConstant(*target, *unused, nullptr);
    expectHalfNear(target->texture->readFloat(), {0.5f, 0.25f, 0, 1, 0.5f, 0.75f, 0, 1});
}

TEST_F(PixelShaderTest, TextThatDoesNotCompileFailsWithTheCompilersMessages)
{
    Media::PixelShader shader;
    const std::string text =
        thrownText([&] { shader.compile("broken", "float4 main() : SV_Target { return x; }", "main"); });
    EXPECT_THAT(text, StartsWith("D3DCompile() failed\n\n[Note]\n"));
    EXPECT_THAT(text, HasSubstr("broken"));
    EXPECT_THAT(text, HasSubstr("[Place]\nMedia::ShaderCompile::compileFromMemory()"));
}

TEST_F(PixelShaderTest, TextThatCompilesWithAWarningFailsWithTheWarningAsNote)
{
    // A register given for one shader model only draws a warning.
    const char* source =
        "Texture2D source : register(ps_5_0, t0);\n"
        "float4 main(float4 p : SV_Position) : SV_Target { return source.Load(int3(0, 0, 0)); }\n";
    Media::PixelShader shader;
    const std::string text = thrownText([&] { shader.compile("warned.hlsl", source, "main"); });
    EXPECT_THAT(text, StartsWith("D3DCompile() failed\n\n[Note]\n"));
    EXPECT_THAT(text, HasSubstr("WARNING: warned.hlsl:1:"));
    EXPECT_THAT(text, HasSubstr("Media::ShaderCompile::compileFromMemory"));
    EXPECT_EQ(shader.shader, nullptr);
}

TEST_F(PixelShaderTest, TextInMemoryIncludesFilesByPath)
{
    TestSupport::TempFolder folder;
    const auto header = folder.write("Half.hlsli", "float halve(float v) { return v * 0.5; }\n");
    const std::string source =
        "#include \"" + header.string() + "\"\nfloat4 main(float4 p : SV_Position) : SV_Target { return halve(1); }\n";
    Media::PixelShader shader;
    ASSERT_NO_THROW(shader.compile("included", source.c_str(), "main"));
    auto target = makeBuffer(1, 1, {0, 0, 0, 0});
    auto unused = makeBuffer(1, 1, {0, 0, 0, 0});
    shader.drawResourceToResourceNoConstant(*target, *unused, nullptr);
    expectHalfNear(target->texture->readFloat(), {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_THAT(thrownText([&] {
                    shader.compile("missing", "#include \"NoSuchFile.hlsli\"\nfloat4 main() : SV_Target { return 1; }",
                                   "main");
                }),
                StartsWith("D3DCompile() failed"));
}

TEST_F(PixelShaderTest, IncludesFallBackOnTheWorkingFolderUnlessTheCallSaysNot)
{
    TestSupport::TempFolder working;
    TestSupport::TempFolder beside;
    working.write("Local.hlsli", "float local() { return 0.25; }\n");
    beside.write("Beside.hlsli", "float beside() { return 0.5; }\n");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(working.path());
    const std::string inWorking = "#include \"Local.hlsli\"\nfloat4 main() : SV_Target { return local(); }\n";
    const std::string inBeside = "#include \"Beside.hlsli\"\nfloat4 main() : SV_Target { return beside(); }\n";
    const std::string sourceName = (beside.path() / "script.block").string();
    Media::ShaderCompileOptions besideOnly;
    besideOnly.workingFolderIncludes = false;
    const auto compiles = [&](const std::string& source, const Media::ShaderCompileOptions& choice) {
        return thrownText([&] {
            Media::ShaderCompile::compileFromMemory(sourceName.c_str(), source.c_str(), "main", "ps_5_0", choice);
        });
    };
    EXPECT_EQ(compiles(inWorking, {}), "(nothing thrown)");
    EXPECT_EQ(compiles(inBeside, {}), "(nothing thrown)");
    EXPECT_THAT(compiles(inWorking, besideOnly), StartsWith("D3DCompile() failed"));
    EXPECT_EQ(compiles(inBeside, besideOnly), "(nothing thrown)");
    std::filesystem::current_path(previous);
}

TEST_F(PixelShaderTest, ImagesOfAnyElementTypeCanTakeTheWorkingFormat)
{
    // A one-channel image, typed r32f by the front end unless the call asks
    // for the working format; marked so that another working format
    // declares it anew.
    const char* source =
        "RWTexture2D<float> level : register(u2);\n"
        "[numthreads(1, 1, 1)] void main(uint3 id : SV_DispatchThreadID) { level[id.xy] = 0.5; }\n";
    Media::ShaderCompileOptions working;
    working.imagesInWorkingFormat = true;
    const auto plain = Media::ShaderCompile::compileFromMemory("level", source, "main", "cs_5_0");
    const auto typed = Media::ShaderCompile::compileFromMemory("level", source, "main", "cs_5_0", working);
    const auto plainParts = Platform::HlslCompiler::unpackCode(plain.data(), plain.size());
    const auto typedParts = Platform::HlslCompiler::unpackCode(typed.data(), typed.size());
    EXPECT_THAT(plainParts.glsl, HasSubstr("r32f"));
    EXPECT_EQ(plainParts.workingFormatImages, 0u);
    EXPECT_THAT(typedParts.glsl, AllOf(HasSubstr("rgba16f"), testing::Not(HasSubstr("r32f"))));
    EXPECT_EQ(typedParts.workingFormatImages, 1u << 2);
    EXPECT_THAT(Platform::HlslCompiler::glslForWorkingFormat(typedParts, Platform::GpuFormat::Rgba8),
                AllOf(HasSubstr("rgba8"), testing::Not(HasSubstr("rgba16f"))));
}

TEST_F(PixelShaderTest, UnknownTargetsAndForeignCodeAreRefused)
{
    const char* source = "float4 main(float4 p : SV_Position) : SV_Target { return 1; }";
    EXPECT_THAT(thrownText([&] { Media::ShaderCompile::compileFromMemory("t", source, "main", "ps_4_0"); }),
                StartsWith("D3DCompile() failed\n\n[Note]\nerror: invalid target 'ps_4_0'"));

    // Code of another stage, or bytes that are no code, fail at creation.
    const auto vertexCode = Media::ShaderCompile::compileFromMemory(
        "v", "float4 main(float4 p : POSITION) : SV_Position { return p; }", "main", "vs_5_0");
    Media::PixelShader shader;
    EXPECT_THAT(
        thrownText([&] { shader.loadFromMemory(vertexCode.data(), vertexCode.size()); }),
        AllOf(HasSubstr("Direct3D.device->CreatePixelShader"), HasSubstr("Media::PixelShader::loadFromMemory")));
    const std::uint8_t garbage[64] = {1, 2, 3};
    EXPECT_THAT(thrownText([&] { shader.loadFromMemory(garbage, sizeof garbage); }),
                HasSubstr("Direct3D.device->CreatePixelShader"));
    EXPECT_THAT(thrownText([&] { Media::ShaderCompile::getShaderReflection(garbage, sizeof garbage); }),
                AllOf(HasSubstr("D3DReflect"), HasSubstr("Media::ShaderCompile::getShaderReflection")));

    Media::ComputeShader compute;
    EXPECT_THAT(
        thrownText([&] { compute.loadFromMemory(vertexCode.data(), vertexCode.size()); }),
        AllOf(HasSubstr("Direct3D.device->CreateComputeShader"), HasSubstr("Media::ComputeShader::loadFromMemory")));
}

TEST_F(PixelShaderTest, PassesWithoutBlendStateReplaceTheTargetWhateverWasBound)
{
    auto& table = resources().shaderList;
    auto source = makeBuffer(1, 1, {0.25f, 0.5f, 0.75f, 0.5f});
    for (int entry : {0, 18}) {
        SCOPED_TRACE(entry);
        Media::RenderBuffer frame;
        frame.createTexture2D(1, 1);
        frame.texture->clear(1, 1, 1, 1);
        direct3D().bindBlendState(resources().blendStateList[entry].createResource());
        table.copyShader.drawResourceToRenderNoConstant(frame, *source);
        expectHalfNear(frame.texture->readFloat(), {0.25f, 0.5f, 0.75f, 0.5f});
        auto target = makeBuffer(1, 1, {1, 1, 1, 1});
        direct3D().bindBlendState(resources().blendStateList[entry].createResource());
        table.copyShader.drawRenderToResource(*target, frame);
        expectHalfNear(target->texture->readFloat(), {0.25f, 0.5f, 0.75f, 0.5f});
    }
}

// Every pass function, with what it must draw; after each, GL itself must
// hold no framebuffer, texture or image.
TEST_F(PixelShaderTest, EveryPassDrawsItsRowAndLeavesNothingBound)
{
    auto& table = resources().shaderList;
    auto& blends = resources().blendStateList;
    const std::vector<float> sourceTexels = {0.25f, 0.5f, 0.75f, 1, 0.5f, 0, 0, 0.5f};
    const std::vector<float> maskTexels = {0, 0, 0, 0.25f, 0, 0, 0, 1};
    auto source = makeBuffer(2, 1, sourceTexels);
    auto mask = makeBuffer(2, 1, maskTexels);
    Media::ConstantBufferCommon constants;
    constants.create(nullptr, 16);
    auto upload = [&](std::vector<float> words) {
        words.resize(4);
        constants.update(words.data());
    };
    auto offsetWords = [](std::int32_t x, std::int32_t y) {
        std::vector<float> words(4);
        std::memcpy(&words[0], &x, 4);
        std::memcpy(&words[1], &y, 4);
        return words;
    };
    const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};

    struct Case {
        const char* name;
        std::function<std::vector<float>()> run;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"drawToResource",
         [&] {
             upload({0.5f, 0.25f, 0, 1});
             auto target = makeBuffer(2, 1, filled(2, {1, 1, 1, 1}));
             table.fillColorShader.drawToResource(*target, constants, nullptr);
             return target->texture->readFloat();
         },
         filled(2, {0.5f, 0.25f, 0, 1})},
        {"drawResourceToResource",
         [&] {
             upload({0.5f});
             auto target = makeBuffer(2, 1, filled(2, {1, 1, 1, 1}));
             table.alphaShader.drawResourceToResource(*target, *source, constants, nullptr);
             return target->texture->readFloat();
         },
         {0.125f, 0.25f, 0.375f, 0.5f, 0.25f, 0, 0, 0.25f}},
        {"drawResourceToRender",
         [&] {
             upload(offsetWords(1, 0));
             auto frame = makeFrame(2, 1, filled(2, {1, 1, 1, 1}));
             table.copyOffsetShader.drawResourceToRender(*frame, *source, constants, nullptr);
             return frame->texture->readFloat();
         },
         {0.5f, 0, 0, 0.5f, 0, 0, 0, 0}},
        {"drawResourceToRenderWithFactor",
         [&] {
             auto frame = makeFrame(2, 1, filled(2, {1, 1, 1, 1}));
             table.copyShader.drawResourceToRenderWithFactor(*frame, *source, quarter, blends[20].createResource());
             return frame->texture->readFloat();
         },
         {0.8125f, 0.875f, 0.9375f, 1, 0.875f, 0.75f, 0.75f, 0.875f}},
        {"drawResourceToResourceNoConstant",
         [&] {
             auto target = makeBuffer(2, 1, filled(2, {0, 0, 1, 1}));
             table.copyShader.drawResourceToResourceNoConstant(*target, *source, blends[0].createResource());
             return target->texture->readFloat();
         },
         {0.25f, 0.5f, 0.75f, 1, 0.5f, 0, 0.5f, 1}},
        {"drawResourceToRenderNoConstant",
         [&] {
             auto frame = makeFrame(2, 1, filled(2, {0, 0, 1, 1}));
             direct3D().bindBlendState(blends[0].createResource());
             table.copyShader.drawResourceToRenderNoConstant(*frame, *source);
             return frame->texture->readFloat();
         },
         sourceTexels},
        {"drawResource2ToResource",
         [&] {
             auto target = makeBuffer(2, 1, filled(2, {0, 0, 1, 1}));
             table.copyTwoShader.drawResource2ToResource(*target, *source, *mask, blends[5].createResource());
             return target->texture->readFloat();
         },
         // S·(1 − mask alpha) + D·mask alpha
         {0.1875f, 0.375f, 0.8125f, 1, 0, 0, 1, 1}},
        {"drawResource2ToRender",
         [&] {
             auto frame = makeFrame(2, 1, filled(2, {0, 0, 1, 1}));
             table.copyTwoShader.drawResource2ToRender(*frame, *source, *mask, blends[6].createResource());
             return frame->texture->readFloat();
         },
         // S·mask alpha + D·(1 − mask alpha)
         {0.0625f, 0.125f, 0.9375f, 1, 0.5f, 0, 0, 0.5f}},
        {"drawViewToRender",
         [&] {
             auto frame = makeFrame(2, 1, filled(2, {0, 0, 1, 1}));
             table.copyShader.drawViewToRender(*frame, mask->createShaderResourceView(), nullptr);
             return frame->texture->readFloat();
         },
         maskTexels},
        {"drawRenderToResource",
         [&] {
             auto frame = makeFrame(2, 1, sourceTexels);
             auto target = makeBuffer(2, 1, filled(2, {0, 0, 1, 1}));
             direct3D().bindBlendState(blends[0].createResource());
             table.opaqueShader.drawRenderToResource(*target, *frame);
             return target->texture->readFloat();
         },
         {0.25f, 0.5f, 0.75f, 1, 0.5f, 0, 0, 1}},
    };
    // The query sees what is bound.
    direct3D().context->setTexture(3, source->createShaderResourceView());
    direct3D().setRenderTargetResource(*mask);
    auto bound = direct3D().context->queryNativeBindings();
    EXPECT_NE(bound.drawFramebuffer, 0u);
    EXPECT_EQ(bound.textureUnits.at(3), source->texture->nativeHandle());
    direct3D().context->setTexture(3, nullptr);
    direct3D().context->setRenderTarget(nullptr);

    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        expectHalfNear(test.run(), test.expected);
        const auto bindings = direct3D().context->queryNativeBindings();
        EXPECT_EQ(bindings.drawFramebuffer, 0u);
        EXPECT_THAT(bindings.textureUnits, Each(0u));
        EXPECT_THAT(bindings.imageUnits, Each(0u));
    }
    // The constant buffer stays bound after the passes that took it.
    EXPECT_EQ(direct3D().context->constantBuffer(Platform::GpuShaderStage::Pixel, 0), constants.buffer.get());
}

TEST_F(PixelShaderTest, EachUploadReachesTheNextPassOfEveryShaderReadingTheBuffer)
{
    auto& table = resources().shaderList;
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 0.5f, 0, 0.5f};
    Media::ConstantBufferCommon constants;
    constants.create(red, 16);
    auto target = makeBuffer(1, 1, {0, 0, 0, 0});
    table.fillColorShader.drawToResource(*target, constants, nullptr);
    expectHalfNear(target->texture->readFloat(), {1, 0, 0, 1});
    // The same shader and buffer: only the contents changed.
    constants.update(green);
    table.fillColorShader.drawToResource(*target, constants, nullptr);
    expectHalfNear(target->texture->readFloat(), {0, 0.5f, 0, 0.5f});
    // Another shader reading the same buffer sees the contents too.
    auto opaque = makeBuffer(1, 1, {1, 1, 1, 1});
    table.colorizeAlphaShader.drawResourceToResource(*target, *opaque, constants, nullptr);
    expectHalfNear(target->texture->readFloat(), {0, 0.5f, 0, 0.5f});
    // A buffer going away is unbound, and the next buffer bound is read.
    {
        Media::ConstantBufferCommon gone;
        gone.create(red, 16);
        table.fillColorShader.drawToResource(*target, gone, nullptr);
    }
    EXPECT_EQ(direct3D().context->constantBuffer(Platform::GpuShaderStage::Pixel, 0), nullptr);
    table.fillColorShader.drawToResource(*target, constants, nullptr);
    expectHalfNear(target->texture->readFloat(), {0, 0.5f, 0, 0.5f});
}

TEST_F(PixelShaderTest, ConstantBuffersTakeTheSizesD3DAllows)
{
    for (std::uint32_t size : {0u, 4u, 20u, 65552u}) {
        SCOPED_TRACE(size);
        Media::ConstantBufferCommon buffer;
        EXPECT_THAT(thrownText([&] { buffer.create(nullptr, size); }),
                    AllOf(HasSubstr("Direct3DService::Get().device->CreateBuffer"),
                          HasSubstr("Media::ConstantBufferCommon::create")));
        EXPECT_EQ(buffer.getSize(), 0u);
    }
    std::vector<std::uint8_t> initial(80);
    for (std::size_t i = 0; i < initial.size(); ++i)
        initial[i] = static_cast<std::uint8_t>(i);
    Media::ConstantBufferCommon buffer;
    buffer.create(initial.data(), 80);
    ASSERT_EQ(buffer.getSize(), 80u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.buffer->data(), buffer.buffer->data() + 80), initial);
    Media::ConstantBufferCommon largest;
    EXPECT_NO_THROW(largest.create(nullptr, 65536));
}

TEST_F(PixelShaderTest, AnEmptyDrawFunctionFailsAndTheSlotsAreStillUnbound)
{
    Media::PixelShader shader;
    shader.drawFunction = nullptr;
    auto source = makeBuffer(1, 1, {1, 1, 1, 1});
    auto target = makeBuffer(1, 1, {0, 0, 0, 0});
    EXPECT_THROW(shader.drawResourceToResourceNoConstant(*target, *source, nullptr), std::bad_function_call);
    const auto bindings = direct3D().context->queryNativeBindings();
    EXPECT_EQ(bindings.drawFramebuffer, 0u);
    EXPECT_THAT(bindings.textureUnits, Each(0u));
}

TEST_F(PixelShaderTest, AViewIsDrawnIntoAFrameWithTheBlendState)
{
    auto& table = resources().shaderList;
    auto source = makeBuffer(1, 1, {0.5f, 0, 0, 0.5f});
    auto frame = makeFrame(1, 1, {0, 0, 1, 1});
    table.copyShader.drawViewToRender(*frame, source->createShaderResourceView(),
                                      resources().blendStateList[0].createResource());
    expectHalfNear(frame->texture->readFloat(), {0.5f, 0, 0.5f, 1});
}

TEST_F(PixelShaderTest, AComputeShaderWritesTheBufferBoundAsItsImage)
{
    Media::ComputeShader shader;
    shader.compile("fill",
                   "RWTexture2D<float4> target : register(u0);\n"
                   "[numthreads(1, 1, 1)] void main(uint3 id : SV_DispatchThreadID) {\n"
                   "    target[id.xy] = float4(id.x, id.y, 0.5, 1);\n"
                   "}\n",
                   "main");
    Media::ResourceBuffer target(2, 2);
    direct3D().setComputeUnorderedAccessView(0, target);
    shader.dispatch(2, 1, 1);
    direct3D().context->setImage(0, nullptr);
    auto texels = target.texture->readFloat();
    expectHalfNear({texels.begin(), texels.begin() + 8}, {0, 0, 0.5f, 1, 1, 0, 0.5f, 1});
    EXPECT_EQ(direct3D().bound.computeShader, &shader);
}

TEST_F(PixelShaderTest, ImagesBesideTheRenderTargetStartAtSlotOne)
{
    // The pixel shader writes its position into u1 and u2 beside the frame.
    Media::PixelShader shader;
    shader.compile("sideWrites",
                   "RWTexture2D<float4> first : register(u1);\n"
                   "RWTexture2D<float4> second : register(u2);\n"
                   "float4 main(float4 p : SV_Position) : SV_Target {\n"
                   "    first[int2(p.xy)] = float4(1, 0, 0, 1);\n"
                   "    second[int2(p.xy)] = float4(0, 1, 0, 1);\n"
                   "    return float4(0, 0, 1, 1);\n"
                   "}\n",
                   "main");
    Media::RenderBuffer frame;
    frame.createTexture2D(1, 1);
    Media::ResourceBuffer first(1, 1), second(1, 1);
    Media::UnorderedAccessView* views[2] = {first.createUnorderedAccessView(), second.createUnorderedAccessView()};
    direct3D().setRenderTargetAndUnorderedAccessViews(frame, 2, views);
    Media::PixelShader::drawQuadPos(&shader, nullptr, nullptr);
    direct3D().context->setImage(1, nullptr);
    direct3D().context->setImage(2, nullptr);
    direct3D().context->setRenderTarget(nullptr);
    expectHalfNear(frame.texture->readFloat(), {0, 0, 1, 1});
    expectHalfNear(first.texture->readFloat(), {1, 0, 0, 1});
    expectHalfNear(second.texture->readFloat(), {0, 1, 0, 1});
}

} // namespace
