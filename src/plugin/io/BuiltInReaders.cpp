/*
 * Turns image, AVI and WAV files into input objects that the plugin layer can read. Each reader's
 * open() returns a file object on success and nullptr when it declines, so another reader can be
 * tried. For BMP and TGA, opening checks the header and stores the pixel layout, and readVideo()
 * later reopens the file and relies on those stored values, so open() has to succeed first. Images
 * handled by the image service are only probed at opening and decoded on reading. AVI and WAV
 * opening is handed to separate input classes.
 */
#include "plugin/io/BuiltInReaders.h"

#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "plugin/io/AviFileInput.h"
#include "plugin/io/ReaderBytes.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace Plugin {

using namespace std::string_literals;
using ReaderBytes::readU16;
using ReaderBytes::readU32;

namespace {

// Neither side of an image may be 0 or beyond this.
constexpr std::uint32_t kMaxImageSide = 16384;
// The error code of a read that finds the file ending before the bytes it
// wants, as the file layer reports it.
constexpr std::int32_t kShortReadCode = 30;

// Whether the file holds `bytes` bytes from `offset` on.
bool holdsPixels(const System::File& file, std::uint64_t offset, std::uint64_t bytes)
{
    // Subtracting after the first test keeps the sum offset + bytes from wrapping around. With a
    // size of 100 and an offset of 54, 46 bytes fit and 47 do not.
    const std::uint64_t size = file.getSize();
    return offset <= size && bytes <= size - offset;
}

// Gives the extension without its dot, or an empty string if there is none. A dot before the last
// separator belongs to a folder: in "C:\a.b\pic" the dot is at 4 and the separator at 6, so the
// result is empty.
std::wstring lowerExtension(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"/\\");
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    std::wstring extension = path.substr(dot + 1);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return extension;
}

// expandVariable works in place, so it gets a copy and the stored path keeps its variables. They
// are expanded again at each open and read.
std::wstring expanded(const std::wstring& path)
{
    std::wstring result = path;
    System::FileName::expandVariable(result);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Uncompressed images

ImageFileReader::ImageFileReader()
    : InputPlugin(L"Uncompressed Image File Reader", L"BmpFile (*.bmp)\0*.bmp\0TgaFile (*.tga)\0*.tga\0"s,
                  kVideo | kImage)
{
}

// The extension alone picks the parser. A refused header and an exception, such as one from a file
// too short for its header, both end as nullptr.
std::shared_ptr<InputFile> ImageFileReader::open(const std::wstring& path, std::int32_t)
{
    const std::wstring extension = lowerExtension(path);
    try {
        if (extension == L"bmp") {
            auto file = std::make_shared<InputBmpImageFile>(path);
            return file->open() ? file : nullptr;
        }
        if (extension == L"tga") {
            auto file = std::make_shared<InputTgaImageFile>(path);
            return file->open() ? file : nullptr;
        }
    } catch (const std::exception&) {
        // Logged where it was built: the next reader may take the file.
    }
    return nullptr;
}

// A still image is presented as a video of a single frame, with a rate of 1/1.
ImageFileReader::ImageFile::ImageFile(std::wstring path) : path_(std::move(path))
{
    streamFlags = kVideo;
    frameCount = 1;
    rate = 1;
    scale = 1;
}

bool ImageFileReader::InputBmpImageFile::open()
{
    System::File file;
    file.open(expanded(path_), System::File::Read);
    std::uint8_t header[14 + 40];
    file.readBlock(header, sizeof(header));
    const std::uint8_t* info = header + 14;
    const auto biWidth = static_cast<std::int32_t>(readU32(info + 4));
    const auto biHeight = static_cast<std::int32_t>(readU32(info + 8));
    const std::uint16_t bitCount = readU16(info + 14);
    // Only a 40-byte info header without compression and with 24 or 32 bits per pixel is taken,
    // because readVideo() reads the pixels as one plain block.
    if (header[0] != 'B' || header[1] != 'M' || readU32(info) != 40 || readU32(info + 16) != 0 ||
        (bitCount != 24 && bitCount != 32))
        return false;
    // Sides in 64 bits: |INT32_MIN| has no 32-bit form.
    const std::int64_t w = biWidth < 0 ? -static_cast<std::int64_t>(biWidth) : biWidth;
    const std::int64_t h = biHeight < 0 ? -static_cast<std::int64_t>(biHeight) : biHeight;
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide)
        return false;
    pixelFormat = bitCount == 32 ? 87 : 88;
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    // The pixel position comes from the file header, so extra data between the headers and the
    // pixels is skipped. A negative height marks rows stored from the top.
    dataOffset_ = readU32(header + 10);
    topDown_ = biHeight < 0;
    // The pixels are stored uncompressed: a header whose picture the file
    // cannot hold is refused here, before a read buffer is sized from it.
    const Media::BitmapInfoHeader pixels = Media::ImageBuffer::getBitmapInfoHeader(
        pixelFormat, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    return holdsPixels(file, dataOffset_, pixels.biSizeImage);
}

// The frame number is ignored, as there is one picture. The lock covers the whole read because
// calls share readBuffer_.
std::shared_ptr<Media::ImageBuffer> ImageFileReader::InputBmpImageFile::readVideo(std::int32_t)
{
    std::lock_guard lock(mutex_);
    System::File file;
    file.open(expanded(path_), System::File::Read);
    file.seek(dataOffset_);
    const Media::BitmapInfoHeader header = Media::ImageBuffer::getBitmapInfoHeader(
        pixelFormat, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // The file may have been cut since it was opened.
    if (!holdsPixels(file, dataOffset_, header.biSizeImage))
        throw System::makeErrorCodeException("System::File::readBlock", kShortReadCode);
    readBuffer_.allocMemory(header.biSizeImage);
    file.readBlock(readBuffer_.getData(), header.biSizeImage);
    if (topDown_) {
        // Rows stored from the top: put them bottom-up, as the DIB header
        // given to the conversion says.
        const std::uint32_t stride = header.biSizeImage / static_cast<std::uint32_t>(height);
        // The stride comes from the image size, so it includes any row padding, and one spare row
        // is enough to swap in place.
        std::vector<std::uint8_t> row(stride);
        std::uint8_t* bits = readBuffer_.getData();
        // The two indexes meet in the middle: with a height of 5, rows 0 and 4 then 1 and 3 are
        // swapped, and row 2 stays.
        for (std::uint32_t top = 0, bottom = static_cast<std::uint32_t>(height) - 1; top < bottom; ++top, --bottom) {
            std::memcpy(row.data(), bits + static_cast<std::size_t>(top) * stride, stride);
            std::memcpy(bits + static_cast<std::size_t>(top) * stride, bits + static_cast<std::size_t>(bottom) * stride,
                        stride);
            std::memcpy(bits + static_cast<std::size_t>(bottom) * stride, row.data(), stride);
        }
    }
    auto image =
        Media::ImageBuffer::create(pixelFormat, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    image->convertFrom(header, readBuffer_.getData());
    return image;
}

bool ImageFileReader::InputTgaImageFile::open()
{
    System::File file;
    file.open(expanded(path_), System::File::Read);
    std::uint8_t header[18];
    file.readBlock(header, sizeof(header));
    const std::uint8_t idLength = header[0];
    const std::uint8_t colorMapType = header[1];
    const std::uint8_t imageType = header[2];
    const std::uint16_t colorMapLength = readU16(header + 5);
    const std::uint8_t colorMapEntryBits = header[7];
    const std::uint16_t w = readU16(header + 12);
    const std::uint16_t h = readU16(header + 14);
    const std::uint8_t depth = header[16];
    const std::uint8_t descriptor = header[17];
    // Type 2 is uncompressed true colour. Bit 16 of the descriptor means pixels run from right to
    // left, which is refused because readVideo() copies each row from left to right.
    if (imageType != 2 || (depth != 24 && depth != 32) || (descriptor & 16) != 0)
        return false;
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide)
        return false;
    pixelFormat = depth == 32 ? 87 : 88;
    width = w;
    height = h;
    // A true-colour image may still carry a colour map: its entries lie
    // between the header (and the image id) and the pixels.
    const std::uint64_t colorMapBytes =
        colorMapType == 1 ? static_cast<std::uint64_t>(colorMapLength) * ((colorMapEntryBits + 7u) / 8u) : 0;
    // Colour map entries take whole bytes. With a 4-byte id and 256 entries of 15 bits, an entry
    // takes (15 + 7) / 8 = 2 bytes, so the pixels start at 18 + 4 + 512 = 534.
    dataOffset_ = 18 + static_cast<std::uint64_t>(idLength) + colorMapBytes;
    // TGA rows have no padding, so the row size is exactly the width times the bytes per pixel.
    rowBytes_ = static_cast<std::uint64_t>(w) * depth / 8;
    dataBytes_ = rowBytes_ * h;
    // Bit 32 of the descriptor means the top row is stored first. Otherwise the rows are stored
    // from the bottom and readVideo() reverses them.
    direction_ = (descriptor & 32) != 0 ? 1 : -1;
    // As for BMP: the file must hold the rows the header names.
    return holdsPixels(file, dataOffset_, dataBytes_);
}

std::shared_ptr<Media::ImageBuffer> ImageFileReader::InputTgaImageFile::readVideo(std::int32_t)
{
    std::lock_guard lock(mutex_);
    System::File file;
    file.open(expanded(path_), System::File::Read);
    // The file may have been cut since it was opened.
    if (!holdsPixels(file, dataOffset_, dataBytes_))
        throw System::makeErrorCodeException("System::File::readBlock", kShortReadCode);
    file.seek(static_cast<std::int64_t>(dataOffset_));
    // The narrowing cast loses nothing: open() limits the sides to 16384, so the largest picture
    // is 16384 * 16384 * 4 = 1073741824 bytes.
    readBuffer_.allocMemory(static_cast<std::uint32_t>(dataBytes_));
    file.readBlock(readBuffer_.getData(), static_cast<std::uint32_t>(dataBytes_));
    auto image =
        Media::ImageBuffer::create(pixelFormat, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    for (std::uint32_t row = 0; row < image->height; ++row) {
        // For a bottom-up file of height 4, output row 0 takes stored row 3 and output row 3 takes
        // stored row 0.
        const std::uint32_t stored = direction_ > 0 ? row : image->height - 1 - row;
        const std::uint8_t* in = readBuffer_.getData() + stored * rowBytes_;
        std::uint8_t* out = image->getRow(row);
        if (pixelFormat == 87) {
            std::memcpy(out, in, rowBytes_);
        } else {
            // Three stored bytes become four in the image, in the same order, with the fourth set
            // to 0.
            for (std::uint32_t x = 0; x < image->width; ++x) {
                out[x * 4] = in[x * 3];
                out[x * 4 + 1] = in[x * 3 + 1];
                out[x * 4 + 2] = in[x * 3 + 2];
                out[x * 4 + 3] = 0;
            }
        }
        // The pitch may be wider than the pixels. Clearing the rest keeps undefined bytes out of
        // the image.
        std::memset(out + image->width * 4, 0, image->pitch - image->width * 4);
    }
    return image;
}

// ---------------------------------------------------------------------------
// Images through the image service

WindowsImageReader::WindowsImageReader()
    : InputPlugin(L"WIC image file reader",
                  L"PngFile (*.png)\0*.png\0JpegFile (*.jpg)\0*.jpg\0BmpFile (*.bmp)\0*.bmp\0GifFile (*.gif)\0*.gif\0"s,
                  kVideo | kImage)
{
}

// Only the format and size are asked for here. Without a current image service the reader declines
// the file.
std::shared_ptr<InputFile> WindowsImageReader::open(const std::wstring& path, std::int32_t)
{
    Media::ImageService* service = Media::ImageService::current();
    if (service == nullptr)
        return nullptr;
    try {
        std::uint32_t format = 0;
        std::uint32_t imageWidth = 0;
        std::uint32_t imageHeight = 0;
        if (!service->canLoadFile(path, format, imageWidth, imageHeight))
            return nullptr;
        // The sides are stored as signed 32-bit values, so larger ones are refused before the
        // casts below.
        if (imageWidth == 0 || imageHeight == 0 || imageWidth > INT32_MAX || imageHeight > INT32_MAX)
            return nullptr;
        auto file = std::make_shared<WindowsImageFile>(path);
        file->streamFlags = InputFile::kVideo;
        file->frameCount = 1;
        file->rate = 1;
        file->scale = 1;
        file->pixelFormat = format;
        file->width = static_cast<std::int32_t>(imageWidth);
        file->height = static_cast<std::int32_t>(imageHeight);
        return file;
    } catch (const std::exception&) {
        // No decoder for the file; logged where it was built.
        return nullptr;
    }
}

// The service is looked up again at each read, since it may no longer be there after opening. In
// that case the result is nullptr. Nothing is kept here between calls, so each one loads the file
// again.
std::shared_ptr<Media::ImageBuffer> WindowsImageReader::WindowsImageFile::readVideo(std::int32_t)
{
    Media::ImageService* service = Media::ImageService::current();
    if (service == nullptr)
        return nullptr;
    return service->loadFromFile(path_);
}

// ---------------------------------------------------------------------------
// AVI and WAV

AviFileReader::AviFileReader() : InputPlugin(L"AVI/AVI2 File Reader", L"AviFile (*.avi)\0*.avi\0"s, kVideo | kAudio) {}

// Each call makes its own input object, handed out only once its open() succeeds. Nothing is
// caught here, so an exception from it reaches the caller, unlike in the image readers.
std::shared_ptr<InputFile> AviFileReader::open(const std::wstring& path, std::int32_t)
{
    auto file = std::make_shared<AviFileInput>();
    return file->open(path) ? file : nullptr;
}

WaveFileReader::WaveFileReader() : InputPlugin(L"Wave File Reader", L"WavFile (*.wav)\0*.wav\0"s, kAudio) {}

// Works like the AVI reader, but the plugin is registered for audio only.
std::shared_ptr<InputFile> WaveFileReader::open(const std::wstring& path, std::int32_t)
{
    auto file = std::make_shared<WavFileInput>();
    return file->open(path) ? file : nullptr;
}

} // namespace Plugin
