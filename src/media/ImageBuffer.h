#pragma once

// A picture in main memory: rows of pixels in one DXGI format, each row
// `pitch` bytes after the previous one, in a 32-byte aligned block. Row 0 is
// the top row. The buffer knows its pitch rules, the DIB header of each
// format, the conversions between DIB bits and its pixels in both
// directions, and the packing of 4:4:4 YUV rows into YUY2.
//
// Formats (bytes in memory order):
//   10  R, G, B, A half floats (8 bytes)       "HF64" DIBs, working-format read-back
//   11  R, G, B, A 16-bit unorm (8 bytes)      "PA64" DIBs
//   13  Y, Cb, Cr, 0 as signed 16-bit words    "YC48" DIBs
//   28  R, G, B, A bytes, straight alpha       decoded image files
//   87  B, G, R, A bytes                       32-bit DIBs
//   88  B, G, R, X bytes (X 0 after a 24-bit conversion)   24-bit DIBs
//   107 Y0, U, Y1, V per pixel pair            "YUY2" DIBs
//
// DIB row order: 24-bit and 32-bit RGB DIBs are bottom-up (the DIB's last row
// is the buffer's row 0); YUY2, YC48 and the 64-bit DIBs are top-down, although
// every header says biHeight > 0. The media readers and writers rely on this.
//
// Sizes are computed in 64 bits; a picture whose block would exceed 4 GiB
// fails with the out-of-memory exception rather than wrapping around.

#include "media/BitmapInfoHeader.h"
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
    // its contents are not cleared. Throws the out-of-memory exception when
    // pitch × height rounded up to 32 bytes exceeds 4 GiB.
    void allocate(std::uint32_t width, std::uint32_t height, std::uint32_t pitch = 0);

    // The bytes of one row's pixels, without padding: width × bytes per
    // pixel, but whole pairs for YUY2 (an odd width ends with a pair whose
    // second pixel lies outside the picture). 0 for an unknown format.
    std::uint64_t getRowBytes() const;

    // The row length (getRowBytes) rounded up to a multiple of 32 bytes.
    // Throws "image format not supported." for formats other than 10, 11,
    // 13, 28, 87, 88, 107.
    std::uint32_t getDefaultPitchSize(std::uint32_t width) const;

    // The DIB header describing a picture of the format: bit count and
    // compression of the format, rows padded to 4 bytes. Throws "image format
    // not supported." for formats without a DIB form (28 included).
    static BitmapInfoHeader getBitmapInfoHeader(std::uint32_t format, std::uint32_t width, std::uint32_t height);

    // Fills the pixels from DIB bits described by the header, chosen by the
    // pair (biBitCount, format): 16/107, 24/88, 32/87, 48/13, 64/10 or 11.
    // Any other pair logs a WARN and fills the used size with zero bytes.
    // The bits are read only within the header's rows (biWidth at biBitCount,
    // padded to 4 bytes, times |biHeight|) and the buffer is written only
    // within its own rows; when the two sizes differ the overlap is copied and
    // the rest of the buffer's pixels become 0.
    void convertFrom(const BitmapInfoHeader& header, const void* bits);

    // The inverse: writes the DIB bits for the header from the pixels. Any
    // other pair writes nothing. Bytes are written only within the header's
    // rows; DIB pixels the buffer does not cover become 0.
    void convertTo(const BitmapInfoHeader& header, void* bits) const;

    // Fills a YUY2 buffer (format 107) of the given size from rows of 4-byte
    // pixels Y, U, V, ignored at sourcePitch bytes apart: each pair becomes
    // Y0, U0, Y1, V0 (the even pixel's chroma, not averaged). An odd last
    // pixel pairs with itself.
    void convertFromYUV444(const std::uint8_t* source, std::uint32_t width, std::uint32_t height,
                           std::uint32_t sourcePitch);

    std::uint8_t* getRow(std::uint32_t row) const { return pixels.getData() + static_cast<std::size_t>(row) * pitch; }
    // pitch × height: the bytes the rows use (at most 4 GiB after allocate).
    std::uint32_t getUsedSize() const { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(pitch) * height); }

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

// The row converters behind convertFrom, convertTo and convertFromYUV444,
// one pixel per step and, where the processor has byte shuffles (SSSE3),
// eight pixels per step; both give the same bytes. The buffer takes the
// vector form when the pixel count is a multiple of 8.
namespace ImageRows {

// B, G, R → B, G, R, 0.
void bgrToBgrx(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels);
void bgrToBgrxVector(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels);
// B, G, R, X → B, G, R (writes exactly 3 × pixels bytes).
void bgrxToBgr(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels);
void bgrxToBgrVector(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels);
// Pairs of (Y, U, V, x) → Y0, U0, Y1, V0; pixels is even.
void yuv444ToYuy2(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels);
void yuv444ToYuy2Vector(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels);

// Whether the vector forms may run on this processor.
bool hasVectorPaths();

} // namespace ImageRows

} // namespace Media
