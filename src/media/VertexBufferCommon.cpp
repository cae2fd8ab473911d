#include "media/VertexBufferCommon.h"

#include "media/Direct3DService.h"

namespace Media {

void VertexBufferCommon::createBuffer(const void* records) {
    try {
        buffer = std::make_unique<Platform::GpuBuffer>(*Direct3DService::Get().device, records,
                                                       static_cast<std::size_t>(count) * stride);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3DService::Get().device->CreateBuffer",
                                                     "Media::VertexBufferCommon::createBuffer", error);
    }
}

}  // namespace Media
