#include "platform/ImageCodec.h"
#include "platform/QtMainThread.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

namespace Platform {

namespace {

// Runs before main() on the process's main thread; see QtMainThread.h.
[[maybe_unused]] const bool imageCodecAnchorsQtMainThread = anchorQtMainThread();

using Status = ImageCodecResult::Status;

ImageCodecResult fail(Status status, int systemError = 0)
{
    return ImageCodecResult{status, systemError};
}

QImage::Format qtFormat(ImagePixelLayout layout)
{
    switch (layout) {
    case ImagePixelLayout::Rgba:
        return QImage::Format_RGBA8888;
    case ImagePixelLayout::PremultipliedBgra:
        // 0xAARRGGBB words: B, G, R, A bytes on a little-endian machine.
        return QImage::Format_ARGB32_Premultiplied;
    case ImagePixelLayout::Bgrx:
        return QImage::Format_RGB32;
    }
    return QImage::Format_Invalid;
}

// The largest side of a picture the editor takes: that of its largest
// texture. A header claiming more is refused before anything is decoded, so
// a file of a few bytes cannot make the reader allocate gigabytes.
constexpr int kMaxPictureSide = 16384;

// Qt refuses pictures above 256 MB by default. The largest picture taken
// needs 1 GiB at 4 bytes a pixel and 2 GiB at the 8 bytes Qt decodes 16-bit
// files into; the limit also bounds codecs that learn the size only by
// decoding.
void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(2048); });
}

bool isTakenSize(const QSize& size)
{
    return size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide;
}

bool isDrawingFormat(const QByteArray& format)
{
    return format == "svg" || format == "svgz";
}

} // namespace

struct ImageFileReader::Impl {
    QFile file;
    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;
    QImage decoded; // when the size was only known after decoding
    QSize size;

    ImageCodecResult start(QIODevice* device)
    {
        raiseAllocationLimit();
        reader.setDevice(device);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(false);
        if (!reader.canRead() || isDrawingFormat(reader.format()))
            return fail(Status::UnknownFormat);
        size = reader.size();
        if (!size.isValid()) {
            // A codec that knows the size only after decoding.
            if (!reader.read(&decoded))
                return fail(Status::BadImage);
            size = decoded.size();
        }
        if (!isTakenSize(size)) {
            size = QSize();
            decoded = QImage();
            return fail(Status::BadImage);
        }
        return {};
    }
};

ImageFileReader::ImageFileReader() : impl_(std::make_unique<Impl>()) {}
ImageFileReader::~ImageFileReader() = default;

ImageCodecResult ImageFileReader::open(const std::string& path)
{
    impl_->file.setFileName(QString::fromStdString(path));
    errno = 0;
    if (!impl_->file.open(QIODevice::ReadOnly))
        return fail(Status::FileError, errno ? errno : ENOENT);
    return impl_->start(&impl_->file);
}

ImageCodecResult ImageFileReader::openMemory(const std::uint8_t* data, std::size_t size)
{
    impl_->bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    impl_->buffer.setBuffer(&impl_->bytes);
    if (!impl_->buffer.open(QIODevice::ReadOnly))
        return fail(Status::BadArgument);
    return impl_->start(&impl_->buffer);
}

std::uint32_t ImageFileReader::width() const
{
    return static_cast<std::uint32_t>(std::max(impl_->size.width(), 0));
}

std::uint32_t ImageFileReader::height() const
{
    return static_cast<std::uint32_t>(std::max(impl_->size.height(), 0));
}

bool ImageFileReader::canConvert() const
{
    // Every picture Qt decodes converts to 4-byte pixels.
    return impl_->size.isValid();
}

ImageCodecResult ImageFileReader::read(ImagePixelLayout layout, std::uint8_t* destination, std::uint32_t pitch,
                                       std::uint64_t size)
{
    const std::uint64_t rowBytes = std::uint64_t{width()} * 4;
    if (!destination || pitch < rowBytes || std::uint64_t{pitch} * height() > size)
        return fail(Status::BadArgument);
    QImage image = impl_->decoded;
    if (image.isNull() && !impl_->reader.read(&image))
        return fail(Status::BadImage);
    // The frame may decode to another size than its header claimed.
    if (image.width() != static_cast<int>(width()) || image.height() != static_cast<int>(height()))
        return fail(Status::BadImage);
    image.convertTo(qtFormat(layout));
    if (image.isNull())
        return fail(Status::BadImage);
    for (std::uint32_t row = 0; row < height(); ++row)
        std::memcpy(destination + std::uint64_t{row} * pitch, image.constScanLine(static_cast<int>(row)),
                    static_cast<std::size_t>(rowBytes));
    return {};
}

ImageCodecResult writeImageFile(const std::string& path, const std::uint8_t* pixels, std::uint32_t width,
                                std::uint32_t height, std::uint32_t pitch, ImagePixelLayout layout, ImageFileKind kind,
                                const ImageWriteOptions& options)
{
    constexpr std::uint32_t kMaxSide = 0x7FFFFFFF;
    if (!pixels || width == 0 || height == 0 || width > kMaxSide / 4 || height > kMaxSide ||
        pitch < std::uint64_t{width} * 4 || pitch > kMaxSide)
        return fail(Status::BadArgument);
    // Reads the caller's rows in place.
    QImage image(pixels, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(pitch),
                 qtFormat(layout));
    if (image.isNull())
        return fail(Status::BadArgument);
    const int dotsPerMeter = static_cast<int>(std::lround(options.dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);

    // The temporary file beside the target replaces it only on commit; a
    // save file dropped without commit removes its temporary file.
    QSaveFile file(QString::fromStdString(path));
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail(Status::FileError, errno ? errno : EACCES);

    QImageWriter writer(&file, kind == ImageFileKind::Png ? QByteArrayLiteral("png") : QByteArrayLiteral("jpeg"));
    if (kind == ImageFileKind::Jpeg && options.quality) {
        const float quality = *options.quality;
        // Outside 0..1 the option is refused and the default quality stays.
        if (quality >= 0.0f && quality <= 1.0f)
            writer.setQuality(static_cast<int>(std::lround(quality * 100.0f)));
    }
    if (!writer.write(image)) {
        file.cancelWriting();
        return fail(Status::EncodeFailed, writer.error() == QImageWriter::DeviceError ? EIO : 0);
    }
    errno = 0;
    if (!file.commit())
        return fail(Status::CommitFailed, errno ? errno : EIO);
    return {};
}

} // namespace Platform
