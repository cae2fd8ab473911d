/*
 * Passes the script shaders' buffer calls on to a work texture it does not own, and owns just the
 * private copy made on request.
 */
#include "media/ShaderResourceBuffer.h"

namespace Media {

ShaderResourceBuffer::ShaderResourceBuffer(ResourceBuffer* buffer) : buffer(buffer) {}

ShaderResourceBuffer::~ShaderResourceBuffer() = default;

void ShaderResourceBuffer::setRenderTarget()
{
    buffer->service->setRenderTargetResource(*buffer);
}

ShaderResourceView* ShaderResourceBuffer::getShaderResourceView()
{
    return buffer->createShaderResourceView();
}

UnorderedAccessView* ShaderResourceBuffer::getUnorderedAccessView()
{
    return buffer->createUnorderedAccessView();
}

ShaderResourceView* ShaderResourceBuffer::getCopyShaderResourceView()
{
    // Same size, working format, texels copied as they are.
    copy = buffer->clone();
    // This view alone belongs to the copy; the other methods keep referring to the wrapped
    // texture, even after a copy was made.
    return copy->createShaderResourceView();
}

std::uint32_t ShaderResourceBuffer::getWidth() const
{
    return buffer->getWidth();
}

std::uint32_t ShaderResourceBuffer::getHeight() const
{
    return buffer->getHeight();
}

void* ShaderResourceBuffer::getBuffer() const
{
    return buffer;
}

} // namespace Media
