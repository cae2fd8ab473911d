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
    // The pass is carried out before the picture's mutex is taken, so a
    // reader of the picture waits only for the copy, not for the GPU. The
    // picture is read back into its own block, which keeps its memory from
    // one frame to the next: a copy of a frame-sized picture asks for no
    // second block beside the first (and no new pages) at every frame.
    if (converted.texture) {
        table.copyShader.drawViewToRender(converted, frame.createShaderResourceView(), nullptr);
        service->device->finish();
    }
    const std::uint32_t rowPitch = frame.width * 4;
    const std::size_t size = static_cast<std::size_t>(rowPitch) * frame.height;
    const std::uint32_t pitch = rowPitch ? rowPitch : 32;
    std::lock_guard guard(mutex);
    // A block of another size is given back first: one kept from a larger
    // picture would hold its memory for nothing.
    if (image.pixels.getCapacity() != ((static_cast<std::uint64_t>(pitch) * frame.height + 31) & ~std::uint64_t{31}))
        image.pixels.release();
    image.allocate(frame.width, frame.height, pitch);
    if (converted.texture)
        CpuAccessBuffer::copyResource(*converted.texture, image.pixels.getData(), size);
    else if (size != 0)
        std::memset(image.pixels.getData(), 0, size);
}

} // namespace Media
