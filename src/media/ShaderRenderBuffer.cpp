/*
 * Passes the script shaders' buffer calls on to a frame it does not own: the frame's service binds
 * it as the target and the frame makes the views.
 */
#include "media/ShaderRenderBuffer.h"

namespace Media {

ShaderRenderBuffer::ShaderRenderBuffer(RenderBuffer* buffer) : buffer(buffer) {}

ShaderRenderBuffer::~ShaderRenderBuffer() = default;

void ShaderRenderBuffer::setRenderTarget()
{
    buffer->service->setRenderTarget(*buffer);
}

ShaderResourceView* ShaderRenderBuffer::getShaderResourceView()
{
    return buffer->createShaderResourceView();
}

UnorderedAccessView* ShaderRenderBuffer::getUnorderedAccessView()
{
    return buffer->createUnorderedAccessView();
}

ShaderResourceView* ShaderRenderBuffer::getCopyShaderResourceView()
{
    // The new copy is made before the assignment destroys the previous one, so both exist for a
    // moment.
    copy = buffer->createResourceBuffer(true);
    return copy->createShaderResourceView();
}

std::uint32_t ShaderRenderBuffer::getWidth() const
{
    return buffer->getWidth();
}

std::uint32_t ShaderRenderBuffer::getHeight() const
{
    return buffer->getHeight();
}

void* ShaderRenderBuffer::getBuffer() const
{
    return buffer;
}

} // namespace Media
