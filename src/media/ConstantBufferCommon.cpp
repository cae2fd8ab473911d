/*
 * Makes, refills and measures one GPU constant buffer on the current Direct3D service's device.
 */
#include "media/ConstantBufferCommon.h"

#include "media/Direct3DService.h"

#include <stdexcept>

namespace Media {

void ConstantBufferCommon::create(const void* initial, std::uint32_t byteSize)
{
    Platform::GpuDevice& device = *Direct3DService::Get().device;
    try {
        // The sizes a D3D11 constant buffer may have.
        if (byteSize == 0 || byteSize % 16 != 0 || byteSize > 65536)
            throw std::invalid_argument("a constant buffer takes a multiple of 16 bytes, at most 65536");
        // The size is checked and the new buffer built before the assignment, so a failed call
        // keeps the earlier one.
        buffer = std::make_unique<Platform::GpuConstantBuffer>(device, byteSize, initial);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3DService::Get().device->CreateBuffer",
                                                     "Media::ConstantBufferCommon::create", error);
    }
}

void ConstantBufferCommon::update(const void* data)
{
    // Before a successful create there is nothing to fill, and data is not read.
    if (buffer)
        buffer->update(data);
}

std::uint32_t ConstantBufferCommon::getSize() const
{
    return buffer ? static_cast<std::uint32_t>(buffer->size()) : 0;
}

} // namespace Media
