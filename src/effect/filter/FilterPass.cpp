/*
 * Creates constant buffers and pixel shaders when they are first needed, and runs the alpha pass.
 */
#include "effect/filter/FilterPass.h"

#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"

namespace Effect {

Media::ConstantBufferCommon& FilterConstants::upload(const void* data)
{
    if (!buffer_.buffer)
        buffer_.create(nullptr, size_);
    buffer_.update(data);
    return buffer_;
}

Media::PixelShader& FilterShader::get()
{
    // Concurrent first callers wait for a single load; if it throws, the flag stays unset and the
    // next call tries again.
    std::call_once(loaded_, [this] { shader_.loadFromMemory(code_.code(), code_.size); });
    return shader_;
}

void multiplyByPassAlpha(Media::ResourceBuffer& target, Media::PixelShader& shader,
                         const Media::ConstantBufferCommon& constants)
{
    auto& blend = Resource::ResourceService::Get().blendStateList[8];
    shader.drawToResource(target, constants, blend.createResource());
}

} // namespace Effect
