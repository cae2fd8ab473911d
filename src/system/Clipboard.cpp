/*
 * Moves text and images between the program and the platform clipboard. Each operation opens a
 * scope object whose constructor throws when the clipboard is unavailable, then calls the platform
 * functions. Failed steps go through one helper that sets the last error and throws, and the
 * operation's own handler turns that into a false result. Writing shows the error to the user,
 * while reading text stays silent.
 */
#include "system/Clipboard.h"

#include "dialog/ErrorDialog.h"
#include "media/BitmapInfoHeader.h"
#include "media/ImageBuffer.h"
#include "platform/Clipboard.h"
#include "system/Exception.h"
#include "system/LastError.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace System {

namespace {

// The platform's error codes for a clipboard held elsewhere, one not open,
// and memory that cannot be had.
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kClipboardNotOpen = 1418;
constexpr std::uint32_t kNotEnoughMemory = 8;

// Sets the code first because the exception is built from the last error.
[[noreturn]] void fail(std::uint32_t code, const char* call, const char* place)
{
    setLastError(code);
    throw makeLastErrorException(call, place);
}

} // namespace

Clipboard::Clipboard()
{
    if (!Platform::Clipboard::isAvailable())
        fail(kAccessDenied, "OpenClipboard", "System::Clipboard::Clipboard");
}

// The platform clipboard needs no closing; the scope marks where it is held.
Clipboard::~Clipboard() = default;

bool Clipboard::getText(std::wstring& text)
{
    // Having no text is an ordinary outcome, so it returns before any exception can be built.
    if (!Platform::Clipboard::hasText())
        return false;
    try {
        Clipboard scope;
        std::wstring value;
        if (!Platform::Clipboard::getText(value))
            fail(kClipboardNotOpen, "GetClipboardData", "System::Clipboard::getText");
        text.assign(value.c_str()); // up to the first zero character
        return true;
    } catch (const std::exception&) {
        // Logged where it was built; the user is not bothered.
        return false;
    }
}

bool Clipboard::setText(const wchar_t* text)
{
    const char* place = "System::Clipboard::setText";
    try {
        Clipboard scope;
        if (!Platform::Clipboard::clear())
            fail(kClipboardNotOpen, "EmptyClipboard", place);
        // A null pointer is stored as empty text, since constructing a wstring from null is
        // undefined.
        if (!Platform::Clipboard::setText(text ? std::wstring(text) : std::wstring()))
            fail(kClipboardNotOpen, "SetClipboardData", place);
        return true;
    } catch (const std::bad_alloc&) {
        // This handler has to precede the std::exception one, which would also catch bad_alloc and
        // show it without the memory error code.
        setLastError(kNotEnoughMemory);
        Dialog::showException(makeLastErrorException("GlobalAlloc", place));
        return false;
    } catch (const std::exception& exception) {
        Dialog::showException(exception);
        return false;
    }
}

bool Clipboard::setImage(const Media::ImageBuffer& image)
{
    const char* place = "System::Clipboard::setImage";
    // Only these two convert to DIB rows; anything else would publish
    // pixels nobody wrote.
    if (image.format != 87 && image.format != 88) {
        (void)makeExceptionFormat(place, "image format not supported.", L"dxgi format = %d",
                                  static_cast<int>(image.format));
        // Returns before the clipboard is cleared, so an unsupported image leaves its contents
        // alone.
        return false;
    }
    try {
        Clipboard scope;
        if (!Platform::Clipboard::clear())
            fail(kClipboardNotOpen, "EmptyClipboard", place);

        Media::BitmapInfoHeader header;
        header.biBitCount = image.format == 87 ? 32 : 24;
        header.biCompression = Media::kBitmapRgb;
        // DIB rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, and (15
        // + 3) / 4 * 4 gives 16. The 64-bit arithmetic keeps wide images from wrapping before the
        // check below.
        const std::uint64_t stride = (std::uint64_t{header.biBitCount} / 8 * image.width + 3) / 4 * 4;
        const std::uint64_t sizeImage = stride * image.height;
        constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
        // The header stores the sides as signed 32-bit values and the image size as an unsigned
        // one, so larger values are refused before the casts could truncate them.
        if (image.width > kMaxSide || image.height > kMaxSide ||
            sizeImage > std::numeric_limits<std::uint32_t>::max() - sizeof header)
            fail(kNotEnoughMemory, "GlobalAlloc", place);
        header.biWidth = static_cast<std::int32_t>(image.width);
        header.biHeight = static_cast<std::int32_t>(image.height);
        header.biSizeImage = static_cast<std::uint32_t>(sizeImage);

        // Zeroed: the padding of 24-bit rows is never left undefined.
        std::vector<std::uint8_t> memory;
        try {
            memory.assign(sizeof header + sizeImage, 0);
        } catch (const std::bad_alloc&) {
            // Replaces bad_alloc with a last-error exception, which the outer handler then shows.
            fail(kNotEnoughMemory, "GlobalAlloc", place);
        }
        std::memcpy(memory.data(), &header, sizeof header);
        // The pixels follow the header directly, so the platform receives header and rows as one
        // block.
        image.convertTo(header, memory.data() + sizeof header);
        if (!Platform::Clipboard::setBitmap(memory.data(), memory.size()))
            fail(kClipboardNotOpen, "SetClipboardData", place);
        return true;
    } catch (const std::exception& exception) {
        Dialog::showException(exception);
        return false;
    }
}

} // namespace System
