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
    CpuAccessBuffer staging(frame.width, frame.height, DxgiFormat::R8G8B8A8_UNORM);
    if (converted.texture) {
        table.copyShader.drawViewToRender(converted, frame.createShaderResourceView(), nullptr);
        staging.copyResource(*converted.texture);
    }
    std::lock_guard guard(mutex);
    image.allocate(frame.width, frame.height, staging.rowPitch() ? staging.rowPitch() : 32);
    std::memcpy(image.pixels.getData(), staging.data(), static_cast<std::size_t>(staging.rowPitch()) * frame.height);
}

} // namespace Media
