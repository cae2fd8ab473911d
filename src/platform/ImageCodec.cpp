#include "platform/ImageCodec.h"
#include "platform/QtMainThread.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <libdeflate.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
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
    Bgrx,             // opaque: written as 8-bit RGB
    Rgba,             // straight alpha: written as 8-bit RGBA
    PremultipliedBgra // made straight: written as 8-bit RGBA
};

// Bytes kept by one thread from one encode to the next, growing only.
class ScratchBytes {
public:
    // At least size bytes, their contents left as they were; throws
    // std::bad_alloc when memory runs out.
    std::uint8_t* atLeast(std::size_t size)
    {
        if (capacity_ < size) {
            bytes_.reset();
            capacity_ = 0;
            bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            capacity_ = size;
        }
        return bytes_.get();
    }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
};

// What a thread's PNG encodes keep between files: the filtered rows, the
// file and the compressor. An export encodes its frames on several threads
// at once, a few frame-sized blocks each: asked of the allocator anew for
// every file, they are either pages mapped and faulted in again (slower
// than the encode itself) or holes that stay resident in the threads'
// heaps. Freed as the thread ends.
struct PngScratch {
    ScratchBytes filtered;
    ScratchBytes file;
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
};

PngScratch& pngScratch()
{
    thread_local PngScratch scratch;
    return scratch;
}

// Premultiplied rows are made straight this many at a time.
constexpr std::uint32_t kStraightStripRows = 32;

// The PNG file of the rows, with its resolution: every row filtered by its
// difference to the row above ("up"), the whole image deflated at once.
// Premultiplied rows are made straight by Qt's own conversion, the one its
// writer applies, so the file holds the same texels. The file's bytes stay
// in the thread's scratch until its next encode; empty when memory runs out.
std::span<const std::uint8_t> encodePng(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t pitch, PngRows order, int dotsPerMeter)
{
    PngScratch& scratch = pngScratch();
    const bool opaque = order == PngRows::Bgrx;
    const std::size_t channels = opaque ? 3 : 4;
    const std::size_t rowBytes = std::size_t{width} * channels;
    const std::size_t filteredSize = (rowBytes + 1) * height;
    std::uint8_t* filtered = scratch.filtered.atLeast(filteredSize);
    std::vector<std::uint8_t> rows(2 * rowBytes, 0);
    std::uint8_t* above = rows.data();
    std::uint8_t* current = rows.data() + rowBytes;
    QImage straight; // the strip of premultiplied rows made straight
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = pixels + std::size_t{y} * pitch;
        if (order == PngRows::PremultipliedBgra) {
            if (y % kStraightStripRows == 0) {
                const int stripRows = static_cast<int>(std::min(kStraightStripRows, height - y));
                straight = QImage(in, static_cast<int>(width), stripRows, static_cast<qsizetype>(pitch),
                                  QImage::Format_ARGB32_Premultiplied)
                               .convertToFormat(QImage::Format_ARGB32);
                if (straight.isNull())
                    return {};
            }
            in = straight.constScanLine(static_cast<int>(y % kStraightStripRows));
        }
        if (opaque) {
            for (std::uint32_t x = 0; x < width; ++x) {
                current[3 * x] = in[4 * x + 2];
                current[3 * x + 1] = in[4 * x + 1];
                current[3 * x + 2] = in[4 * x];
            }
        } else if (order == PngRows::PremultipliedBgra) {
            for (std::uint32_t x = 0; x < width; ++x) {
                current[4 * x] = in[4 * x + 2];
                current[4 * x + 1] = in[4 * x + 1];
                current[4 * x + 2] = in[4 * x];
                current[4 * x + 3] = in[4 * x + 3];
            }
        } else {
            std::memcpy(current, in, rowBytes);
        }
        std::uint8_t* out = filtered + std::size_t{y} * (rowBytes + 1);
        out[0] = 2; // up; the row above the first counts as zeros
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[1 + i] = static_cast<std::uint8_t>(current[i] - above[i]);
        std::swap(above, current);
    }

    if (!scratch.compressor)
        scratch.compressor.reset(libdeflate_alloc_compressor(kPngDeflateLevel));
    if (!scratch.compressor)
        return {};
    libdeflate_compressor* compressor = scratch.compressor.get();

    // Signature, header and resolution, then the image data's chunk with the
    // rows deflated in place, then the end chunk.
    std::vector<std::uint8_t> head;
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    head.insert(head.end(), std::begin(signature), std::end(signature));
    std::vector<std::uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // 8 bits a channel, RGB (2) or RGBA (6), deflate, adaptive filters, no interlace.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(opaque ? 2 : 6), 0, 0, 0});
    appendChunk(head, "IHDR", header.data(), header.size());
    if (dotsPerMeter > 0) {
        std::vector<std::uint8_t> resolution;
        appendBigEndian(resolution, static_cast<std::uint32_t>(dotsPerMeter));
        appendBigEndian(resolution, static_cast<std::uint32_t>(dotsPerMeter));
        resolution.push_back(1); // per metre
        appendChunk(head, "pHYs", resolution.data(), resolution.size());
    }
    // The data chunk's length and type go after the head, once the length
    // is known; its CRC and the end chunk after the data.
    const std::size_t dataAt = head.size() + 8;
    constexpr std::size_t kTailBytes = 4 + 12;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, filteredSize);
    std::uint8_t* file = scratch.file.atLeast(dataAt + bound + kTailBytes);
    const std::size_t deflatedSize = libdeflate_zlib_compress(compressor, filtered, filteredSize, file + dataAt, bound);
    if (deflatedSize == 0 || deflatedSize > 0x7FFFFFFF)
        return {};
    appendBigEndian(head, static_cast<std::uint32_t>(deflatedSize));
    head.insert(head.end(), {'I', 'D', 'A', 'T'});
    std::memcpy(file, head.data(), head.size());
    std::vector<std::uint8_t> tail;
    appendBigEndian(tail, static_cast<std::uint32_t>(libdeflate_crc32(0, file + dataAt - 4, deflatedSize + 4)));
    appendChunk(tail, "IEND", nullptr, 0);
    std::memcpy(file + dataAt + deflatedSize, tail.data(), tail.size());
    return {file, dataAt + deflatedSize + tail.size()};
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
    // Opened by the guard of named files, never by the name: a FIFO would
    // block the open and a device feed the codecs without end.
    const int descriptor = openRegularFile(path.c_str());
    if (descriptor < 0)
        return fail(Status::FileError, errno ? errno : ENOENT);
    errno = 0;
    if (!impl_->file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const int error = errno ? errno : EBADF;
        ::close(descriptor);
        return fail(Status::FileError, error);
    }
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
    // Empty when not written here: then Qt's writer writes the file.
    std::span<const std::uint8_t> encoded;
    if (kind == ImageFileKind::Png) {
        const PngRows order = layout == ImagePixelLayout::PremultipliedBgra ? PngRows::PremultipliedBgra
                              : layout == ImagePixelLayout::Bgrx            ? PngRows::Bgrx
                                                                            : PngRows::Rgba;
        encoded = encodePng(pixels, width, height, pitch, order, dotsPerMeter);
    }

    // The temporary file beside the target replaces it only on commit; a
    // save file dropped without commit removes its temporary file.
    QSaveFile file(QString::fromStdString(path));
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail(Status::FileError, errno ? errno : EACCES);

    if (kind == ImageFileKind::Png && !encoded.empty()) {
        if (file.write(reinterpret_cast<const char*>(encoded.data()), static_cast<qint64>(encoded.size())) !=
            static_cast<qint64>(encoded.size())) {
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
