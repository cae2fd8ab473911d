/*
 * Owns one GPU texture with its size, format and render target view, and fills, clears, copies and
 * crops it. The ways of making or refilling a buffer set the size and format first and then go
 * through createTexture2D, which drops the old texture, renews the serial and leaves a buffer with
 * a zero side without a texture. Views are handed out as plain pointers that the buffer keeps
 * owning, so they end with release or the next remake. Failures of the device are rethrown as
 * platform exceptions naming the Direct3D call.
 */
#include "media/ResourceBuffer.h"

#include "media/ImageBuffer.h"
#include "media/ResourceConvert.h"
#include "media/ResultCode.h"
#include "system/Exception.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace Media {

// The atomic increment gives concurrent callers different numbers. The first one is 1, which
// leaves 0 free to mean that no texture has been made yet.
std::uint64_t nextTextureSerial()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

ResourceBuffer::ResourceBuffer(std::uint32_t width, std::uint32_t height)
    : ResourceBuffer(width, height, Direct3DService::Get().pixelFormat)
{
}

// Clamps before anything is allocated: 20000 × 100 becomes 16384 × 100. The texture starts
// cleared, because createTexture2D is called without pixels.
ResourceBuffer::ResourceBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t format)
    : service(&Direct3DService::Get()),
      width(std::min(width, maxSide)),
      height(std::min(height, maxSide)),
      format(format)
{
    createTexture2D();
}

ResourceBuffer::~ResourceBuffer()
{
    release();
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::makeForOverwrite(std::uint32_t width, std::uint32_t height)
{
    // Starting at 0 × 0 keeps the constructor from making a cleared texture that would be thrown
    // away at once; the real size is set afterwards and the texture is made a single time,
    // undefined.
    auto buffer = std::make_unique<ResourceBuffer>(0, 0);
    buffer->width = std::min(width, maxSide);
    buffer->height = std::min(height, maxSide);
    buffer->createTexture2D(nullptr, true);
    return buffer;
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::createFromImageBuffer(const ImageBuffer& image,
                                                                      YUVformat::Selection yuv)
{
    Direct3DService& service = Direct3DService::Get();
    // This path keeps the image's exact size, so an oversized image fails in createTexture2D
    // instead of being clamped.
    if (image.format == service.pixelFormat) {
        auto buffer = std::make_unique<ResourceBuffer>(0, 0, image.format);
        buffer->uploadImageBuffer(image);
        return buffer;
    }
    // Other formats are drawn into a working-format buffer sized to the image.
    auto buffer = std::make_unique<ResourceBuffer>(0, 0);
    // The 0 × 0 buffer differs in size from a non-empty image, which makes convert size it and
    // create its texture without clearing.
    ResourceConvert().convert(image, *buffer, yuv);
    return buffer;
}

bool ResourceBuffer::isTarget() const
{
    return format == service->pixelFormat || format == service->maskFormat || format == DxgiFormat::R32_FLOAT ||
           format == DxgiFormat::R32G32B32A32_FLOAT;
}

void ResourceBuffer::createTexture2D(const SubresourceData* initial, bool overwritten)
{
    constexpr const char* place = "Media::ResourceBuffer::createTexture2D";
    // The old texture goes first, so if creation fails below the buffer is left empty, with its
    // new size and format still set.
    release();
    // Renewed even when no texture follows, so pixels remembered under the old serial no longer
    // match this buffer.
    serial = nextTextureSerial();
    if (width == 0 || height == 0)
        return;
    auto storage = Direct3DService::textureFormat(format);
    try {
        // Thrown inside the try block so that an unsupported format is reported like a refusal by
        // the device.
        if (!storage)
            throw std::invalid_argument("no GPU storage for the format");
        // ResourceConvert::convert calls this method with the device lock already held, so the
        // lock has to allow nesting on one thread.
        Direct3DService::Lock lock(*service->device);
        // A descriptor with a null pixel pointer counts as no pixels: unless the caller promised
        // to overwrite the texture, it then starts at zero.
        const bool filled = overwritten || (initial && initial->pixels);
        auto made = std::make_unique<Platform::GpuTexture>(
            *service->device, static_cast<int>(width), static_cast<int>(height), *storage,
            filled ? Platform::GpuInitialContents::Undefined : Platform::GpuInitialContents::Zero);
        if (initial && initial->pixels)
            made->upload(initial->pixels, Platform::GpuPixelLayout::Native, initial->rowPitch);
        // Stored only after the upload has succeeded, so a failed upload leaves no half-filled
        // texture behind.
        texture = std::move(made);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.device->CreateTexture2D", place, error);
    }
}

// The texture serves as its own shader view, so nothing is allocated and the caller must not
// delete the result.
ShaderResourceView* ResourceBuffer::createShaderResourceView() const
{
    if (!texture)
        throw System::makeHResultException("Direct3D.device->CreateShaderResourceView",
                                           "Media::ResourceBuffer::createShaderResourceView", resultInvalidArgument);
    return texture.get();
}

RenderTargetView* ResourceBuffer::createRenderTargetView()
{
    constexpr const char* place = "Media::ResourceBuffer::createRenderTargetView";
    // Dropped before the checks: each call ends the view returned by the previous one, even when
    // it then throws.
    renderTargetView.reset();
    if (!texture || !isTarget())
        throw System::makeHResultException("Direct3D.device->CreateRenderTargetView", place, resultInvalidArgument);
    try {
        renderTargetView = std::make_unique<RenderTargetView>(*texture);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.device->CreateRenderTargetView", place, error);
    }
    return renderTargetView.get();
}

UnorderedAccessView* ResourceBuffer::createUnorderedAccessView()
{
    if (!texture || !isTarget())
        throw System::makeHResultException("Direct3D.device->CreateUnorderedAccessView",
                                           "Media::ResourceBuffer::createUnorderedAccessView", resultInvalidArgument);
    return texture.get();
}

void ResourceBuffer::release()
{
    // A buffer that holds nothing returns without taking the device lock.
    if (!texture && !renderTargetView)
        return;
    Direct3DService::Lock lock(*service->device);
    // The view was built on the texture, so it goes before it.
    renderTargetView.reset();
    texture.reset();
}

void ResourceBuffer::uploadImageBuffer(const ImageBuffer& image)
{
    width = image.width;
    height = image.height;
    format = image.format == DxgiFormat::YUY2 ? DxgiFormat::G8R8_G8B8_UNORM : image.format;
    SubresourceData data{image.pixels.getData(), image.pitch};
    // A pitch shorter than the row the upload reads (a YUY2 image of odd
    // width packed without the half pair after its last pixel) would read
    // past the image: such rows go through a padded copy, the missing bytes
    // neutral (128).
    const std::uint64_t rowBytes = image.getRowBytes();
    // Declared at function scope because data may point into it until createTexture2D has uploaded
    // the rows.
    std::vector<std::uint8_t> padded;
    if (data.pixels && width != 0 && height != 0 && image.pitch < rowBytes) {
        // For a YUY2 image 3 pixels wide with a pitch of 6, the upload reads 8 bytes per row: 6
        // are copied and the last 2 stay 128.
        padded.assign(static_cast<std::size_t>(rowBytes) * height, 128);
        for (std::uint32_t row = 0; row < height; ++row)
            std::memcpy(padded.data() + rowBytes * row, image.getRow(row), image.pitch);
        data = SubresourceData{padded.data(), static_cast<std::uint32_t>(rowBytes)};
    }
    createTexture2D(&data);
}

void ResourceBuffer::copyFromRGBA(std::uint32_t newFormat, const std::uint8_t* pixels, std::uint32_t newWidth,
                                  std::uint32_t newHeight)
{
    constexpr const char* place = "Media::ResourceBuffer::copyFromRGBA";
    // Tests the size, not the texture, so a buffer emptied by release, which keeps its size, is
    // refused too.
    if (width != 0 || height != 0)
        throw System::makeException(place, "already allocated resource buffer.", nullptr);
    if (newFormat != DxgiFormat::R8G8B8A8_UNORM && newFormat != DxgiFormat::B8G8R8A8_UNORM)
        throw System::makeException(place, "invalid pixel format.", nullptr);
    width = newWidth;
    height = newHeight;
    format = newFormat;
    SubresourceData data{pixels, newWidth * 4};
    createTexture2D(&data);
}

void ResourceBuffer::clearColor(const float rgba[4])
{
    if (!texture || !isTarget())
        throw System::makeHResultException("Direct3D.device->CreateRenderTargetView",
                                           "Media::ResourceBuffer::createRenderTargetView", resultInvalidArgument);
    texture->clear(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void ResourceBuffer::clearUnorderedAccess(float value)
{
    // Going through the view getter brings its checks along: an empty buffer or a format that is
    // no target throws here.
    createUnorderedAccessView()->clear(value, value, value, value);
}

void ResourceBuffer::copyRegionFrom(const ResourceBuffer& source, std::uint32_t x, std::uint32_t y,
                                    std::uint32_t regionWidth, std::uint32_t regionHeight)
{
    // This buffer must reach no further than the rectangle's right and
    // bottom edges; in 32-bit arithmetic that also rejects edges that wrap.
    if (width > x + regionWidth || height > y + regionHeight)
        return;
    // x and y inside the source keep the unsigned subtractions below from wrapping. With x = 60, a
    // region 50 wide, and source and buffer both 100 wide, the copy is min(50, 40, 100) = 40 wide.
    if (!texture || !source.texture || x >= source.width || y >= source.height)
        return;
    // A copy reaching beyond the source is clipped to it (and to this buffer):
    // the GPU refuses a copy out of range.
    const std::uint32_t copyWidth = std::min({regionWidth, source.width - x, width});
    const std::uint32_t copyHeight = std::min({regionHeight, source.height - y, height});
    if (copyWidth == 0 || copyHeight == 0)
        return;
    try {
        texture->copyFrom(*source.texture, static_cast<int>(x), static_cast<int>(y), static_cast<int>(copyWidth),
                          static_cast<int>(copyHeight), 0, 0);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.context->CopySubresourceRegion",
                                                     "Media::ResourceBuffer::copyRegionFrom", error);
    }
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::clone() const
{
    auto copy = makeForOverwrite(width, height);
    // An empty buffer gives an empty copy. The clone has a serial of its own, although its pixels
    // are the same.
    if (texture && copy->texture) {
        try {
            copy->texture->copyFrom(*texture, 0, 0, static_cast<int>(width), static_cast<int>(height), 0, 0);
        } catch (const std::exception& error) {
            throw Direct3DService::makePlatformException("Direct3D.context->CopyResource",
                                                         "Media::ResourceBuffer::clone", error);
        }
    }
    return copy;
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::crop(std::uint32_t newWidth, std::uint32_t newHeight, std::int32_t x,
                                                     std::int32_t y) const
{
    // Cleared below, then the overlap copied in.
    auto cropped = makeForOverwrite(newWidth, newHeight);
    if (!cropped->texture)
        return cropped;
    // Held over both the clear and the copy, so other threads that take this lock cannot get in
    // between.
    Direct3DService::Lock lock(*service->device);
    const float transparent[4] = {0, 0, 0, 0};
    // The new texture starts undefined and the copy may cover just part of it, so the clear
    // supplies the transparent margins.
    cropped->clearColor(transparent);
    if (!texture)
        return cropped;
    // Work in 64 bits: positions and sizes together exceed 32 bits.
    const std::int64_t destinationX = std::max<std::int64_t>(0, x);
    const std::int64_t destinationY = std::max<std::int64_t>(0, y);
    // Widened before the negation, because the lowest 32-bit value has no positive counterpart.
    // For a source 100 wide cropped to 60, x = -30 reads from column 30 and copies min(70, 60) =
    // 60 columns, while x = 20 writes from column 20 and copies min(100, 40) = 40.
    const std::int64_t sourceX = std::max<std::int64_t>(0, -static_cast<std::int64_t>(x));
    const std::int64_t sourceY = std::max<std::int64_t>(0, -static_cast<std::int64_t>(y));
    // The overlap of the shifted source with the new buffer.
    const std::int64_t copyWidth = std::min<std::int64_t>(width - sourceX, cropped->width - destinationX);
    const std::int64_t copyHeight = std::min<std::int64_t>(height - sourceY, cropped->height - destinationY);
    // Signed arithmetic lets a missing overlap show as zero or less: x = -150 on a source 100 wide
    // gives -50, and the result stays fully transparent.
    if (copyWidth <= 0 || copyHeight <= 0)
        return cropped;
    try {
        cropped->texture->copyFrom(*texture, static_cast<int>(sourceX), static_cast<int>(sourceY),
                                   static_cast<int>(copyWidth), static_cast<int>(copyHeight),
                                   static_cast<int>(destinationX), static_cast<int>(destinationY));
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.context->CopySubresourceRegion",
                                                     "Media::ResourceBuffer::crop", error);
    }
    return cropped;
}

} // namespace Media
