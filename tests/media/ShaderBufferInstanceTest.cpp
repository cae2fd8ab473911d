// The script shaders' handles on work textures and frames.

#include "media/ShaderRenderBuffer.h"
#include "media/ShaderResourceBuffer.h"

#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using TestSupport::expectHalfNear;

using ShaderBufferInstanceTest = TestSupport::GpuTest;

// Writes the colour at (1, 0) of the handle's unordered-access view.
void putPixel(Shader::ShaderList& table, Media::Direct3DService& service, Media::ShaderBufferInstance& handle,
              const float color[4])
{
    // color at byte 0, pos (1, 0) at 16, blend −1 (replace) at 24.
    std::uint8_t bytes[32] = {};
    // The shader is given integers for the position and floats for the colour, so each value is
    // copied in bytewise to keep its own type. Offset 28 to 31 stays zero and pads the block to 32
    // bytes.
    const std::int32_t position[2] = {1, 0};
    const std::int32_t replace = -1;
    std::memcpy(bytes, color, 16);
    std::memcpy(bytes + 16, position, 8);
    std::memcpy(bytes + 24, &replace, 4);
    Media::ConstantBufferCommon constants;
    constants.create(bytes, 32);
    service.context->setConstantBuffer(Platform::GpuShaderStage::Compute, 0, constants.buffer.get());
    service.context->setImage(0, handle.getUnorderedAccessView());
    table.putPixelShader.dispatch(1, 1, 1);
    // The image slot is emptied again so that later draws and read-backs in a test do not run
    // while the texture is still bound for writing.
    service.context->setImage(0, nullptr);
}

// The handle is held through its base class, so every call here goes through the interface the two
// kinds of handle share.
TEST_F(ShaderBufferInstanceTest, AWorkTextureHandleGivesItsViewsSizeAndBuffer)
{
    auto buffer = makeBuffer(2, 1, {0.25f, 0, 0, 0.25f, 0, 0.5f, 0, 0.5f});
    std::unique_ptr<Media::ShaderBufferInstance> handle = std::make_unique<Media::ShaderResourceBuffer>(buffer.get());
    EXPECT_EQ(handle->getWidth(), 2u);
    EXPECT_EQ(handle->getHeight(), 1u);
    EXPECT_EQ(handle->getBuffer(), buffer.get());
    // Pointer equality holds only if the buffer hands out one view on repeated calls, and the
    // handle passes that same view on.
    EXPECT_EQ(handle->getShaderResourceView(), buffer->createShaderResourceView());

    const float blue[4] = {0, 0, 1, 1};
    putPixel(resources().shaderList, direct3D(), *handle, blue);
    // Only texel 1 turns blue. The left texel keeps its old value, which shows that the write
    // landed at x = 1 and nowhere else.
    expectHalfNear(buffer->texture->readFloat(), {0.25f, 0, 0, 0.25f, 0, 0, 1, 1});

    // Drawn as the render target, the buffer reads its own copy: added onto
    // itself (blend entry 18, S + D) it doubles.
    auto* copy = handle->getCopyShaderResourceView();
    // The copy has to be taken after the blue write and before this draw: it then holds blue, and
    // blue added to blue gives (0, 0, 2, 2). The 2 also shows that the work texture does not clamp
    // at 1.
    handle->setRenderTarget();
    direct3D().context->setTexture(0, copy);
    Media::PixelShader::drawQuadPos(&resources().shaderList.copyShader, resources().blendStateList[18].createResource(),
                                    nullptr);
    // Both the copy and the target are unbound before the read-back, so the context does not keep
    // pointing at objects the test is about to destroy.
    direct3D().context->setTexture(0, nullptr);
    direct3D().context->setRenderTarget(nullptr);
    expectHalfNear(buffer->texture->readFloat(), {0.5f, 0, 0, 0.5f, 0, 0, 2, 2});
}

TEST_F(ShaderBufferInstanceTest, EachCopyReplacesTheLastAndDiesWithTheHandle)
{
    auto buffer = makeBuffer(1, 1, {0.5f, 0.5f, 0.5f, 1});
    Media::ShaderResourceBuffer handle(buffer.get());
    // The first view is read before the second copy is asked for, and not used afterwards, because
    // the next copy replaces the one it belongs to.
    auto* first = handle.getCopyShaderResourceView();
    expectHalfNear(first->readFloat(), {0.5f, 0.5f, 0.5f, 1});
    // Clearing the source to red makes the two copies differ, so a stale grey copy returned for
    // the second call would be noticed.
    buffer->texture->clear(1, 0, 0, 1);
    auto* second = handle.getCopyShaderResourceView();
    expectHalfNear(second->readFloat(), {1, 0, 0, 1});
    EXPECT_EQ(handle.copy->createShaderResourceView(), second);
}

TEST_F(ShaderBufferInstanceTest, AFrameHandleReadsItsCopyWhileDrawingIntoItself)
{
    // The second texel has alpha 0.5 over green 0.25, so colour and alpha double to different
    // values, 0.5 and 1.
    auto frame = makeFrame(2, 1, {0.25f, 0, 0, 0.25f, 0, 0.25f, 0, 0.5f});
    Media::ShaderRenderBuffer handle(frame.get());
    EXPECT_EQ(handle.getWidth(), 2u);
    EXPECT_EQ(handle.getHeight(), 1u);
    EXPECT_EQ(handle.getBuffer(), frame.get());
    EXPECT_EQ(handle.getShaderResourceView(), frame->createShaderResourceView());

    // The copy added onto the frame itself (blend entry 18, S + D) doubles it.
    auto* copy = handle.getCopyShaderResourceView();
    resources().shaderList.copyShader.drawViewToRender(*frame, copy, resources().blendStateList[18].createResource());
    expectHalfNear(frame->texture->readFloat(), {0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 1});

    const float white[4] = {1, 1, 1, 1};
    // This runs after the doubling, so the left texel is expected at its doubled 0.5 and only the
    // right one becomes white.
    putPixel(resources().shaderList, direct3D(), handle, white);
    expectHalfNear(frame->texture->readFloat(), {0.5f, 0, 0, 0.5f, 1, 1, 1, 1});

    handle.setRenderTarget();
    // Framebuffer 0 is the default one in OpenGL, so a nonzero name shows that the handle bound a
    // framebuffer object of its own.
    EXPECT_NE(direct3D().context->queryNativeBindings().drawFramebuffer, 0u);
    direct3D().context->setRenderTarget(nullptr);
}

} // namespace
