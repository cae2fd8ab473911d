#pragma once

// The script shaders' handle on a frame (Media::ShaderBufferInstance).

#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderBufferInstance.h"

#include <memory>

namespace Media {

class ShaderRenderBuffer : public ShaderBufferInstance {
public:
    // The frame is not owned; it must outlive the handle.
    explicit ShaderRenderBuffer(RenderBuffer* buffer);
    ~ShaderRenderBuffer() override;

    void setRenderTarget() override;
    ShaderResourceView* getShaderResourceView() override;
    UnorderedAccessView* getUnorderedAccessView() override;
    ShaderResourceView* getCopyShaderResourceView() override;
    std::uint32_t getWidth() const override;
    std::uint32_t getHeight() const override;
    void* getBuffer() const override;

    std::unique_ptr<ResourceBuffer> copy; // null until a copy is asked for
    RenderBuffer* buffer;
};

} // namespace Media
