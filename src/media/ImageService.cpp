/*
 * Decodes image files and embedded images into ImageBuffer objects, encodes pixel rows to PNG or
 * JPEG files, and turns embedded images into bitmaps for drawing. Loading has a fixed order: the
 * reader is opened, its width and height size a new buffer, and the pixels are then decoded
 * directly into that buffer. Codec failures come back as status values, which are translated into
 * result codes and thrown as exceptions carrying the name of the step that failed. The load and
 * save methods keep no state between calls; what is shared is the process-wide pointer to the
 * registered service.
 */
#include "media/ImageService.h"

#include "media/EmbeddedImages.h"
#include "platform/ImageCodec.h"
#include "system/Exception.h"
#include "system/LastError.h"
#include "system/StringHelper.h"

#include <atomic>

namespace Media {

namespace {

// Non-owning. Null while no service is registered; the constructor and destructor change it by
// compare-and-exchange.
std::atomic<ImageService*> currentImageService{nullptr};

using CodecResult = Platform::ImageCodecResult;
using CodecStatus = Platform::ImageCodecResult::Status;

// Result codes of the imaging component, kept so that texts and logs read as
// they always have.
constexpr std::int32_t kComponentNotFound = static_cast<std::int32_t>(0x88982F50); // no codec for the content
constexpr std::int32_t kBadImage = static_cast<std::int32_t>(0x88982F60);          // recognised but undecodable
constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(0x80070057);
constexpr std::int32_t kUnspecifiedFailure = static_cast<std::int32_t>(0x80004005);
// The platform's "resource name not found" error code.
constexpr std::uint32_t kResourceNameNotFound = 1814;

// Ok maps to 0. File and commit errors carry an errno value, converted first to a platform error
// code and then to a result code.
std::int32_t resultCodeOf(const CodecResult& result)
{
    switch (result.status) {
    case CodecStatus::Ok:
        return 0;
    case CodecStatus::FileError:
    case CodecStatus::CommitFailed:
        return System::hresultFromErrorCode(static_cast<std::int32_t>(System::errorCodeFromErrno(result.systemError)));
    case CodecStatus::UnknownFormat:
        return kComponentNotFound;
    case CodecStatus::BadImage:
        return kBadImage;
    case CodecStatus::BadArgument:
        return kInvalidArgument;
    case CodecStatus::EncodeFailed:
        // A systemError of 0 means the encoder failed without an operating system error to report,
        // so the generic failure code stands in.
        return result.systemError ? System::hresultFromErrorCode(
                                        static_cast<std::int32_t>(System::errorCodeFromErrno(result.systemError)))
                                  : kUnspecifiedFailure;
    }
    return kUnspecifiedFailure;
}

// Raises the failed step's exception, naming the file.
void check(const CodecResult& result, const char* call, const char* place, const std::string& path)
{
    // Returns normally on success, so callers can wrap a codec call in it and carry on with the
    // next step.
    if (!result)
        throw System::makeHResultException(call, place, resultCodeOf(result), path);
}

// Opens the file's decoder on its first frame (the decoder, frame and size
// steps of every file operation).
void openFile(Platform::ImageFileReader& reader, const std::string& path, const char* place)
{
    const CodecResult result = reader.open(path);
    // A frame that cannot even be described counts as a failed frame fetch.
    check(result, result.status == CodecStatus::BadImage ? "decoder->GetFrame" : "factory->CreateDecoderFromFilename",
          place, path);
}

// Bgr32 leaves the switch and shares the final return with values outside the enumeration, so both
// are treated as Bgrx.
Platform::ImagePixelLayout layoutOf(ImagePixelFormat format)
{
    switch (format) {
    case ImagePixelFormat::Rgba32:
        return Platform::ImagePixelLayout::Rgba;
    case ImagePixelFormat::Pbgra32:
        return Platform::ImagePixelLayout::PremultipliedBgra;
    case ImagePixelFormat::Bgr32:
        break;
    }
    return Platform::ImagePixelLayout::Bgrx;
}

} // namespace

ImageService::ImageService()
{
    ImageService* expected = nullptr;
    // The exchange succeeds only from null, so a second service throws while the first stays
    // registered. A constructor that throws runs no destructor, so the failed object cannot clear
    // the pointer either.
    if (!currentImageService.compare_exchange_strong(expected, this))
        throw System::makeException("Media::ImageService::ImageService", "image service already exists", nullptr);
}

ImageService::~ImageService()
{
    ImageService* expected = this;
    // Clears the pointer only if it still refers to this object.
    currentImageService.compare_exchange_strong(expected, nullptr);
}

ImageService* ImageService::current()
{
    return currentImageService.load();
}

// Returns false only for a file that opens but cannot be converted, with the outputs already
// filled in. A file that fails to open throws instead and leaves the outputs untouched.
bool ImageService::canLoadFile(const std::wstring& path, std::uint32_t& format, std::uint32_t& width,
                               std::uint32_t& height)
{
    const char* place = "Media::ImageService::canLoadFile";
    const std::string file = System::toUtf8String(path);
    Platform::ImageFileReader reader;
    openFile(reader, file, place);
    // This is the format loadFromFile produces, not the pixel format stored in the file.
    format = 28;
    width = reader.width();
    height = reader.height();
    return reader.canConvert();
}

std::shared_ptr<ImageBuffer> ImageService::loadFromFile(const std::wstring& path)
{
    const char* place = "Media::ImageService::loadFromFile";
    const std::string file = System::toUtf8String(path);
    Platform::ImageFileReader reader;
    openFile(reader, file, place);
    // The default pitch is a multiple of 32 bytes: a width of 100 needs 400 bytes per row and gets
    // a pitch of 416. The read below must therefore be given the buffer's pitch, not width × 4.
    auto image = ImageBuffer::create(28, reader.width(), reader.height());
    if (!reader.canConvert())
        throw System::makeException(place, "IWICFormatConverter can not convert.", nullptr);
    // Straight into the final buffer, at its pitch.
    check(reader.read(Platform::ImagePixelLayout::Rgba, image->pixels.getData(), image->pitch, image->getUsedSize()),
          "converter->CopyPixels", place, file);
    return image;
}

void ImageService::saveToFile(const std::wstring& path, const void* pixels, std::uint32_t width, std::uint32_t height,
                              std::uint32_t pitch, ImagePixelFormat sourceFormat, ImageContainerFormat container,
                              const ImageEncoderOption* option)
{
    const char* place = "Media::ImageService::saveToFile";
    const std::string file = System::toUtf8String(path);
    Platform::ImageWriteOptions options;
    options.dotsPerInch = 72;
    // The one option an encoder here knows (the PNG encoder ignores it); the
    // JPEG encoder itself refuses a quality outside 0..1.
    if (option && option->name && std::wstring_view(option->name) == L"ImageQuality")
        options.quality = option->value;
    // One call does the whole write and returns a single status; the switch below only picks the
    // step name the exception reports.
    const CodecResult result = Platform::writeImageFile(
        file, static_cast<const std::uint8_t*>(pixels), width, height, pitch, layoutOf(sourceFormat),
        container == ImageContainerFormat::Png ? Platform::ImageFileKind::Png : Platform::ImageFileKind::Jpeg, options);
    switch (result.status) {
    case CodecStatus::Ok:
        return;
    case CodecStatus::BadArgument:
        check(result, "factory->CreateBitmapFromMemory", place, file);
        break;
    case CodecStatus::FileError:
        check(result, "stream->InitializeFromFilename", place, file);
        break;
    case CodecStatus::CommitFailed:
        check(result, "encoder->Commit", place, file);
        break;
    // Takes the remaining failures, such as EncodeFailed, as a failed frame write.
    default:
        check(result, "frame->WriteSource", place, file);
        break;
    }
}

void ImageService::saveToJpegFile(const ImageBuffer& image, const std::wstring& path, int quality)
{
    // Maps percent to a fraction, so 85 becomes 0.85. Nothing is clamped here: 150 becomes 1.5 and
    // is left to the encoder to refuse.
    const ImageEncoderOption option{L"ImageQuality", static_cast<float>(quality) / 100.0f};
    // The buffer's own format is not consulted; its rows are described as Bgr32, so the caller
    // must supply 4-byte pixels in B, G, R order.
    saveToFile(path, image.pixels.getData(), image.width, image.height, image.pitch, ImagePixelFormat::Bgr32,
               ImageContainerFormat::Jpeg, &option);
}

// Errors are reported under the name of loadFromResource, the method that calls this one. The
// result is a format 87 buffer with premultiplied alpha.
std::shared_ptr<ImageBuffer> ImageService::decodeResource(std::uint32_t id)
{
    const char* place = "Media::ImageService::loadFromResource";
    const EmbeddedImage* resource = findEmbeddedImage(id);
    if (!resource) {
        // Must come before the exception is made, because makeLastErrorException is passed no code
        // of its own.
        System::setLastError(kResourceNameNotFound);
        throw System::makeLastErrorException("FindResource", place);
    }
    Platform::ImageFileReader reader;
    const CodecResult opened = reader.openMemory(resource->data, resource->size);
    if (!opened)
        throw System::makeHResultException("factory->CreateDecoderFromStream", place, resultCodeOf(opened));
    auto image = ImageBuffer::create(87, reader.width(), reader.height());
    const CodecResult read = reader.read(Platform::ImagePixelLayout::PremultipliedBgra, image->pixels.getData(),
                                         image->pitch, image->getUsedSize());
    if (!read)
        throw System::makeHResultException("converter->Initialize", place, resultCodeOf(read));
    return image;
}

std::shared_ptr<Platform::Bitmap> ImageService::loadFromResource(std::uint32_t id, Platform::DrawTarget* target)
{
    const std::shared_ptr<ImageBuffer> decoded = decodeResource(id);
    // Bitmaps take 8-bit R, G, B, A: swap the blue and red bytes of the
    // premultiplied B, G, R, A rows.
    ImageBuffer rgba(28);
    // Rows are addressed through getRow on both sides, so the padding after each row's pixels is
    // skipped.
    rgba.allocate(decoded->width, decoded->height);
    for (std::uint32_t row = 0; row < decoded->height; ++row) {
        const std::uint8_t* in = decoded->getRow(row);
        std::uint8_t* out = rgba.getRow(row);
        for (std::uint32_t x = 0; x < decoded->width; ++x, in += 4, out += 4) {
            // The bytes 10, 20, 30, 255 become 30, 20, 10, 255. Alpha is copied unchanged and the
            // colours stay premultiplied, which is why the bitmap is created with the
            // premultiplied mode.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    return rgba.createRenderTargetBitmap(target, Platform::BitmapFormat::Rgba8Premultiplied).resource;
}

} // namespace Media
