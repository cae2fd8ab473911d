#pragma once

// The desktop clipboard. Text goes on it as text; a picture goes on it twice:
// as an image, which other programs receive in their own formats (PNG among
// them), and as the exact bytes of a BMP file (a 14-byte file header before
// the device-independent bitmap) under "image/bmp".
//
// Main thread only, while the application object exists; otherwise every
// call fails (returns false or nothing) and leaves the clipboard alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

class Clipboard {
public:
    Clipboard() = delete;

    // Whether the clipboard can be used from this thread now.
    static bool isAvailable();

    // Whether the clipboard holds text.
    static bool hasText();
    // The clipboard's text; false when it holds none or cannot be read.
    static bool getText(std::wstring& text);

    // Removes everything from the clipboard.
    static bool clear();
    // Puts the text on the clipboard in place of what was there.
    static bool setText(const std::wstring& text);
    // Puts a picture on the clipboard in place of what was there. dib is a
    // 40-byte bitmap info header followed by its rows: 24-bit or 32-bit
    // uncompressed, bottom-up, each row padded to 4 bytes; false for anything
    // else or bytes shorter than the header says.
    static bool setBitmap(const std::uint8_t* dib, std::size_t size);

    // Whether the clipboard holds a picture.
    static bool hasImage();
    // The bytes the clipboard holds under the MIME type; empty when none.
    static std::vector<std::uint8_t> getData(const std::string& mimeType);
};

} // namespace Platform
