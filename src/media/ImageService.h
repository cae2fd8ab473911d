#pragma once

// The image file service: decodes image files (PNG, JPEG, BMP, GIF and
// whatever else the platform's codecs read; SVG drawings excluded) into image
// buffers, encodes pixels into PNG and JPEG files, and decodes the program's
// own interface pictures. Decoded files arrive as format 28 (R, G, B, A,
// straight alpha), first frame only, orientation tags and colour profiles not
// applied; written files carry 72 dots per inch.
//
// Every call makes and releases its own codec objects, so calls from several
// threads share nothing and take no lock. Failures raise the system's
// exceptions naming the failed step ("factory->CreateDecoderFromFilename",
// "frame->WriteSource", ...) and the place.
//
// One service exists at a time; while it does, current() reaches it.

#include "media/ImageBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Media {

// File containers the service writes.
enum class ImageContainerFormat {
    Png,
    Jpeg,
};

// How the 4-byte pixels handed to saveToFile are laid out.
enum class ImagePixelFormat {
    Rgba32,  // R, G, B, A; straight alpha (decoded pictures)
    Pbgra32, // B, G, R, A; premultiplied alpha (frames with alpha, format 87)
    Bgr32,   // B, G, R, unused (frames without alpha, format 88)
};

// One encoder option: a name and a 32-bit float value. The JPEG encoder
// knows "ImageQuality" (0.0 to 1.0); a value it refuses, or a name it does
// not know, leaves its default.
struct ImageEncoderOption {
    const wchar_t* name;
    float value;
};

class ImageService {
public:
    // Throws when an image service exists already.
    ImageService();
    ~ImageService();
    ImageService(const ImageService&) = delete;
    ImageService& operator=(const ImageService&) = delete;

    // The image service that exists now, or null.
    static ImageService* current();

    // Reads the file's first-frame description: format becomes 28 and width
    // and height the frame's size, then the result says whether the frame
    // converts to 4-byte RGBA. A missing, unreadable or unrecognised file
    // raises rather than returning false.
    bool canLoadFile(const std::wstring& path, std::uint32_t& format, std::uint32_t& width, std::uint32_t& height);

    // The first frame as a buffer of format 28 with the default pitch.
    std::shared_ptr<ImageBuffer> loadFromFile(const std::wstring& path);

    // Encodes width × height pixels (rows pitch bytes apart, pitch × height
    // bytes at pixels) into a file of the container format. The file is
    // written beside the target under a temporary name and replaces the
    // target only when complete, so a failed save leaves an earlier file as it
    // was and no partial file behind.
    void saveToFile(const std::wstring& path, const void* pixels, std::uint32_t width, std::uint32_t height,
                    std::uint32_t pitch, ImagePixelFormat sourceFormat, ImageContainerFormat container,
                    const ImageEncoderOption* option = nullptr);

    // A JPEG file of a buffer of format 88; quality 0 to 100 reaches the
    // encoder as "ImageQuality" = quality ÷ 100. It is not clamped: a value
    // the encoder refuses leaves the encoder's default quality.
    void saveToJpegFile(const ImageBuffer& image, const std::wstring& path, int quality);

    // The interface picture with the id (EmbeddedImages.h), decoded as format
    // 87 with premultiplied alpha. Raises "FindResource" for an id the program
    // has no picture for.
    std::shared_ptr<ImageBuffer> decodeResource(std::uint32_t id);

    // The interface picture with the id as a premultiplied bitmap for drawing
    // on the target (the style bitmaps of the window framework). Raises as
    // decodeResource does.
    std::shared_ptr<Platform::Bitmap> loadFromResource(std::uint32_t id, Platform::DrawTarget* target);
};

} // namespace Media
