#pragma once

// A uniform handle on a work texture or a frame, as script shaders see their
// buffers: bind it as the target, read it, write it as an image, or read a
// private copy of it while the pass writes the buffer itself. Handles live
// for one script shader call; the copy dies with the handle.

#include "media/Direct3DService.h"

#include <cstdint>

namespace Media {

class ShaderBufferInstance {
public:
    virtual ~ShaderBufferInstance() = default;

    // Binds the buffer as the only render target with a viewport of its size.
    virtual void setRenderTarget() = 0;
    virtual ShaderResourceView* getShaderResourceView() = 0;
    virtual UnorderedAccessView* getUnorderedAccessView() = 0;
    // Makes a new private copy of the buffer in the working format,
    // replacing the previous one, and returns the copy's view.
    virtual ShaderResourceView* getCopyShaderResourceView() = 0;
    virtual std::uint32_t getWidth() const = 0;
    virtual std::uint32_t getHeight() const = 0;
    // The wrapped Media::ResourceBuffer or Media::RenderBuffer.
    virtual void* getBuffer() const = 0;

protected:
    ShaderBufferInstance() = default;
    ShaderBufferInstance(const ShaderBufferInstance&) = delete;
    ShaderBufferInstance& operator=(const ShaderBufferInstance&) = delete;
};

} // namespace Media
