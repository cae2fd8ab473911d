// Pixel shaders: the quad drawer follows the input signature; compilation
// errors; pass functions.

#include "media/PixelShader.h"

#include "media/ComputeShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using TestSupport::expectHalfNear;

std::string thrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

using PixelShaderTest = TestSupport::GpuTest;

TEST_F(PixelShaderTest, TheInputSignatureChoosesTheQuadDrawer) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"position", "float4 main(float4 p : SV_Position) : SV_Target { return float4(0.5, 0, 0, 1); }",
         {0.5f, 0, 0, 1}},
        // The texture coordinate of the quad: (0, 0) at the top-left corner,
        // so the one pixel of a 1 × 1 target sees (0.5, 0.5).
        {"position and uv",
         "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD) : SV_Target { return float4(uv, 0, 1); }",
         {0.5f, 0.5f, 0, 1}},
        // Unknown signature: loads, draws nothing.
        {"position and colour",
         "float4 main(float4 p : SV_Position, float4 c : COLOR) : SV_Target { return c; }", {-1, -1, -1, -1}},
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

TEST_F(PixelShaderTest, TexCoordRunsDownTheRows) {
    Media::PixelShader shader;
    shader.compile("uv", "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD) : SV_Target { return float4(uv, 0, 1); }",
                   "main");
    auto target = makeBuffer(1, 2, filled(2, {0, 0, 0, 0}));
    auto unused = makeBuffer(1, 1, {0, 0, 0, 0});
    shader.drawResourceToResourceNoConstant(*target, *unused, nullptr);
    expectHalfNear(target->texture->readFloat(), {0.5f, 0.25f, 0, 1, 0.5f, 0.75f, 0, 1});
}

TEST_F(PixelShaderTest, TextThatDoesNotCompileFailsWithTheCompilersMessages) {
    Media::PixelShader shader;
    const std::string text = thrownText([&] { shader.compile("broken", "float4 main() : SV_Target { return x; }", "main"); });
    EXPECT_THAT(text, StartsWith("D3DCompile() failed\n\n[Note]\n"));
    EXPECT_THAT(text, HasSubstr("broken"));
    EXPECT_THAT(text, HasSubstr("[Place]\nMedia::ShaderCompile::compileFromMemory()"));
}

TEST_F(PixelShaderTest, PassesWithoutBlendStateReplaceTheTarget) {
    auto& table = resources().shaderList;
    auto source = makeBuffer(1, 1, {0.25f, 0.5f, 0.75f, 0.5f});
    Media::RenderBuffer frame;
    frame.createTexture2D(1, 1);
    frame.texture->clear(1, 1, 1, 1);
    // Whatever blend state was bound before.
    direct3D().bindBlendState(resources().blendStateList[18].createResource());
    table.copyShader.drawResourceToRenderNoConstant(frame, *source);
    expectHalfNear(frame.texture->readFloat(), {0.25f, 0.5f, 0.75f, 0.5f});
    auto target = makeBuffer(1, 1, {1, 1, 1, 1});
    direct3D().bindBlendState(resources().blendStateList[18].createResource());
    table.copyShader.drawRenderToResource(*target, frame);
    expectHalfNear(target->texture->readFloat(), {0.25f, 0.5f, 0.75f, 0.5f});
}

TEST_F(PixelShaderTest, AViewIsDrawnIntoAFrameWithTheBlendState) {
    auto& table = resources().shaderList;
    auto source = makeBuffer(1, 1, {0.5f, 0, 0, 0.5f});
    auto frame = makeFrame(1, 1, {0, 0, 1, 1});
    table.copyShader.drawViewToRender(*frame, source->createShaderResourceView(),
                                      resources().blendStateList[0].createResource());
    expectHalfNear(frame->texture->readFloat(), {0.5f, 0, 0.5f, 1});
}

TEST_F(PixelShaderTest, AComputeShaderWritesTheBufferBoundAsItsImage) {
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

TEST_F(PixelShaderTest, ImagesBesideTheRenderTargetStartAtSlotOne) {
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

}  // namespace
