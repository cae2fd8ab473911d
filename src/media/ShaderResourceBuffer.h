#pragma once

// The script shaders' handle on a work texture (Media::ShaderBufferInstance).

#include "media/ResourceBuffer.h"
#include "media/ShaderBufferInstance.h"

#include <memory>

namespace Media {

class ShaderResourceBuffer : public ShaderBufferInstance {
public:
    // The buffer is not owned; it must outlive the handle.
    explicit ShaderResourceBuffer(ResourceBuffer* buffer);
    ~ShaderResourceBuffer() override;

    void setRenderTarget() override;
    ShaderResourceView* getShaderResourceView() override;
    UnorderedAccessView* getUnorderedAccessView() override;
    ShaderResourceView* getCopyShaderResourceView() override;
    std::uint32_t getWidth() const override;
    std::uint32_t getHeight() const override;
    void* getBuffer() const override;

    std::unique_ptr<ResourceBuffer> copy; // null until a copy is asked for
    ResourceBuffer* buffer;
};

} // namespace Media
