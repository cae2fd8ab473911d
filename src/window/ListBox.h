#pragma once

// The drop-down list that select buttons, wheel text buttons and similar
// controls open below themselves: one popup list for the whole process,
// made on first use. The caller fills it between initialize and show, each
// entry with its own callback; picking an entry runs that entry's callback.
//
// Use: initialize (hides and empties the list), addString for each entry,
// setSelectionIndex to the entry matching the control's value, then show
// under the control. The list closes on Escape, when it loses the focus (a
// click outside it), on a pick without Ctrl, on a left press in the main
// window (whose procedure asks isShown) and at the next initialize. Closing
// empties it and drops every callback, so callbacks may capture the control
// that filled the list. A callback runs on a copy, so it may open another
// list (initialize) while it runs.
//
// Main thread only.

#include "platform/PopupList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Window {

class ListBox {
public:
    ListBox() = delete;

    // Border pixels of the list's height: 2 above, 2 below.
    static constexpr std::int32_t kBorderHeight = 4;
    // The height the list shows all entries up to, when a quarter of the
    // main window is less.
    static constexpr std::int32_t kMinimumVisibleHeight = 256;

    // Makes the list on first use (its font is the style font "Control"),
    // then hides and empties it; the selection index becomes -1.
    static void initialize();
    // Appends an entry with its callback; returns the entry's index.
    static int addString(const std::wstring& text, std::function<void()> callback);
    // The entry selected when the list opens (-1: none).
    static void setSelectionIndex(int index);
    // Opens the list under the control's rectangle (main-window client
    // pixels) for owner; nothing when it is open already. Near the bottom of
    // the screen it opens above the control. Without a window service the
    // client point is the screen point.
    static void show(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const void* owner);
    // Closes and empties the list when it is open; the selection index
    // becomes 0.
    static void hide();
    // Runs the callback of the selected entry, when the list is open.
    static void select();
    // Selects the next (+1) or previous (-1) entry, clamped to the list, and
    // runs its callback (a wheel notch over the control that opened it).
    static void setSelection(int step);
    static bool isShown();
    // Whether the list is open for the control that gave owner.
    static bool isOpenFor(const void* owner);

    // The list's procedure for the platform list's messages; true takes the
    // message from the list's own handling.
    static bool windowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    // The screen rectangle the last show placed the list at.
    struct Placement {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    static const Placement& getPlacement();

    // Puts list in place of the platform's (tests give a recording double);
    // closes the list first. Null: the platform's again, made at the next
    // initialize.
    static void setList(std::unique_ptr<Platform::PopupList> list);
};

} // namespace Window
