#pragma once

// The clipboard: text and pictures to and from other programs, on the main
// thread only. A Clipboard object is the scope during which the program holds
// the clipboard: made, it opens it (or throws the "OpenClipboard" error);
// gone, it closes it. Each operation holds one scope for its whole run.
//
// Reading failures are logged only; writing failures show the exception box.
// Neither is rethrown: the operations answer true or false.
//
// A picture goes on the clipboard as a device-independent bitmap: the 40-byte
// bitmap info header (32 bits per pixel for format 87, 24 for 88, rows padded
// to 4 bytes and stored bottom-up) followed by its rows.

#include <string>

namespace Media {
class ImageBuffer;
}

namespace System {

class Clipboard {
public:
    Clipboard();
    ~Clipboard();
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // The clipboard's text up to its first zero character. False at once,
    // without opening the clipboard, when it holds no text.
    static bool getText(std::wstring& text);

    // Replaces the clipboard's contents with the text.
    static bool setText(const wchar_t* text);

    // Replaces the clipboard's contents with the picture, which must be of
    // format 87 (with alpha) or 88 (without). Other formats are refused
    // (logged, false) and the clipboard is left as it was.
    static bool setImage(const Media::ImageBuffer& image);
};

} // namespace System
