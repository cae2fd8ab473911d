/*
 * Reads GPU textures back into memory. The constructor turns the format number into a storage
 * format and sizes the block from it; the member copy then fills that block, while the static one
 * writes to the caller's memory. Both report failure as a CopyResource exception.
 */
#include "media/CpuAccessBuffer.h"

#include "system/Exception.h"

namespace Media {

CpuAccessBuffer::CpuAccessBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t format)
    : width_(width), height_(height), format_(format)
{
    auto storage = Direct3DService::textureFormat(format);
    if (!storage)
        throw System::makeHResultException("Direct3DService::Get().device->CreateTexture2D",
                                           "Media::CpuAccessBuffer::CpuAccessBuffer",
                                           static_cast<std::int32_t>(0x80070057));
    rowPitch_ = static_cast<std::uint32_t>(Platform::gpuFormatRowBytes(*storage, static_cast<int>(width)));
    // Widened before multiplying: 16384 texels of 16 bytes give a pitch of 262144, and 16384 such
    // rows need 4294967296 bytes, which 32 bits cannot hold.
    pixels_.resize(static_cast<std::size_t>(rowPitch_) * height);
}

void CpuAccessBuffer::copyResource(const Platform::GpuTexture& source)
{
    try {
        // Read in place when the layout allows it, else through a copy.
        if (source.readBytes(pixels_.data(), pixels_.size()))
            return;
        auto bytes = source.readBytes();
        if (bytes.size() != pixels_.size())
            throw std::invalid_argument("read-back of a texture of another size or format");
        // The length was checked first, so the move keeps the block at its constructed size.
        pixels_ = std::move(bytes);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.context->CopyResource",
                                                     "Media::CpuAccessBuffer::copyResource", error);
    }
}

void CpuAccessBuffer::copyResource(const Platform::GpuTexture& source, void* destination, std::size_t size)
{
    try {
        // There is no second path here: false becomes the exception.
        if (!source.readBytes(destination, size))
            throw std::invalid_argument("read-back of a texture of another size or format");
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.context->CopyResource",
                                                     "Media::CpuAccessBuffer::copyResource", error);
    }
}

} // namespace Media
