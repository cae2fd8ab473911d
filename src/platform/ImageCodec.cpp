#include "platform/ImageCodec.h"
#include "platform/QtMainThread.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <libdeflate.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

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

// The deflate level of the PNG files written here: the fastest. With every
// row filtered by the row above, a 1920 × 1080 video frame takes about a
// fifteenth of the time of Qt's writer at its default level and comes out
// about 15 % larger (2.85 against 2.48 MB for the reference composition's
// frame 150).
constexpr int kPngDeflateLevel = 1;

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.insert(out.end(), {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// One chunk: length, type, data, and the CRC of type and data.
void appendChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t size)
{
    appendBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size != 0)
        out.insert(out.end(), data, data + size);
    appendBigEndian(out, static_cast<std::uint32_t>(libdeflate_crc32(0, out.data() + typeAt, size + 4)));
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// The byte order of the rows encodePng takes.
enum class PngRows {
    Bgrx, // opaque: written as 8-bit RGB
    Rgba, // straight alpha: written as 8-bit RGBA
    Bgra, // straight alpha: written as 8-bit RGBA
};

// The PNG file of the rows, with its resolution: every row filtered by its
// difference to the row above ("up"), the whole image deflated at once.
// False when memory runs out.
bool encodePng(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
               PngRows order, int dotsPerMeter, std::vector<std::uint8_t>& file)
{
    const bool opaque = order == PngRows::Bgrx;
    const std::size_t channels = opaque ? 3 : 4;
    const std::size_t rowBytes = std::size_t{width} * channels;
    std::vector<std::uint8_t> filtered((rowBytes + 1) * height);
    std::vector<std::uint8_t> rows(2 * rowBytes, 0);
    std::uint8_t* above = rows.data();
    std::uint8_t* current = rows.data() + rowBytes;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = pixels + std::size_t{y} * pitch;
        if (opaque) {
            for (std::uint32_t x = 0; x < width; ++x) {
                current[3 * x] = in[4 * x + 2];
                current[3 * x + 1] = in[4 * x + 1];
                current[3 * x + 2] = in[4 * x];
            }
        } else if (order == PngRows::Bgra) {
            for (std::uint32_t x = 0; x < width; ++x) {
                current[4 * x] = in[4 * x + 2];
                current[4 * x + 1] = in[4 * x + 1];
                current[4 * x + 2] = in[4 * x];
                current[4 * x + 3] = in[4 * x + 3];
            }
        } else {
            std::memcpy(current, in, rowBytes);
        }
        std::uint8_t* out = filtered.data() + std::size_t{y} * (rowBytes + 1);
        out[0] = 2; // up; the row above the first counts as zeros
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[1 + i] = static_cast<std::uint8_t>(current[i] - above[i]);
        std::swap(above, current);
    }

    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(kPngDeflateLevel));
    if (!compressor)
        return false;
    std::vector<std::uint8_t> deflated(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    const std::size_t deflatedSize =
        libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(), deflated.data(), deflated.size());
    if (deflatedSize == 0)
        return false;
    filtered = {};

    file.clear();
    file.reserve(deflatedSize + 128);
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.insert(file.end(), std::begin(signature), std::end(signature));
    std::vector<std::uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // 8 bits a channel, RGB (2) or RGBA (6), deflate, adaptive filters, no interlace.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(opaque ? 2 : 6), 0, 0, 0});
    appendChunk(file, "IHDR", header.data(), header.size());
    if (dotsPerMeter > 0) {
        std::vector<std::uint8_t> resolution;
        appendBigEndian(resolution, static_cast<std::uint32_t>(dotsPerMeter));
        appendBigEndian(resolution, static_cast<std::uint32_t>(dotsPerMeter));
        resolution.push_back(1); // per metre
        appendChunk(file, "pHYs", resolution.data(), resolution.size());
    }
    appendChunk(file, "IDAT", deflated.data(), deflatedSize);
    appendChunk(file, "IEND", nullptr, 0);
    return true;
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

    // PNG files are written here, many times faster than by Qt's writer
    // (which tries every filter on every row and deflates row by row).
    // Premultiplied rows are made straight by Qt's own conversion, the one
    // its writer applies, so the file holds the same texels.
    std::optional<std::vector<std::uint8_t>> encoded;
    if (kind == ImageFileKind::Png) {
        encoded.emplace();
        bool written = false;
        if (layout == ImagePixelLayout::PremultipliedBgra) {
            const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
            written = !straight.isNull() && encodePng(straight.constBits(), width, height,
                                                      static_cast<std::uint32_t>(straight.bytesPerLine()),
                                                      PngRows::Bgra, dotsPerMeter, *encoded);
        } else {
            written =
                encodePng(pixels, width, height, pitch,
                          layout == ImagePixelLayout::Bgrx ? PngRows::Bgrx : PngRows::Rgba, dotsPerMeter, *encoded);
        }
        if (!written)
            encoded.reset();
    }

    // The temporary file beside the target replaces it only on commit; a
    // save file dropped without commit removes its temporary file.
    QSaveFile file(QString::fromStdString(path));
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail(Status::FileError, errno ? errno : EACCES);

    if (kind == ImageFileKind::Png && encoded) {
        if (file.write(reinterpret_cast<const char*>(encoded->data()), static_cast<qint64>(encoded->size())) !=
            static_cast<qint64>(encoded->size())) {
            file.cancelWriting();
            return fail(Status::EncodeFailed, EIO);
        }
    } else {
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
    }
    errno = 0;
    if (!file.commit())
        return fail(Status::CommitFailed, errno ? errno : EIO);
    return {};
}

} // namespace Platform
