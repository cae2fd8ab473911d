#pragma once

// The window of the process's single tool tip: a frameless top-level label of
// plain text, shown without ever taking the focus or the activation. Lines
// break only at the text's own line breaks. Points and rectangles are screen
// pixels (device pixels of the desktop); the window converts them to the
// window system's logical pixels itself.
//
// The tool tip framework reaches the window only through this interface, so
// tests put a recording double in its place. Main thread only.

#include "platform/WidgetHandle.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

class ToolTipWindow {
public:
    struct Rect {
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
    };

    virtual ~ToolTipWindow() = default;

    // Replaces the text (the window takes the size the text needs).
    virtual void setText(const std::wstring& text) = 0;
    // Puts the window's top-left corner at the screen point.
    virtual void moveTo(std::int32_t x, std::int32_t y) = 0;
    // Shows or hides the window; showing never activates it.
    virtual void setShown(bool shown) = 0;
    // The window's rectangle on the screen.
    virtual Rect windowRect() const = 0;
    // The rectangle of all screens together.
    virtual Rect virtualScreen() const = 0;

    // The window of the running application, or null when no application
    // object exists (a headless tool or test: the tip is then only kept as a
    // record). Throws std::runtime_error when the window cannot be made.
    static std::unique_ptr<ToolTipWindow> create();
    // The rectangle of a widget on the screen, its frame included; false
    // for a null handle.
    static bool widgetRect(WidgetHandle widget, Rect& rect);
};

} // namespace Platform
