#include "media/VideoDecompressor.h"

#include "platform/VideoStreamDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Media {

namespace {

std::uint16_t readHeaderU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t readHeaderU32(const std::uint8_t* bytes)
{
    return readHeaderU16(bytes) | static_cast<std::uint32_t>(readHeaderU16(bytes + 2)) << 16;
}

void writeHeaderU32(std::uint8_t* bytes, std::uint32_t value)
{
    for (int index = 0; index < 4; ++index)
        bytes[index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// Offsets in the stored header.
constexpr std::size_t kSizeOffset = 0;
constexpr std::size_t kWidthOffset = 4;
constexpr std::size_t kHeightOffset = 8;
constexpr std::size_t kBitCountOffset = 14;
constexpr std::size_t kCompressionOffset = 16;
constexpr std::size_t kSizeImageOffset = 20;

} // namespace

VideoDecompressor::VideoDecompressor() : codec_(std::make_unique<Platform::VideoStreamDecoder>()) {}

VideoDecompressor::~VideoDecompressor()
{
    close();
}

bool VideoDecompressor::openCodec()
{
    close();
    if (format.getSize() < kBitmapHeaderBytes)
        return false;
    const std::uint8_t* header = format.getData();
    Platform::VideoStreamFormat source;
    source.compression = readHeaderU32(header + kCompressionOffset);
    source.width = static_cast<std::int32_t>(readHeaderU32(header + kWidthOffset));
    source.height = static_cast<std::int32_t>(readHeaderU32(header + kHeightOffset));
    source.bitCount = readHeaderU16(header + kBitCountOffset);
    // Codec bytes follow the header at the size it gives itself.
    const std::uint32_t headerBytes =
        std::clamp(readHeaderU32(header + kSizeOffset), kBitmapHeaderBytes, format.getSize());
    source.extraBytes = header + headerBytes;
    source.extraSize = format.getSize() - headerBytes;
    return codec_->open(source);
}

bool VideoDecompressor::isCodecOpen() const
{
    return codec_->isOpen();
}

bool VideoDecompressor::begin(std::uint32_t compression, std::uint16_t bitCount)
{
    // A refused begin leaves nothing begun: the header no longer describes
    // what an earlier begin set up.
    begun_ = false;
    if (format.getSize() < kBitmapHeaderBytes)
        return false;
    const std::uint8_t* source = format.getData();
    destinationHeader = BitmapHeader{};
    destinationHeader.size = kBitmapHeaderBytes;
    destinationHeader.width = static_cast<std::int32_t>(readHeaderU32(source + kWidthOffset));
    destinationHeader.height = static_cast<std::int32_t>(readHeaderU32(source + kHeightOffset));
    destinationHeader.planes = 1;
    destinationHeader.bitCount = bitCount != 0 ? bitCount : readHeaderU16(source + kBitCountOffset);
    destinationHeader.compression = compression;
    // Rows padded to 4 bytes. A negative height (a top-down picture) counts
    // by its size; a size beyond 32 bits is left 0 and refused below.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(destinationHeader.bitCount / 8) *
                                        static_cast<std::uint64_t>(std::max(destinationHeader.width, 0)) +
                                    3) /
                                   4 * 4;
    const std::uint64_t imageBytes = rowBytes * static_cast<std::uint64_t>(std::llabs(destinationHeader.height));
    if (imageBytes <= UINT32_MAX)
        destinationHeader.sizeImage = static_cast<std::uint32_t>(imageBytes);

    // The decompress query: the codec writes YUY2, 32-bit and 24-bit RGB.
    const bool yuy2 = compression == kCompressionYuy2 && destinationHeader.bitCount == 16;
    const bool rgb =
        compression == kCompressionRgb && (destinationHeader.bitCount == 32 || destinationHeader.bitCount == 24);
    if (!codec_->isOpen() || !(yuy2 || rgb) || destinationHeader.width <= 0 || destinationHeader.height == 0 ||
        destinationHeader.sizeImage == 0)
        return false;
    begun_ = true;
    return true;
}

namespace {

// The codec's target for rows laid out as the header describes them, without
// the rows themselves.
Platform::VideoPictureTarget describeTarget(const VideoDecompressor::BitmapHeader& header)
{
    Platform::VideoPictureTarget target;
    if (header.compression == VideoDecompressor::kCompressionYuy2)
        target.format = Platform::VideoPictureFormat::Yuy2;
    else if (header.bitCount == 32)
        target.format = Platform::VideoPictureFormat::Bgra32;
    else
        target.format = Platform::VideoPictureFormat::Bgr24;
    target.width = header.width;
    target.height = std::abs(header.height);
    target.pitch = header.sizeImage / static_cast<std::uint32_t>(target.height);
    // YUY2 is always top-down; RGB follows the sign of the height.
    target.bottomUp = target.format != Platform::VideoPictureFormat::Yuy2 && header.height > 0;
    return target;
}

// Sizes the destination buffer and describes it as the codec's target.
Platform::VideoPictureTarget makeTarget(const VideoDecompressor::BitmapHeader& header, System::DataBuffer& buffer)
{
    // A grown buffer comes back with undefined contents: clear it, so a frame
    // the codec fails to write shows black, not leftover heap memory.
    const bool grows = header.sizeImage > buffer.getCapacity();
    buffer.allocMemory(header.sizeImage);
    if (grows)
        std::memset(buffer.getData(), 0, buffer.getSize());
    Platform::VideoPictureTarget target = describeTarget(header);
    target.pixels = buffer.getData();
    return target;
}

} // namespace

bool VideoDecompressor::decode(const std::uint8_t* data, std::uint32_t sizeBytes, bool delta)
{
    if (!begun_)
        return false;
    writeHeaderU32(format.getData() + kSizeImageOffset, sizeBytes);
    return codec_->decode(data, sizeBytes, !delta, makeTarget(destinationHeader, destinationBuffer));
}

bool VideoDecompressor::sendFrame(const std::uint8_t* data, std::uint32_t sizeBytes, bool delta, std::int64_t tag)
{
    if (!begun_)
        return false;
    return codec_->send(data, sizeBytes, !delta, tag);
}

bool VideoDecompressor::receiveFrame(std::int64_t& tag)
{
    if (!begun_)
        return false;
    // The destination is sized only once a picture came out: a header
    // claiming a large frame over chunks that decode to nothing costs no
    // buffer of that size.
    const Picture picture = codec_->receivePicture();
    if (!picture)
        return false;
    tag = picture->getTag();
    return codec_->write(*picture, makeTarget(destinationHeader, destinationBuffer));
}

void VideoDecompressor::flush()
{
    codec_->flush();
}

VideoDecompressor::Picture VideoDecompressor::receivePicture()
{
    if (!begun_)
        return nullptr;
    return codec_->receivePicture();
}

bool VideoDecompressor::writePicture(const Picture& picture)
{
    if (!begun_ || !picture)
        return false;
    return codec_->write(*picture, makeTarget(destinationHeader, destinationBuffer));
}

bool VideoDecompressor::writePictureTo(const Picture& picture, std::uint8_t* pixels, std::size_t pitch)
{
    if (!begun_ || !picture || !pixels || destinationHeader.height == 0)
        return false;
    Platform::VideoPictureTarget target = describeTarget(destinationHeader);
    if (pitch < target.pitch)
        return false;
    target.pixels = pixels;
    target.pitch = pitch;
    return codec_->write(*picture, target);
}

std::int64_t VideoDecompressor::getTag(const Picture& picture)
{
    return picture ? picture->getTag() : -1;
}

int VideoDecompressor::getReorderDelay() const
{
    return codec_->reorderDelay();
}

bool VideoDecompressor::dropsOnlyLeadingPictures() const
{
    return codec_->dropsOnlyLeadingPictures();
}

void VideoDecompressor::close()
{
    begun_ = false;
    codec_->close();
}

} // namespace Media
