#pragma once

// The single tracking tool tip that every pane and control shares: one text
// at one screen point, in one top-level tip window made on first use and
// never activated. Buttons show their help below the cursor, controls a
// value beside themselves, dialogs an input error below a field.
//
// The time-out says when the tip goes by itself: 0 never (until hide),
// positive after that many milliseconds (a System::Timer), negative at the
// next mouse move to another position. A second show while shown only moves
// the tip, replaces its text when it changed and replaces the time-out, so
// the tip does not flicker.
//
// The text shown is kept in a buffer of 1023 UTF-16 units: a longer text is
// cut, never inside a surrogate pair. Without an application object (a
// headless tool or test) there is no tip window and the tip is only the
// record that current() returns.
//
// At the first show the framework registers uninitialize with the event
// hub's exit callbacks. Main thread only.

#include "platform/ToolTipWindow.h"
#include "platform/WidgetHandle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Window {

class WindowControl;

class ToolTips {
public:
    struct Tip {
        std::wstring text;  // the buffer: what the tip window shows
        std::int32_t x = 0; // screen pixels, after the right-edge correction
        std::int32_t y = 0;
        std::int32_t timeout = 0; // the stored time-out
        bool visible = false;
        bool timerRunning = false;
    };

    // The toolkit gives no height of the mouse pointer; this is the usual one.
    static constexpr std::int32_t kDefaultCursorHeight = 32;
    // The text buffer's size in UTF-16 units, without the terminator.
    static constexpr std::size_t kBufferUnits = 1023;
    // The time-out of showBelowWindow.
    static constexpr std::int32_t kBelowWindowTimeout = 3000;

    ToolTips() = delete;

    // Shows text (translated through the table "Message" when translation is
    // on) at the screen point (x, y) with the time-out. A tip whose right
    // edge would leave the virtual screen is moved left to end at it; the
    // vertical place is not corrected.
    static void show(std::int32_t x, std::int32_t y, const std::wstring& text, std::int32_t timeout);
    // Shows text just below the mouse pointer: its position moved down by the
    // pointer's height. Without a desktop the position is (0, 0).
    static void showAtCursor(const std::wstring& text, std::int32_t timeout);
    // Shows text beside the control: 2 pixels right of its right edge, at its
    // top, with no time-out. Without a window service the control's client
    // point is taken as the screen point.
    static void showAtControl(const WindowControl& control, const std::wstring& text);
    // Shows text (translated) followed by " " and detail one pixel below the
    // widget, at its left edge, for 3000 ms: a dialog's input error. A null
    // widget shows nothing.
    static void showBelowWindow(Platform::WidgetHandle widget, const std::wstring& text, const std::wstring& detail);
    // Hides the tip when shown, and clears the time-out and the timer.
    static void hide();
    // The mouse moved to another position: a tip shown with a negative
    // time-out goes.
    static void hideOnMouseMove();
    // A mouse record at the screen or client point (x, y), as the mouse
    // dispatcher sees every one: hideOnMouseMove when the point differs from
    // the last record's (the first record counts as a move).
    static void mouseMoved(std::int32_t x, std::int32_t y);
    // The timer fired: hides a shown tip that has a time-out.
    static void onTimer();
    // Hides the tip and drops its window (the exit callback). A later show
    // makes a new one.
    static void uninitialize();

    // Puts window in place of the platform's (tests give a recording
    // double); hides and forgets the tip first. Null: the platform's again,
    // made at the next show.
    static void setWindow(std::unique_ptr<Platform::ToolTipWindow> window);

    static const Tip& current();
};

} // namespace Window
