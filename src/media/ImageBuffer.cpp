#include "media/ImageBuffer.h"

#include "platform/GpuTexture.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Media {

namespace {

// The platform's "not enough memory" code, as the aligned block reports it.
constexpr std::int32_t kOutOfMemoryCode = 14;
constexpr std::uint64_t kMaxBlockBytes = std::numeric_limits<std::uint32_t>::max();

std::uint32_t bytesPerPixel(std::uint32_t format)
{
    switch (format) {
    case 10:
    case 11:
    case 13:
        return 8;
    case 28:
    case 87:
    case 88:
        return 4;
    case 107:
        return 2;
    default:
        return 0;
    }
}

// Bytes of one row of width pixels without padding; 0 for an unknown format.
// A YUY2 row holds whole pairs, so an odd width rounds up to the next pair.
std::uint64_t rowBytesOf(std::uint32_t format, std::uint64_t width)
{
    if (format == 107)
        return Platform::yuy2RowBytes(width);
    return std::uint64_t{bytesPerPixel(format)} * width;
}

// How the DIB bits and the buffer's pixels correspond.
enum class DibKind {
    None,
    Yuy2,   // 16-bit rows copied as they are, top-down
    Bgr24,  // B, G, R <-> B, G, R, 0, bottom-up
    Bgra32, // copied as they are, bottom-up
    Yc48,   // Y, Cb, Cr words <-> Y, Cb, Cr, 0, top-down
    Rgba64, // copied as they are, top-down
};

DibKind dibKind(std::uint16_t bitCount, std::uint32_t format)
{
    if (bitCount == 16 && format == 107)
        return DibKind::Yuy2;
    if (bitCount == 24 && format == 88)
        return DibKind::Bgr24;
    if (bitCount == 32 && format == 87)
        return DibKind::Bgra32;
    if (bitCount == 48 && format == 13)
        return DibKind::Yc48;
    if (bitCount == 64 && (format == 10 || format == 11))
        return DibKind::Rgba64;
    return DibKind::None;
}

bool isBottomUp(DibKind kind)
{
    return kind == DibKind::Bgr24 || kind == DibKind::Bgra32;
}

// What the header says about the DIB's bytes. A negative width describes no
// pixels; a negative height counts its rows all the same (the row order is the
// kind's, whatever the sign).
struct DibShape {
    std::uint64_t stride = 0; // bytes per row, padded to 4
    std::uint64_t width = 0;  // pixels per row
    std::uint64_t rows = 0;
    std::uint64_t pixelBytes = 0;
};

DibShape dibShape(const BitmapInfoHeader& header)
{
    DibShape shape;
    shape.width = header.biWidth > 0 ? static_cast<std::uint64_t>(header.biWidth) : 0;
    shape.rows = header.biHeight >= 0 ? static_cast<std::uint64_t>(header.biHeight)
                                      : static_cast<std::uint64_t>(-static_cast<std::int64_t>(header.biHeight));
    shape.pixelBytes = header.biBitCount / 8;
    shape.stride = (shape.pixelBytes * shape.width + 3) & ~std::uint64_t{3};
    return shape;
}

// The part of the buffer and the DIB both hold: rows, pixels per row, and the
// buffer row that DIB row k maps to.
struct Overlap {
    std::uint32_t rows = 0;
    std::uint32_t pixels = 0;         // pixels converted per row
    std::uint64_t bufferRowBytes = 0; // bytes of a buffer row that carry pixels
    std::uint64_t copyBytes = 0;      // bytes a row-for-row copy moves
    bool bottomUp = false;
    std::uint64_t dibRows = 0;

    // The DIB row holding buffer row i.
    std::uint64_t dibRowOf(std::uint32_t i) const { return bottomUp ? dibRows - 1 - i : i; }
};

Overlap overlapOf(const ImageBuffer& image, const DibShape& dib, DibKind kind)
{
    Overlap overlap;
    const std::uint32_t bpp = bytesPerPixel(image.format);
    overlap.bottomUp = isBottomUp(kind);
    overlap.dibRows = dib.rows;
    overlap.rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(image.height, dib.rows));
    // A pitch given by a caller may be shorter than the row.
    const std::uint64_t bufferPixels = std::min<std::uint64_t>(image.width, bpp ? image.pitch / bpp : 0);
    overlap.pixels = static_cast<std::uint32_t>(std::min<std::uint64_t>(bufferPixels, dib.width));
    overlap.bufferRowBytes = std::min<std::uint64_t>(rowBytesOf(image.format, image.width), image.pitch);
    // The same sizes copy one whole DIB stride per row (padding included);
    // differing sizes copy no more than both rows hold.
    overlap.copyBytes = dib.width == image.width ? std::min<std::uint64_t>(dib.stride, image.pitch)
                                                 : std::min(dib.stride, overlap.bufferRowBytes);
    return overlap;
}

void zero(std::uint8_t* at, std::uint64_t begin, std::uint64_t end)
{
    if (end > begin)
        std::memset(at + begin, 0, end - begin);
}

// Rows of a multiple of 8 pixels go eight at a time when the processor can.
bool vectorRows(std::uint32_t pixels)
{
    static const bool available = ImageRows::hasVectorPaths();
    return available && pixels % 8 == 0;
}

} // namespace

namespace ImageRows {

bool hasVectorPaths()
{
    return __builtin_cpu_supports("ssse3");
}

void bgrToBgrx(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels)
{
    for (std::uint32_t x = 0; x < pixels; ++x) {
        out[x * 4] = in[x * 3];
        out[x * 4 + 1] = in[x * 3 + 1];
        out[x * 4 + 2] = in[x * 3 + 2];
        out[x * 4 + 3] = 0;
    }
}

void bgrxToBgr(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels)
{
    for (std::uint32_t x = 0; x < pixels; ++x) {
        out[x * 3] = in[x * 4];
        out[x * 3 + 1] = in[x * 4 + 1];
        out[x * 3 + 2] = in[x * 4 + 2];
    }
}

void yuv444ToYuy2(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels)
{
    for (std::uint32_t x = 0; x + 1 < pixels; x += 2) {
        const std::uint8_t* even = in + static_cast<std::size_t>(x) * 4;
        out[x * 2] = even[0];
        out[x * 2 + 1] = even[1];
        out[x * 2 + 2] = even[4];
        out[x * 2 + 3] = even[2];
    }
}

// The vector forms take 8 pixels per step and touch no byte outside the 8
// pixels of either side: 24 source bytes are read as two overlapping
// 16-byte loads, 24 result bytes written as 16 + 8.
__attribute__((target("ssse3"))) void bgrToBgrxVector(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels)
{
    const __m128i low = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i high = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    for (std::uint32_t x = 0; x + 8 <= pixels; x += 8) {
        const std::uint8_t* from = in + static_cast<std::size_t>(x) * 3;
        std::uint8_t* to = out + static_cast<std::size_t>(x) * 4;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(first, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_shuffle_epi8(second, high));
    }
}

__attribute__((target("ssse3"))) void bgrxToBgrVector(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels)
{
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (std::uint32_t x = 0; x + 8 <= pixels; x += 8) {
        const std::uint8_t* from = in + static_cast<std::size_t>(x) * 4;
        std::uint8_t* to = out + static_cast<std::size_t>(x) * 3;
        const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), pack);
        const __m128i second = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)), pack);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(first, _mm_slli_si128(second, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm_srli_si128(second, 4));
    }
}

__attribute__((target("ssse3"))) void yuv444ToYuy2Vector(const std::uint8_t* in, std::uint8_t* out,
                                                         std::uint32_t pixels)
{
    const __m128i pairs = _mm_setr_epi8(0, 1, 4, 2, 8, 9, 12, 10, -1, -1, -1, -1, -1, -1, -1, -1);
    for (std::uint32_t x = 0; x + 8 <= pixels; x += 8) {
        const std::uint8_t* from = in + static_cast<std::size_t>(x) * 4;
        const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), pairs);
        const __m128i second = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)), pairs);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(x) * 2),
                         _mm_unpacklo_epi64(first, second));
    }
}

} // namespace ImageRows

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
    const std::uint64_t bytes = (static_cast<std::uint64_t>(pitch) * height + 31) & ~std::uint64_t{31};
    if (bytes > kMaxBlockBytes)
        throw System::makeErrorCodeException("Media::ImageBuffer::allocate", kOutOfMemoryCode);
    // Keeps the block when its capacity suffices.
    pixels.allocMemory(static_cast<std::uint32_t>(bytes));
}

std::uint64_t ImageBuffer::getRowBytes() const
{
    return rowBytesOf(format, width);
}

std::uint32_t ImageBuffer::getDefaultPitchSize(std::uint32_t forWidth) const
{
    const std::uint32_t bpp = bytesPerPixel(format);
    if (bpp == 0)
        throw System::makeExceptionFormat("Media::ImageBuffer::getDefaultPitchSize", "image format not supported.",
                                          L"dxgi format = %d", static_cast<int>(format));
    const std::uint64_t pitch64 = (rowBytesOf(format, forWidth) + 31) & ~std::uint64_t{31};
    if (pitch64 > kMaxBlockBytes)
        throw System::makeErrorCodeException("Media::ImageBuffer::getDefaultPitchSize", kOutOfMemoryCode);
    return static_cast<std::uint32_t>(pitch64);
}

BitmapInfoHeader ImageBuffer::getBitmapInfoHeader(std::uint32_t format, std::uint32_t width, std::uint32_t height)
{
    BitmapInfoHeader header;
    switch (format) {
    case 10:
        header.biBitCount = 64;
        header.biCompression = kFourCCHF64;
        break;
    case 11:
        header.biBitCount = 64;
        header.biCompression = kFourCCPA64;
        break;
    case 13:
        header.biBitCount = 48;
        header.biCompression = kFourCCYC48;
        break;
    case 87:
        header.biBitCount = 32;
        header.biCompression = kBitmapRgb;
        break;
    case 88:
        header.biBitCount = 24;
        header.biCompression = kBitmapRgb;
        break;
    case 107:
        header.biBitCount = 16;
        header.biCompression = kFourCCYUY2;
        break;
    default:
        throw System::makeExceptionFormat("Media::ImageBuffer::getBitmapInfoHeader", "image format not supported.",
                                          L"dxgi format = %d", static_cast<int>(format));
    }
    const std::uint64_t stride = (std::uint64_t{header.biBitCount} / 8 * width + 3) & ~std::uint64_t{3};
    const std::uint64_t sizeImage = stride * height;
    // The header's fields hold 32 bits; a larger picture has no DIB form.
    if (sizeImage > kMaxBlockBytes || width > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
        height > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        throw System::makeErrorCodeException("Media::ImageBuffer::getBitmapInfoHeader", kOutOfMemoryCode);
    header.biWidth = static_cast<std::int32_t>(width);
    header.biHeight = static_cast<std::int32_t>(height);
    header.biSizeImage = static_cast<std::uint32_t>(sizeImage);
    return header;
}

void ImageBuffer::convertFrom(const BitmapInfoHeader& header, const void* bits)
{
    const DibKind kind = dibKind(header.biBitCount, format);
    std::uint8_t* data = pixels.getData();
    if (kind == DibKind::None) {
        System::Log::warn("Media::ImageBuffer::convertFrom", "can not convert DIB image data. bit=%d fcc=%04x",
                          static_cast<int>(header.biBitCount), header.biCompression);
        if (data)
            std::memset(data, 0, getUsedSize());
        return;
    }
    if (!data)
        return;
    const DibShape dib = dibShape(header);
    Overlap overlap = overlapOf(*this, dib, kind);
    if (!bits)
        overlap.rows = 0;
    const auto* in = static_cast<const std::uint8_t*>(bits);

    if (kind == DibKind::Rgba64 && pitch == dib.stride && overlap.rows > 0) {
        // Rows follow each other without a gap on both sides: one block.
        std::memcpy(data, in, static_cast<std::size_t>(dib.stride) * overlap.rows);
    } else {
        for (std::uint32_t i = 0; i < overlap.rows; ++i) {
            const std::uint8_t* from = in + overlap.dibRowOf(i) * dib.stride;
            std::uint8_t* to = getRow(i);
            switch (kind) {
            case DibKind::Yuy2:
            case DibKind::Bgra32:
            case DibKind::Rgba64:
                std::memcpy(to, from, overlap.copyBytes);
                zero(to, overlap.copyBytes, overlap.bufferRowBytes);
                break;
            case DibKind::Bgr24:
                if (vectorRows(overlap.pixels))
                    ImageRows::bgrToBgrxVector(from, to, overlap.pixels);
                else
                    ImageRows::bgrToBgrx(from, to, overlap.pixels);
                zero(to, std::uint64_t{overlap.pixels} * 4, overlap.bufferRowBytes);
                break;
            case DibKind::Yc48:
                for (std::uint32_t x = 0; x < overlap.pixels; ++x) {
                    std::memcpy(to + x * 8, from + x * 6, 6);
                    to[x * 8 + 6] = 0;
                    to[x * 8 + 7] = 0;
                }
                zero(to, std::uint64_t{overlap.pixels} * 8, overlap.bufferRowBytes);
                break;
            case DibKind::None:
                break;
            }
        }
    }
    // Rows the DIB does not reach.
    for (std::uint32_t i = overlap.rows; i < height; ++i)
        std::memset(getRow(i), 0, pitch);
}

void ImageBuffer::convertTo(const BitmapInfoHeader& header, void* bits) const
{
    const DibKind kind = dibKind(header.biBitCount, format);
    if (kind == DibKind::None || !bits)
        return;
    const DibShape dib = dibShape(header);
    Overlap overlap = overlapOf(*this, dib, kind);
    if (!pixels.getData())
        overlap.rows = 0;
    auto* out = static_cast<std::uint8_t*>(bits);

    // DIB rows the buffer does not reach become 0: the first ones of a
    // bottom-up DIB, the last ones of a top-down one.
    const std::uint64_t uncovered = dib.rows - overlap.rows;
    if (uncovered > 0) {
        const std::uint64_t firstUncovered = overlap.bottomUp ? 0 : overlap.rows;
        std::memset(out + firstUncovered * dib.stride, 0, uncovered * dib.stride);
    }

    if (kind == DibKind::Rgba64 && pitch == dib.stride && overlap.rows > 0) {
        std::memcpy(out, pixels.getData(), static_cast<std::size_t>(dib.stride) * overlap.rows);
        return;
    }
    for (std::uint32_t i = 0; i < overlap.rows; ++i) {
        const std::uint8_t* from = getRow(i);
        std::uint8_t* to = out + overlap.dibRowOf(i) * dib.stride;
        switch (kind) {
        case DibKind::Yuy2:
        case DibKind::Bgra32:
        case DibKind::Rgba64:
            // The 16-bit row's padding comes from the buffer's row.
            std::memcpy(to, from, overlap.copyBytes);
            zero(to, overlap.copyBytes, dib.stride);
            break;
        case DibKind::Bgr24:
            // The row's padding bytes are left as they were.
            if (vectorRows(overlap.pixels))
                ImageRows::bgrxToBgrVector(from, to, overlap.pixels);
            else
                ImageRows::bgrxToBgr(from, to, overlap.pixels);
            zero(to, std::uint64_t{overlap.pixels} * 3, dib.width * 3);
            break;
        case DibKind::Yc48:
            for (std::uint32_t x = 0; x < overlap.pixels; ++x)
                std::memcpy(to + x * 6, from + x * 8, 6);
            zero(to, std::uint64_t{overlap.pixels} * 6, dib.width * 6);
            break;
        case DibKind::None:
            break;
        }
    }
}

void ImageBuffer::convertFromYUV444(const std::uint8_t* source, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                    std::uint32_t sourcePitch)
{
    allocate(sourceWidth, sourceHeight);
    for (std::uint32_t row = 0; row < sourceHeight; ++row) {
        const std::uint8_t* in = source + static_cast<std::size_t>(row) * sourcePitch;
        std::uint8_t* out = getRow(row);
        const std::uint32_t pairedPixels = sourceWidth & ~1u;
        if (vectorRows(pairedPixels))
            ImageRows::yuv444ToYuy2Vector(in, out, pairedPixels);
        else
            ImageRows::yuv444ToYuy2(in, out, pairedPixels);
        for (std::uint32_t x = pairedPixels; x < sourceWidth; x += 2) {
            const std::uint8_t* even = in + static_cast<std::size_t>(x) * 4;
            const std::uint8_t* odd = x + 1 < sourceWidth ? even + 4 : even;
            // With an odd width the last pair is still a whole pair of the
            // row (getRowBytes), its second Y the last pixel's.
            out[static_cast<std::size_t>(x) * 2] = even[0];
            out[static_cast<std::size_t>(x) * 2 + 1] = even[1];
            out[static_cast<std::size_t>(x) * 2 + 2] = odd[0];
            out[static_cast<std::size_t>(x) * 2 + 3] = even[2];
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
