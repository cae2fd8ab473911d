#include "media/LockedImageBuffer.h"

#include "media/CpuAccessBuffer.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <cstring>

namespace Media {

LockedImageBuffer::LockedImageBuffer() : service(&Direct3DService::Get()) {}

void LockedImageBuffer::copyFromRenderBuffer(const RenderBuffer& frame)
{
    // A buffer made before the drawing-resource service has no table of its
    // own; it takes the service's, and fails with the service's error when
    // there is none.
    Shader::ShaderList& table = shaderList ? *shaderList : Resource::ResourceService::Get().shaderList;
    Direct3DService::Lock lock(*service->device);
    // The 8-bit target receives the premultiplied colour, saturated by the format.
    RenderBuffer converted(DxgiFormat::R8G8B8A8_UNORM);
    converted.sampleCount = 1;
    converted.sampleQuality = 0;
    converted.createTexture2D(frame.width, frame.height);
    // Read back into a block of its own outside the mutex (a reader of the
    // picture is not held up while the GPU finishes the frame), then put in
    // place under it. Frame-sized blocks released are kept for the next one,
    // so a picture read back at every frame asks for no new pages.
    const std::uint32_t rowPitch = frame.width * 4;
    const std::size_t size = static_cast<std::size_t>(rowPitch) * frame.height;
    System::AlignedBuffer block;
    block.allocMemory(static_cast<std::uint32_t>(size));
    if (converted.texture) {
        table.copyShader.drawViewToRender(converted, frame.createShaderResourceView(), nullptr);
        CpuAccessBuffer::copyResource(*converted.texture, block.getData(), size);
    } else if (size != 0) {
        std::memset(block.getData(), 0, size);
    }
    std::lock_guard guard(mutex);
    image.width = frame.width;
    image.height = frame.height;
    image.pitch = rowPitch ? rowPitch : 32;
    std::swap(image.pixels, block);
}

} // namespace Media
