#pragma once

// The 40-byte bitmap info header that describes a device-independent bitmap
// (DIB): the form in which media readers, writers and the clipboard exchange
// pictures. Laid out field by field as in the file format, little-endian, so
// it can be copied to and from DIB bytes as it is.

#include <cstdint>

namespace Media {

struct BitmapInfoHeader {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    // Positive: the header claims bottom-up rows (see ImageBuffer for which
    // kinds really are stored bottom-up).
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    // 0 for uncompressed RGB, else a FourCC (the four characters in memory
    // order read as a little-endian value).
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "the header is exactly 40 bytes");

// Uncompressed RGB rows.
inline constexpr std::uint32_t kBitmapRgb = 0;

// The FourCC of four characters in memory order.
constexpr std::uint32_t makeFourCC(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

inline constexpr std::uint32_t kFourCCYUY2 = makeFourCC('Y', 'U', 'Y', '2');
inline constexpr std::uint32_t kFourCCYC48 = makeFourCC('Y', 'C', '4', '8');
inline constexpr std::uint32_t kFourCCPA64 = makeFourCC('P', 'A', '6', '4');
inline constexpr std::uint32_t kFourCCHF64 = makeFourCC('H', 'F', '6', '4');
static_assert(kFourCCYUY2 == 0x32595559);

} // namespace Media
