#pragma once

// The single tracking tool tip that every pane and control shares: one text
// at one desktop point. A time-out of -1 keeps the tip until the next mouse
// move; other time-outs are milliseconds.
//
// So far the tip is a record of what is shown (text, point, time-out), which
// the window framework draws once it has a tip window. Main thread only.

#include <cstdint>
#include <string>

namespace Window {

class ToolTips {
public:
    struct Tip {
        std::wstring text;
        std::int32_t x = 0; // desktop pixels
        std::int32_t y = 0;
        std::int32_t timeout = 0;
        bool visible = false;
    };

    // The toolkit gives no height of the mouse pointer; this is the usual one.
    static constexpr std::int32_t kDefaultCursorHeight = 32;

    ToolTips() = delete;

    // Shows text at the desktop point (x, y).
    static void show(std::int32_t x, std::int32_t y, const std::wstring& text, std::int32_t timeout);
    // Shows text just below the mouse pointer: its position moved down by the
    // pointer's height. Without a desktop the position is (0, 0).
    static void showAtCursor(const std::wstring& text, std::int32_t timeout);
    static void hide();
    // The mouse moved: a tip shown with time-out -1 goes.
    static void hideOnMouseMove();

    static const Tip& current();
};

} // namespace Window
