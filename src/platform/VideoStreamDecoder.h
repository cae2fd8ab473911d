#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Platform {

// The description of a compressed video stream as an AVI file's bitmap info
// header gives it.
struct VideoStreamFormat {
    // The fourcc as read little-endian from the file; 0 is uncompressed RGB.
    std::uint32_t compression = 0;
    std::int32_t width = 0;
    // Positive: uncompressed RGB rows are stored bottom-up; negative: top-down.
    std::int32_t height = 0;
    std::uint16_t bitCount = 0;
    // The codec-specific bytes behind the header; copied by open.
    const std::uint8_t* extraBytes = nullptr;
    std::size_t extraSize = 0;
};

// The pictures a decoded frame can be written as.
enum class VideoPictureFormat {
    Yuy2,   // packed Y0 U Y1 V, 2 bytes a pixel
    Bgra32, // B, G, R, A (255) bytes, 4 a pixel
    Bgr24,  // B, G, R bytes, 3 a pixel
};

// Where decode writes the picture: rows of `pitch` bytes from `pixels`. With
// bottomUp the first row in memory is the picture's bottom row. The picture
// is scaled to width × height when the frame has another size.
struct VideoPictureTarget {
    VideoPictureFormat format = VideoPictureFormat::Bgra32;
    std::uint8_t* pixels = nullptr;
    std::size_t pitch = 0;
    int width = 0;
    int height = 0;
    bool bottomUp = false;
};

// One compressed video stream of an AVI file: the decoder is found by the
// fourcc through CodecCatalog and runs without threads and with low delay, so
// one packet gives one frame; libswscale writes the frame into the target.
class VideoStreamDecoder {
public:
    VideoStreamDecoder();
    ~VideoStreamDecoder();
    VideoStreamDecoder(const VideoStreamDecoder&) = delete;
    VideoStreamDecoder& operator=(const VideoStreamDecoder&) = delete;

    // Opens the decoder of the fourcc. False when the fourcc has no decoder,
    // the decoder is not a video one or it refuses the format. Logs nothing.
    bool open(const VideoStreamFormat& format);
    void close();
    bool isOpen() const;

    // Decodes one compressed frame (keyFrame marks a frame that needs no
    // earlier one) and writes it into the target. False when the decoder
    // refuses the data, gives no frame for it, or the picture cannot be
    // written; the target then keeps what it held. An empty frame decodes to
    // nothing.
    bool decode(const std::uint8_t* data, std::size_t sizeBytes, bool keyFrame, const VideoPictureTarget& target);

    // The same in two halves, for streams whose pictures come out in another
    // order than their frames go in (B-frames) or later: send hands in one
    // compressed frame with a tag; receive writes the next finished picture
    // into the target and gives the tag of the frame that held it, or false
    // when no picture is ready yet. send with no data ends the stream, so the
    // pictures held back come out; flush forgets everything handed in (a
    // seek). send is false when the decoder refuses the data.
    bool send(const std::uint8_t* data, std::size_t sizeBytes, bool keyFrame, std::int64_t tag);
    bool receive(const VideoPictureTarget& target, std::int64_t& tag);
    void flush();

    // receive in two steps, so the target need only exist once a picture
    // does: takePicture takes the next finished picture out of the decoder
    // and gives its tag (false when none is ready); writePicture writes the
    // picture taken into the target and lets it go (false when none was
    // taken or it cannot be written).
    bool takePicture(std::int64_t& tag);
    bool writePicture(const VideoPictureTarget& target);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
