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

// A decoded picture as the codec gave it, before any conversion. It holds the
// codec's picture by reference, so keeping a few costs no copy; the decoder
// that made it writes it out.
class VideoPicture {
public:
    ~VideoPicture();
    VideoPicture(const VideoPicture&) = delete;
    VideoPicture& operator=(const VideoPicture&) = delete;

    // The tag the compressed frame that held the picture was sent with.
    std::int64_t getTag() const { return tag_; }

private:
    friend class VideoStreamDecoder;
    struct Held;
    explicit VideoPicture(std::unique_ptr<Held> held, std::int64_t tag);
    std::unique_ptr<Held> held_;
    std::int64_t tag_ = 0;
};

// One compressed video stream of an AVI file: the decoder is found by the
// fourcc through CodecCatalog and runs without threads; libswscale writes the
// pictures into the target. Pictures come out in display order: a stream
// with B-frames holds some back until the frames they follow in display
// order are in (see reorderDelay). MPEG-4 part 2 streams pass through the
// library's B-frame unpacking filter first, so a "packed" chunk (a
// reference frame and the B-frame after it, followed by a tiny not-coded
// chunk) gives one picture per chunk like any other stream.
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
    // earlier one) and writes it into the target: for streams whose pictures
    // come out as their frames go in. False when the decoder refuses the
    // data, gives no picture for it (yet), or the picture cannot be written;
    // the target then keeps what it held. An empty frame decodes to nothing.
    bool decode(const std::uint8_t* data, std::size_t sizeBytes, bool keyFrame, const VideoPictureTarget& target);

    // The same in parts, for streams whose pictures come out later or in
    // another order than their frames go in (B-frames). send hands in one
    // compressed frame with a tag; send with no data ends the stream, so the
    // pictures held back come out. send is false when the decoder refuses the
    // data. receivePicture takes the next finished picture (in display
    // order), empty when none is ready yet; write converts a picture into the
    // target. receive is receivePicture and write in one. flush forgets
    // everything handed in and held back (a seek).
    bool send(const std::uint8_t* data, std::size_t sizeBytes, bool keyFrame, std::int64_t tag);
    std::shared_ptr<const VideoPicture> receivePicture();
    bool write(const VideoPicture& picture, const VideoPictureTarget& target);
    bool receive(const VideoPictureTarget& target, std::int64_t& tag);
    void flush();

    // How many pictures the decoder may hold back to put them in display
    // order; 0 when every picture comes out as its frame goes in. Known once
    // the frame carrying the stream's headers was sent.
    int reorderDelay() const;

    // Whether a run started at a key frame after a flush gives every picture
    // stored from that frame on, except the B-frames shown before the key
    // frame (they refer to frames the decoder never saw), which it drops.
    // True for MPEG-4 part 2; other codecs (H.264 with open groups of
    // pictures) may give those B-frames or drop others.
    bool dropsOnlyLeadingPictures() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
