#pragma once

// A picture in main memory: rows of pixels in one DXGI format, each row
// `pitch` bytes after the previous one, in a 32-byte aligned block. Row 0 is
// the top row. So far the buffer has what the GPU textures need (allocation,
// pitch rules and the packing of 4:4:4 YUV rows into YUY2); the DIB
// conversions come with the image services.

#include "media/ComResource.h"
#include "platform/Draw2D.h"
#include "system/AlignedBuffer.h"

#include <cstdint>
#include <memory>

namespace Media {

class ImageBuffer {
public:
    // An empty buffer of the format: width, height and pitch 0.
    explicit ImageBuffer(std::uint32_t format) : format(format) {}
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // A new shared buffer allocated with the default pitch.
    static std::shared_ptr<ImageBuffer> create(std::uint32_t format, std::uint32_t width, std::uint32_t height);

    // Sets the size; pitch 0 takes the default pitch of the format, any other
    // pitch is taken as it is. The block is reused when it is large enough;
    // its contents are not cleared.
    void allocate(std::uint32_t width, std::uint32_t height, std::uint32_t pitch = 0);

    // The row length rounded up to a multiple of 32 bytes. Throws "image
    // format not supported." for formats other than 10, 11, 13, 28, 87, 88, 107.
    std::uint32_t getDefaultPitchSize(std::uint32_t width) const;

    // Fills a YUY2 buffer (format 107) of the given size from rows of 4-byte
    // pixels Y, U, V, ignored at sourcePitch bytes apart: each pair becomes
    // Y0, U0, Y1, V0 (the even pixel's chroma, not averaged). An odd last
    // pixel pairs with itself.
    void convertFromYUV444(const std::uint8_t* source, std::uint32_t width, std::uint32_t height,
                           std::uint32_t sourcePitch);

    std::uint8_t* getRow(std::uint32_t row) const { return pixels.getData() + static_cast<std::size_t>(row) * pitch; }
    // pitch × height: the bytes the rows use.
    std::uint32_t getUsedSize() const { return pitch * height; }

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pitch = 0;
    std::uint32_t format;
    System::AlignedBuffer pixels;

    // A bitmap for drawing on the target, holding the pixels declared as
    // 8-bit R, G, B, A whatever the buffer's format (callers pass format 28),
    // premultiplied or with alpha ignored; it has no generator.
    ComResource<Platform::Bitmap> createRenderTargetBitmap(Platform::DrawTarget* target,
                                                           Platform::BitmapFormat alphaMode) const;
};

} // namespace Media
