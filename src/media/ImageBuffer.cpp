#include "media/ImageBuffer.h"

#include "system/Exception.h"

#include <cstring>
#include <new>

namespace Media {

std::shared_ptr<ImageBuffer> ImageBuffer::create(std::uint32_t format, std::uint32_t width, std::uint32_t height)
{
    auto image = std::make_shared<ImageBuffer>(format);
    image->allocate(width, height);
    return image;
}

void ImageBuffer::allocate(std::uint32_t newWidth, std::uint32_t newHeight, std::uint32_t newPitch)
{
    width = newWidth;
    height = newHeight;
    pitch = newPitch ? newPitch : getDefaultPitchSize(newWidth);
    const std::uint32_t bytes = (pitch * height + 31) & ~31u;
    if (bytes > pixels.getCapacity() || !pixels.getData())
        pixels.allocMemory(bytes);
}

std::uint32_t ImageBuffer::getDefaultPitchSize(std::uint32_t forWidth) const
{
    std::uint32_t bytesPerPixel = 0;
    switch (format) {
    case 10:
    case 11:
    case 13:
        bytesPerPixel = 8;
        break;
    case 28:
    case 87:
    case 88:
        bytesPerPixel = 4;
        break;
    case 107:
        bytesPerPixel = 2;
        break;
    default:
        throw System::makeExceptionFormat("Media::ImageBuffer::getDefaultPitchSize", "image format not supported.",
                                          L"dxgi format = %d", static_cast<int>(format));
    }
    return (bytesPerPixel * forWidth + 31) & ~31u;
}

void ImageBuffer::convertFromYUV444(const std::uint8_t* source, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                    std::uint32_t sourcePitch)
{
    allocate(sourceWidth, sourceHeight);
    for (std::uint32_t row = 0; row < sourceHeight; ++row) {
        const std::uint8_t* in = source + static_cast<std::size_t>(row) * sourcePitch;
        std::uint8_t* out = getRow(row);
        for (std::uint32_t x = 0; x < sourceWidth; x += 2) {
            const std::uint8_t* even = in + x * 4;
            const std::uint8_t* odd = x + 1 < sourceWidth ? even + 4 : even;
            // With an odd width the last pair's second half lies in the row's
            // padding, which the default pitch always has.
            out[x * 2] = even[0];
            out[x * 2 + 1] = even[1];
            out[x * 2 + 2] = odd[0];
            out[x * 2 + 3] = even[2];
        }
    }
}

ComResource<Platform::Bitmap> ImageBuffer::createRenderTargetBitmap(Platform::DrawTarget* target,
                                                                    Platform::BitmapFormat alphaMode) const
{
    // Bitmaps are 8-bit premultiplied pictures that any target can draw; the
    // target only names where the bitmap will be drawn.
    (void)target;
    ComResource<Platform::Bitmap> bitmap;
    try {
        bitmap.resource = std::make_shared<Platform::Bitmap>(width, height, pixels.getData(), pitch, alphaMode);
    } catch (const std::bad_alloc&) {
        throw System::makeHResultException("target->CreateBitmap", "Media::ImageBuffer::createRenderTargetBitmap",
                                           static_cast<std::int32_t>(0x8007000E)); // E_OUTOFMEMORY
    }
    return bitmap;
}

} // namespace Media
