#pragma once

// Decodes the compressed video frames of an AVI stream through the platform's
// codecs. A reader copies the stream's bitmap info header (with any codec
// bytes behind it) into `format`, opens the codec, begins with an output
// format it can take and then hands in one compressed frame at a time; the
// decoded frame lands in the destination buffer as the destination header
// describes it: YUY2 rows top-down, uncompressed 32-bit and 24-bit rows as
// device-independent bitmaps (bottom-up for a positive height), every row
// padded to 4 bytes. One reader uses it on one thread at a time.

#include "system/DataBuffer.h"

#include <cstdint>
#include <memory>

namespace Platform {
class VideoPicture;
class VideoStreamDecoder;
} // namespace Platform

namespace Media {

class VideoDecompressor {
public:
    // A bitmap info header as files store it (little-endian, 40 bytes).
    struct BitmapHeader {
        std::uint32_t size = 0;
        std::int32_t width = 0;
        // Positive: uncompressed rows are stored bottom-up.
        std::int32_t height = 0;
        std::uint16_t planes = 0;
        std::uint16_t bitCount = 0;
        std::uint32_t compression = 0;
        std::uint32_t sizeImage = 0;
        std::int32_t xPelsPerMeter = 0;
        std::int32_t yPelsPerMeter = 0;
        std::uint32_t colorsUsed = 0;
        std::uint32_t colorsImportant = 0;
    };
    static constexpr std::uint32_t kBitmapHeaderBytes = 40;
    // Compression codes of the outputs: uncompressed RGB, and "YUY2" as read
    // little-endian.
    static constexpr std::uint32_t kCompressionRgb = 0;
    static constexpr std::uint32_t kCompressionYuy2 = 0x32595559;

    VideoDecompressor();
    ~VideoDecompressor();
    VideoDecompressor(const VideoDecompressor&) = delete;
    VideoDecompressor& operator=(const VideoDecompressor&) = delete;

    // Opens the codec of the source header's compression. False without a
    // 40-byte header or when no codec takes the stream.
    bool openCodec();
    bool isCodecOpen() const;

    // Fills the destination header (the given bit count, or the source's for
    // 0; the source's width and height; rows padded to 4 bytes) and begins
    // decompression when the codec can write that output: YUY2 at 16 bits,
    // uncompressed RGB at 32 or 24 bits. False on refusal; nothing is logged.
    bool begin(std::uint32_t compression, std::uint16_t bitCount);

    // Decodes one compressed frame into the destination buffer, which is
    // sized to the destination header's image size (and zeroed when it
    // grows, so no frame shows stale memory). False before begin and when
    // the codec fails; the buffer then keeps what it held.
    bool decode(const std::uint8_t* data, std::uint32_t sizeBytes, bool delta);

    // The same in two halves, for streams whose pictures come out later or in
    // another order than their frames go in (B-frames): sendFrame hands in
    // one frame with a tag (null data ends the stream, so held-back pictures
    // come out); receiveFrame writes the next finished picture into the
    // destination buffer and gives the tag of the frame that held it, false
    // when none is ready (the buffer is sized only when a picture is); flush
    // forgets all frames handed in (a seek).
    bool sendFrame(const std::uint8_t* data, std::uint32_t sizeBytes, bool delta, std::int64_t tag);
    bool receiveFrame(std::int64_t& tag);
    void flush();

    // receiveFrame in two steps, so pictures passed over are never
    // converted: receivePicture takes the next finished picture as the codec
    // holds it (its tag is that of the frame that held it), empty when none
    // is ready; writePicture converts one into the destination buffer.
    using Picture = std::shared_ptr<const Platform::VideoPicture>;
    Picture receivePicture();
    bool writePicture(const Picture& picture);
    // Converts one into the caller's rows instead: as writePicture would lay
    // out the destination buffer, rows pitch bytes apart (at least a row of
    // destinationHeader's), so a picture needs no copy on its way out.
    bool writePictureTo(const Picture& picture, std::uint8_t* pixels, std::size_t pitch);
    static std::int64_t getTag(const Picture& picture);
    // How many pictures the codec may hold back to put B-frames in display
    // order (0 when each comes out as its frame goes in); known once the
    // frame with the stream's headers was sent.
    int getReorderDelay() const;
    // Started at a key frame after a flush, the codec gives every picture
    // from it on except the B-frames shown before it, which it drops.
    bool dropsOnlyLeadingPictures() const;

    // Ends decompression and closes the codec; nothing when none is open.
    void close();

    bool isBegun() const { return begun_; }

    // The stream's bitmap info header with its codec-specific bytes.
    System::DataBuffer format;
    BitmapHeader destinationHeader;
    System::DataBuffer destinationBuffer;

private:
    std::unique_ptr<Platform::VideoStreamDecoder> codec_;
    bool begun_ = false;
};

} // namespace Media
