/*
 * Makes the GPU buffer for vertex records on the shared Direct3D device and rethrows a failure as
 * a platform exception naming the call.
 */
#include "media/VertexBufferCommon.h"

#include "media/Direct3DService.h"

namespace Media {

void VertexBufferCommon::create(const void* records, std::uint32_t newCount, std::uint32_t newStride)
{
    count = newCount;
    stride = newStride;
    buffer.reset();
    try {
        // The count is widened before multiplying: 200,000,000 records of 28 bytes make
        // 5,600,000,000, which would wrap in 32 bits.
        buffer = std::make_unique<Platform::GpuBuffer>(*Direct3DService::Get().device, records,
                                                       static_cast<std::size_t>(count) * stride);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3DService::Get().device->CreateBuffer",
                                                     "Media::VertexBufferCommon::create", error);
    }
}

} // namespace Media
