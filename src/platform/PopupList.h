#pragma once

// The process's drop-down list window: a borderless popup list of text
// entries, above every other window, made on first use. It speaks in window
// messages, like a subclassed list box: every event the list's owner hooks
// is handed as a record to the procedure first, and only when the procedure
// does not take it does the list handle the event itself.
//
// Messages handed to the procedure (lParam points are screen pixels, x in
// the low and y in the high signed 16 bits):
//   kKillFocus  the popup closed by itself (a click outside, lost focus)
//   kKeyDown    wParam the virtual-key code (0x1B Escape, 0x0D Enter, ...)
//   kMouseMove  lParam the pointer's screen point
//   kLButtonDown wParam 0x08 when Ctrl is held, lParam the screen point
//   kMouseWheel wParam the delta (120 per notch) in the high 16 bits
// A click outside the popup closes it and reaches nothing beneath.
//
// Sizes and places are screen pixels; the list converts them to the window
// system's logical pixels. The drop-down framework reaches the list only
// through this interface, so tests put a recording double in its place.
// Main thread only.

#include "platform/MainWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

class PopupList {
public:
    // The messages the list's procedure gets, numbered and packed as the
    // main window's.
    static constexpr std::uint32_t kKillFocus = MainWindow::kKillFocus;
    static constexpr std::uint32_t kKeyDown = MainWindow::kKeyDown;
    static constexpr std::uint32_t kMouseMove = MainWindow::kMouseMove;
    static constexpr std::uint32_t kLButtonDown = MainWindow::kLButtonDown;
    static constexpr std::uint32_t kMouseWheel = MainWindow::kMouseWheel;
    static constexpr std::uintptr_t kFlagControl = MainWindow::kFlagControl;
    static constexpr std::uint32_t kKeyEscape = 0x1B;
    static constexpr std::uint32_t kKeyReturn = 0x0D;

    struct Rect {
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
    };

    // True: the message is taken and the list does nothing more with it.
    using Procedure = std::function<bool(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>;

    virtual ~PopupList() = default;

    virtual void setProcedure(Procedure procedure) = 0;
    // The entries' font: a family and a character height in pixels.
    virtual void setFont(const std::wstring& family, std::int32_t pixelHeight) = 0;
    // Appends an entry; returns its index.
    virtual int addItem(const std::wstring& text) = 0;
    virtual void clear() = 0;
    virtual int count() const = 0;
    // The height of one entry.
    virtual std::int32_t itemHeight() const = 0;
    // The selected entry, or -1.
    virtual int currentRow() const = 0;
    virtual void setCurrentRow(int row) = 0;
    // The entry shown at the top.
    virtual int topIndex() const = 0;
    virtual void setTopIndex(int row) = 0;
    // The entry under the screen point, or -1.
    virtual int itemAt(std::int32_t x, std::int32_t y) const = 0;
    // Puts the popup's outer rectangle (border included) on the screen
    // without showing it.
    virtual void place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
    // Shows the popup with the keyboard focus, or hides it.
    virtual void setShown(bool shown) = 0;
    virtual bool isShown() const = 0;
    // The rectangle of all screens together.
    virtual Rect virtualScreen() const = 0;

    // The list of the running application, or null when no application
    // object exists.
    static std::unique_ptr<PopupList> create();
};

} // namespace Platform
