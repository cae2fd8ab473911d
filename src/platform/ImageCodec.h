#pragma once

// Still-image files through the platform's image codecs: the first frame of
// any picture the codecs read (PNG, JPEG, BMP, GIF, ...; SVG drawings are not
// pictures here and are refused), and PNG and JPEG files written. Orientation
// tags, colour profiles and other metadata are neither applied nor kept.
//
// Pixels cross this interface as rows of 4-byte pixels in one of the layouts
// below, at a row pitch the caller chooses. Each call works on its own
// objects, so calls may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

// 4-byte pixel layouts, bytes in memory order.
enum class ImagePixelLayout {
    Rgba,              // R, G, B, A; straight alpha
    PremultipliedBgra, // B, G, R, A; colours premultiplied by alpha
    Bgrx,              // B, G, R, ignored
};

enum class ImageFileKind {
    Png,
    Jpeg,
};

// The outcome of a codec step. systemError is the errno of a failed file
// operation, else 0.
struct ImageCodecResult {
    enum class Status {
        Ok,
        FileError,     // the file could not be opened, written or replaced
        UnknownFormat, // no codec reads this content
        BadImage,      // the codec recognised the file but could not decode it
        BadArgument,   // pixels, sizes or pitch that do not describe a picture
        EncodeFailed,  // the encoder refused the picture
        CommitFailed,  // the written file could not replace the target
    };
    Status status = Status::Ok;
    int systemError = 0;

    explicit operator bool() const { return status == Status::Ok; }
};

// Reads the first frame of one file or block of bytes.
class ImageFileReader {
public:
    ImageFileReader();
    ~ImageFileReader();
    ImageFileReader(const ImageFileReader&) = delete;
    ImageFileReader& operator=(const ImageFileReader&) = delete;

    // Finds a codec for the file (UTF-8 path) by its content and reads the
    // first frame's description. Only a regular file opens (FileError with
    // the errno of openRegularFile otherwise). A frame with a side beyond
    // 16384 pixels is refused (BadImage) before it is decoded. The bytes of
    // openMemory must stay alive until the reader is gone.
    ImageCodecResult open(const std::string& path);
    ImageCodecResult openMemory(const std::uint8_t* data, std::size_t size);

    // The first frame's size, valid after a successful open.
    std::uint32_t width() const;
    std::uint32_t height() const;
    // Whether the frame's pixels can be delivered as 4-byte pixels.
    bool canConvert() const;

    // Decodes the first frame into `height()` rows of `width()` pixels in the
    // layout, pitch bytes apart, within the size bytes at destination.
    ImageCodecResult read(ImagePixelLayout layout, std::uint8_t* destination, std::uint32_t pitch, std::uint64_t size);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct ImageWriteOptions {
    // Horizontal and vertical resolution written into the file.
    int dotsPerInch = 72;
    // JPEG quality from 0.0 (smallest) to 1.0 (best). A value outside that
    // range is refused by the encoder, which then keeps its default quality.
    std::optional<float> quality;
};

// Encodes the rows (width × height pixels in the layout, pitch bytes apart)
// into a file of the kind at the UTF-8 path. The picture is written to a
// temporary file beside the target, which replaces the target only when the
// whole file was written: a failure leaves any earlier file at the path as it
// was and no temporary file behind.
ImageCodecResult writeImageFile(const std::string& path, const std::uint8_t* pixels, std::uint32_t width,
                                std::uint32_t height, std::uint32_t pitch, ImagePixelLayout layout, ImageFileKind kind,
                                const ImageWriteOptions& options);

} // namespace Platform
