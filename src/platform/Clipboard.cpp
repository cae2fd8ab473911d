/*
 * Puts text and pictures on the desktop clipboard and reads text or raw bytes back, through Qt.
 * Each public call first fetches the clipboard from one helper, which gives null when it can't be
 * used here; the call then reports false or an empty result instead of failing harder. A picture
 * arrives as a device-independent bitmap in memory, is checked and turned into a QImage, and is
 * then offered both as that image and as a BMP file.
 */
#include "platform/Clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>

#include <cstring>

namespace Platform {

namespace {

QClipboard* clipboard()
{
    // The cast gives null without an application object and also for a plain QCoreApplication,
    // which has no clipboard. Other threads are turned away because Qt's GUI classes belong to the
    // application's thread.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application || QThread::currentThread() != application->thread())
        return nullptr;
    return QGuiApplication::clipboard();
}

template <typename T>
T readLittleEndian(const std::uint8_t* at)
{
    // Copied rather than read through a cast pointer, since the address need not be aligned for T.
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void writeLittleEndian(QByteArray& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kFileHeaderBytes = 14;

// The picture the DIB holds, top row first, for programs that take images.
QImage imageOfDib(const std::uint8_t* dib, std::size_t size)
{
    // Only the plain 40-byte header passes, so the fields sit at the fixed offsets read below.
    if (!dib || size < kInfoHeaderBytes || readLittleEndian<std::uint32_t>(dib) != kInfoHeaderBytes)
        return {};
    const auto width = readLittleEndian<std::int32_t>(dib + 4);
    const auto height = readLittleEndian<std::int32_t>(dib + 8);
    const auto bitCount = readLittleEndian<std::uint16_t>(dib + 14);
    const auto compression = readLittleEndian<std::uint32_t>(dib + 16);
    // A negative height, which marks rows stored top first, is refused too: the copy below relies
    // on bottom-first rows.
    if (width <= 0 || height <= 0 || compression != 0 || (bitCount != 24 && bitCount != 32))
        return {};
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes, stored as 12.
    // The 64-bit arithmetic keeps large dimensions from overflowing here and in the product below.
    const std::uint64_t stride = (std::uint64_t{bitCount} / 8 * static_cast<std::uint64_t>(width) + 3) & ~3ull;
    // The subtraction can't wrap, as size was checked against the header above. Surplus bytes
    // after the rows are accepted.
    if (stride * static_cast<std::uint64_t>(height) > size - kInfoHeaderBytes || stride > 0x7FFFFFFF)
        return {};
    // 32-bit rows keep their alpha; 24-bit ones are opaque.
    QImage image(width, height, bitCount == 32 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    if (image.isNull())
        return {};
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (bitCount / 8);
    const std::uint8_t* rows = dib + kInfoHeaderBytes;
    // Flips the picture: with height 3, image row 0 comes from stored row 2. Only the pixel bytes
    // are copied, without padding, and scanLine finds each target row by the image's own stride.
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(row), rows + (static_cast<std::uint64_t>(height) - 1 - row) * stride, rowBytes);
    return image;
}

} // namespace

bool Clipboard::isAvailable()
{
    return clipboard() != nullptr;
}

bool Clipboard::hasText()
{
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    return data && data->hasText();
}

bool Clipboard::getText(std::wstring& text)
{
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    // On failure the caller's text stays as it was.
    if (!data || !data->hasText())
        return false;
    text = data->text().toStdWString();
    return true;
}

bool Clipboard::clear()
{
    QClipboard* board = clipboard();
    if (!board)
        return false;
    board->clear();
    return true;
}

bool Clipboard::setText(const std::wstring& text)
{
    QClipboard* board = clipboard();
    if (!board)
        return false;
    board->setText(QString::fromStdWString(text));
    return true;
}

bool Clipboard::setBitmap(const std::uint8_t* dib, std::size_t size)
{
    QClipboard* board = clipboard();
    if (!board)
        return false;
    // Converted before the clipboard is touched, so a refused bitmap leaves the present contents
    // in place.
    QImage image = imageOfDib(dib, size);
    if (image.isNull())
        return false;
    // A BMP file: "BM", file size, two reserved words, offset of the rows.
    QByteArray bmp;
    bmp.reserve(static_cast<qsizetype>(kFileHeaderBytes + size));
    bmp.append("BM", 2);
    writeLittleEndian<std::uint32_t>(bmp, static_cast<std::uint32_t>(kFileHeaderBytes + size));
    writeLittleEndian<std::uint16_t>(bmp, 0);
    writeLittleEndian<std::uint16_t>(bmp, 0);
    // The rows start at 14 + 40 = 54, right behind both headers.
    writeLittleEndian<std::uint32_t>(bmp, static_cast<std::uint32_t>(kFileHeaderBytes + kInfoHeaderBytes));
    bmp.append(reinterpret_cast<const char*>(dib), static_cast<qsizetype>(size));

    auto* data = new QMimeData;
    data->setImageData(image);
    data->setData(QStringLiteral("image/bmp"), bmp);
    board->setMimeData(data); // the clipboard owns it from here
    return true;
}

bool Clipboard::hasImage()
{
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    return data && data->hasImage();
}

std::vector<std::uint8_t> Clipboard::getData(const std::string& mimeType)
{
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    if (!data)
        return {};
    // A type the clipboard doesn't hold gives an empty array, so the caller can't tell it from
    // empty data.
    const QByteArray bytes = data->data(QString::fromStdString(mimeType));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace Platform
