/*
 * Holds a frame's texture with the work buffers that share its size, and turns the frame's pixels
 * into CPU images or resource buffers. createTexture2D fixes the size and drops everything made
 * for the old one; work buffers then appear on first request. Pixels leave the GPU by a direct
 * read, by a conversion pass into a temporary frame that is then read, or by a read-back that is
 * started here and finished in PendingImage::take. Most of the device work runs under the device
 * lock, and failures caught from the platform are rethrown as exceptions that name a Direct3D
 * call.
 */
#include "media/RenderBuffer.h"

#include "media/CpuAccessBuffer.h"
#include "media/ImageBuffer.h"
#include "media/PixelShader.h"
#include "media/ResourceBuffer.h"
#include "media/ResourceConvert.h"
#include "media/ResultCode.h"
#include "platform/GpuReadBack.h"
#include "platform/GpuTexture.h"
#include "resource/ResourceService.h"
#include "system/Exception.h"

#include <cstring>

namespace Media {
namespace {

// The frame's pixels in its own format through a CPU block.
CpuAccessBuffer readBack(const RenderBuffer& frame)
{
    // The callers in this file hold the device lock around this. A frame without a texture yields
    // the block as constructed, so callers go by its rowPitch.
    CpuAccessBuffer staging(frame.width, frame.height, frame.format);
    if (frame.texture)
        staging.copyResource(*frame.texture);
    return staging;
}

} // namespace

// The service's pixel format is also the one format that createUnorderedAccessView accepts.
RenderBuffer::RenderBuffer() : RenderBuffer(Direct3DService::Get().pixelFormat) {}

// Allocates no GPU storage; that waits for createTexture2D. The sample settings are read through
// service, so that member has to be declared ahead of them.
RenderBuffer::RenderBuffer(std::uint32_t format)
    : service(&Direct3DService::Get()),
      format(format),
      sampleCount(service->frameSampleCount),
      sampleQuality(service->frameSampleQuality)
{
}

RenderBuffer::~RenderBuffer()
{
    // Members are destroyed after this body, when the lock is already gone, so release is called
    // by hand to free the GPU objects while it is held.
    Direct3DService::Lock lock(*service->device);
    release();
}

// Takes no lock itself; the destructor and createTexture2D hold it around the call. Width, height
// and format are left as they are.
void RenderBuffer::release()
{
    depthBuffer.reset();
    workBuffer.reset();
    secondDepthBuffer.reset();
    floatWorkBuffer.reset();
    secondFloatWorkBuffer.reset();
    // The view was made from the texture, so it goes first.
    renderTargetView.reset();
    texture.reset();
}

void RenderBuffer::createTexture2D(std::uint32_t newWidth, std::uint32_t newHeight)
{
    constexpr const char* place = "Media::RenderBuffer::createTexture2D";
    // A call with the current size changes nothing: the texture, its contents, the work buffers
    // and the serial all stay, and pointers handed out earlier remain valid.
    if (newWidth == width && newHeight == height)
        return;
    Direct3DService::Lock lock(*service->device);
    width = newWidth;
    height = newHeight;
    serial = nextTextureSerial();
    // The work buffers are made again at the new size when next requested.
    release();
    // A size such as 640 by 0 is recorded but gets no texture. The view functions then throw,
    // while the image functions have a path for it.
    if (width == 0 || height == 0)
        return;
    auto storage = Direct3DService::textureFormat(format);
    // The check for missing storage throws inside the try, so an unsupported format reaches the
    // caller as the same kind of exception as a failed allocation.
    try {
        // Frames are single-sampled; nothing in the program makes another kind.
        if (!storage || sampleCount != 1)
            throw std::invalid_argument("no GPU storage for the format and sample count");
        // Zeroed only when first used: a frame whose first picture is
        // copied over it whole is never cleared.
        texture = std::make_unique<Platform::GpuTexture>(*service->device, static_cast<int>(width),
                                                         static_cast<int>(height), *storage,
                                                         Platform::GpuInitialContents::Undefined);
        texture->clearWhenUsed();
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.device->CreateTexture2D", place, error);
    }
}

ShaderResourceView* RenderBuffer::createShaderResourceView() const
{
    if (!texture)
        throw System::makeHResultException("Direct3D.device->CreateShaderResourceView",
                                           "Media::RenderBuffer::createShaderResourceView", resultInvalidArgument);
    // The view is the texture itself, still owned by the frame: the pointer is good until a change
    // of size or the frame's destruction.
    return texture.get();
}

UnorderedAccessView* RenderBuffer::createUnorderedAccessView() const
{
    // Only frames in the working format are written as images.
    if (!texture || format != service->pixelFormat)
        throw System::makeHResultException("Direct3D.device->CreateUnorderedAccessView",
                                           "Media::RenderBuffer::createUnorderedAccessView", resultInvalidArgument);
    return texture.get();
}

RenderTargetView* RenderBuffer::createRenderTargetView()
{
    constexpr const char* place = "Media::RenderBuffer::createRenderTargetView";
    Direct3DService::Lock lock(*service->device);
    // Each call makes a new view, so a pointer from an earlier call dangles from here on.
    // Resetting first also leaves the member empty if making the new one fails.
    renderTargetView.reset();
    if (!texture)
        throw System::makeHResultException("Direct3D.device->CreateRenderTargetView", place, resultInvalidArgument);
    try {
        renderTargetView = std::make_unique<RenderTargetView>(*texture);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.device->CreateRenderTargetView", place, error);
    }
    return renderTargetView.get();
}

// Makes the buffer on the first request and returns the same one afterwards. It is cleared only
// when made, so a later caller finds what the last user left in it. The format and clear value are
// ignored once the slot is filled.
ResourceBuffer* RenderBuffer::workBufferOf(std::unique_ptr<ResourceBuffer>& slot, std::uint32_t bufferFormat,
                                           const float clear[4])
{
    if (slot)
        return slot.get();
    auto buffer = std::make_unique<ResourceBuffer>(width, height, bufferFormat);
    // Single-channel float storage is cleared through unordered access with clear[0] alone; the
    // other formats take all four values.
    if (bufferFormat == DxgiFormat::R32_FLOAT)
        buffer->clearUnorderedAccess(clear[0]);
    else
        buffer->clearColor(clear);
    // The slot is filled last, so if the clear throws, it stays empty and the next request starts
    // again.
    slot = std::move(buffer);
    return slot.get();
}

ResourceBuffer* RenderBuffer::getDepthBuffer()
{
    // Only the first value reaches the buffer, since R32_FLOAT is cleared with one number; the
    // array is there to fit workBufferOf's parameter.
    const float far[4] = {1e10f, 1e10f, 1e10f, 1e10f};
    return workBufferOf(depthBuffer, DxgiFormat::R32_FLOAT, far);
}

ResourceBuffer* RenderBuffer::getWorkBuffer()
{
    const float transparent[4] = {0, 0, 0, 0};
    // Follows the frame's own format, while the depth and float buffers have fixed ones.
    return workBufferOf(workBuffer, format, transparent);
}

// Has a slot of its own, so both depth buffers can be in use at once.
ResourceBuffer* RenderBuffer::getSecondDepthBuffer()
{
    const float far[4] = {1e10f, 1e10f, 1e10f, 1e10f};
    return workBufferOf(secondDepthBuffer, DxgiFormat::R32_FLOAT, far);
}

ResourceBuffer* RenderBuffer::getFloatWorkBuffer()
{
    // w below 0 marks a pixel without surface.
    const float noSurface[4] = {0, 0, 0, -1};
    return workBufferOf(floatWorkBuffer, DxgiFormat::R16G16B16A16_FLOAT, noSurface);
}

ResourceBuffer* RenderBuffer::getSecondFloatWorkBuffer()
{
    // The same marker as in getFloatWorkBuffer, so a test for w below 0 works on either buffer.
    const float noSurface[4] = {0, 0, 0, -1};
    return workBufferOf(secondFloatWorkBuffer, DxgiFormat::R16G16B16A16_FLOAT, noSurface);
}

// The caller owns the result. With copy set, the pixels are taken over by a texture copy or the
// copy pass; otherwise they go through opaqueShader.
std::unique_ptr<ResourceBuffer> RenderBuffer::createResourceBuffer(bool copy)
{
    Direct3DService::Lock lock(*service->device);
    // Overwritten whole, by the copy or the opaque pass (which writes every
    // texel with blending off); without a frame texture it stays cleared.
    auto buffer =
        texture ? ResourceBuffer::makeForOverwrite(width, height) : std::make_unique<ResourceBuffer>(width, height);
    // Both textures are dereferenced below, so a missing one ends the work here.
    if (!texture || !buffer->texture)
        return buffer;
    // A frame in another format (the mask a clipping object draws into) is
    // drawn through the copy pass, which converts; a texture copy only
    // copies between textures of one format.
    if (copy && format != buffer->getFormat()) {
        Resource::ResourceService::Get().shaderList.copyShader.drawRenderToResource(*buffer, *this);
    } else if (copy) {
        try {
            // The whole frame goes from 0, 0 to 0, 0. The buffer was made with the same width and
            // height, so no uncleared texel is left.
            buffer->texture->copyFrom(*texture, 0, 0, static_cast<int>(width), static_cast<int>(height), 0, 0);
        } catch (const std::exception& error) {
            throw Direct3DService::makePlatformException("Direct3D.context->CopyResource",
                                                         "Media::RenderBuffer::createResourceBuffer", error);
        }
    } else {
        // This is a draw rather than a texture copy, so it needs no check that the formats agree.
        Resource::ResourceService::Get().shaderList.opaqueShader.drawRenderToResource(*buffer, *this);
    }
    return buffer;
}

std::shared_ptr<ImageBuffer> RenderBuffer::createImageBuffer() const
{
    Direct3DService::Lock lock(*service->device);
    // Read straight into the picture, rows packed as the staging block has
    // them: one pass over the frame instead of three.
    if (texture) {
        auto image = std::make_shared<ImageBuffer>(format);
        const auto rowPitch =
            static_cast<std::uint32_t>(Platform::gpuFormatRowBytes(texture->format(), static_cast<int>(width)));
        // A row size of 0 means there is no direct layout for the format, and the staging path
        // below takes over.
        if (rowPitch != 0) {
            image->allocate(width, height, rowPitch);
            try {
                // Widened before multiplying: a pitch of 262144 over 16384 rows is 2^32 bytes,
                // which 32-bit arithmetic would turn into 0. A false result falls through to the
                // staging path, but an exception does not.
                if (texture->readBytes(image->pixels.getData(), static_cast<std::size_t>(rowPitch) * height))
                    return image;
            } catch (const std::exception& error) {
                throw Direct3DService::makePlatformException("Direct3D.context->CopyResource",
                                                             "Media::CpuAccessBuffer::copyResource", error);
            }
        }
    }
    // Reached without a texture, with a row size of 0, or after readBytes returned false. The
    // image begun above is dropped and a new one made.
    CpuAccessBuffer staging = readBack(*this);
    auto image = std::make_shared<ImageBuffer>(format);
    // The mapped pitch is taken as it is: no default-pitch check of the format.
    image->allocate(width, height, staging.rowPitch() ? staging.rowPitch() : 32);
    // An empty image has no bytes to copy (and may have no storage at all).
    const std::size_t bytes = static_cast<std::size_t>(staging.rowPitch()) * height;
    // The count uses the real pitch, not the 32 given to allocate in its place, so a pitch of 0
    // gives 0 bytes and no copy.
    if (bytes != 0)
        std::memcpy(image->pixels.getData(), staging.data(), bytes);
    return image;
}

// Converts by drawing this frame into a temporary one of the requested format and reading that
// back before returning. straightAlpha matters only for B8G8R8A8 and R8G8B8A8; B8G8R8X8 takes
// opaqueShader whatever it says, and formats not named here take copyShader.
std::shared_ptr<ImageBuffer> RenderBuffer::createImageBufferAs(std::uint32_t requested, bool straightAlpha)
{
    // YUV targets go through the colour tables.
    if (requested == DxgiFormat::YUY2 || requested == DxgiFormat::R16G16B16A16_SNORM)
        return ResourceConvert().convert(*this, requested);
    Direct3DService::Lock lock(*service->device);
    auto& table = Resource::ResourceService::Get().shaderList;
    PixelShader* shader = &table.copyShader;
    if (requested == DxgiFormat::B8G8R8X8_UNORM)
        shader = &table.opaqueShader;
    else if (requested == DxgiFormat::B8G8R8A8_UNORM || requested == DxgiFormat::R8G8B8A8_UNORM)
        shader = straightAlpha ? &table.unpremultiplyShader : &table.clampPremultipliedShader;
    RenderBuffer converted(requested);
    // The constructor took the service's sample settings, and createTexture2D refuses a count
    // other than 1, so this must come before it.
    converted.sampleCount = 1;
    converted.sampleQuality = 0;
    converted.createTexture2D(width, height);
    // A frame of size zero has nothing to draw into; the result is an empty image that still
    // carries the requested format.
    if (!converted.texture)
        return converted.createImageBuffer();
    shader->drawViewToRender(converted, createShaderResourceView(), nullptr);
    return converted.createImageBuffer();
}

// Wraps a finished image: readBack_ stays null, so take returns it without waiting.
PendingImage::PendingImage(std::shared_ptr<ImageBuffer> ready) : image_(std::move(ready)) {}

// format is that of the bytes the read-back delivers, which may differ from the frame's.
PendingImage::PendingImage(std::unique_ptr<Platform::GpuReadBack> readBack, std::uint32_t format)
    : readBack_(std::move(readBack)), format_(format)
{
}

// Defined here, where GpuReadBack is a complete type, as the unique_ptr needs in order to delete
// it.
PendingImage::~PendingImage() = default;

// The first call waits for the GPU and copies the pixels; later calls return the same shared
// image. If a step throws before the reset, the read-back is kept and the next call tries again.
std::shared_ptr<ImageBuffer> PendingImage::take()
{
    if (!readBack_)
        return image_;
    // The mapped data may be read only once the GPU has finished writing it.
    readBack_->wait();
    auto image = std::make_shared<ImageBuffer>(format_);
    const auto pitch = static_cast<std::uint32_t>(readBack_->rowPitch());
    image->allocate(static_cast<std::uint32_t>(readBack_->width()), static_cast<std::uint32_t>(readBack_->height()),
                    pitch);
    std::memcpy(image->pixels.getData(), readBack_->data(),
                static_cast<std::size_t>(pitch) * static_cast<std::size_t>(readBack_->height()));
    // The mapped buffer goes back to the device for the next read-back.
    readBack_.reset();
    image_ = std::move(image);
    return image_;
}

// Returns without waiting for the pixels when the format is one of the three packed ones; the wait
// then happens in take. Other formats, and a frame without a texture, are converted at once and
// wrapped as a ready image.
std::shared_ptr<PendingImage> RenderBuffer::startImageBufferAs(std::uint32_t requested, bool straightAlpha)
{
    const bool packed = requested == DxgiFormat::B8G8R8X8_UNORM || requested == DxgiFormat::B8G8R8A8_UNORM ||
                        requested == DxgiFormat::R8G8B8A8_UNORM;
    if (!packed || !texture)
        return std::make_shared<PendingImage>(createImageBufferAs(requested, straightAlpha));
    // The conversions of createImageBufferAs's shaders, in the read-back pass.
    Platform::GpuPackConversion conversion = Platform::GpuPackConversion::Opaque;
    // For example, R8G8B8A8 with straightAlpha gives Unpremultiply and Rgba, while B8G8R8X8 gives
    // Opaque and Bgra with either setting. Keep these choices in step with createImageBufferAs, or
    // the two functions will return different pixels for one request.
    if (requested != DxgiFormat::B8G8R8X8_UNORM)
        conversion = straightAlpha ? Platform::GpuPackConversion::Unpremultiply
                                   : Platform::GpuPackConversion::ClampPremultiplied;
    const Platform::GpuPackOrder order =
        requested == DxgiFormat::R8G8B8A8_UNORM ? Platform::GpuPackOrder::Rgba : Platform::GpuPackOrder::Bgra;
    try {
        // Covers only the start of the read-back and is released on return, so it is not held
        // while the caller waits in take.
        Direct3DService::Lock lock(*service->device);
        auto readBack = std::make_unique<Platform::GpuReadBack>(*service->device, static_cast<int>(width),
                                                                static_cast<int>(height));
        readBack->start(*texture, conversion, order);
        return std::make_shared<PendingImage>(std::move(readBack), requested);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.context->CopyResource",
                                                     "Media::RenderBuffer::startImageBufferAs", error);
    }
}

// The frame must already hold Y, U and V in its channels. The format is checked before any
// read-back, so a wrong one costs no GPU work.
std::shared_ptr<ImageBuffer> RenderBuffer::createImageBufferYUY2() const
{
    // The packing reads 4-byte texels (Y, U, V, ignored).
    if (format != DxgiFormat::R8G8B8A8_UNORM && format != DxgiFormat::B8G8R8A8_UNORM &&
        format != DxgiFormat::B8G8R8X8_UNORM)
        throw System::makeException("Media::RenderBuffer::createImageBufferYUY2", "invalid pixel format.", nullptr);
    Direct3DService::Lock lock(*service->device);
    CpuAccessBuffer staging = readBack(*this);
    auto image = std::make_shared<ImageBuffer>(DxgiFormat::YUY2);
    // The staging pitch is passed along because rows may be longer than width times 4 bytes.
    image->convertFromYUV444(staging.data(), width, height, staging.rowPitch());
    return image;
}

// The caller provides width × height × 4 bytes. Bytes keep the frame's own channel order, so a
// B8G8R8A8 frame arrives as B, G, R, A.
void RenderBuffer::copyToRGBA(std::uint8_t* destination) const
{
    if (format != DxgiFormat::R8G8B8A8_UNORM && format != DxgiFormat::B8G8R8A8_UNORM)
        throw System::makeException("Media::RenderBuffer::copyToRGBA", "invalid pixel format.", nullptr);
    Direct3DService::Lock lock(*service->device);
    CpuAccessBuffer staging = readBack(*this);
    // Destination rows are packed without gaps, while staging rows lie rowPitch apart. At width 3
    // a row is 12 bytes, so row 2 is read at 2 × rowPitch and written at offset 24; one copy of
    // the whole block would carry any padding along.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(destination + rowBytes * row, staging.data() + static_cast<std::size_t>(staging.rowPitch()) * row,
                    rowBytes);
}

} // namespace Media
