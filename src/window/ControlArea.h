#pragma once

// The container of a pane's controls (or of a scrolling control's): it
// follows a source rectangle, shifted by its origin, and lists the controls
// placed on it. A pane embeds one with both the source and the clip on the
// pane's rectangle; a scrolling container moves its controls by changing the
// origin and calling updateLayout.
//
// Not a mouse target. Its controls get depth + 1 (a pane's area has depth
// 200). The list holds every control that belongs to the area, also those
// whose parent is another control of the area, in construction order, so a
// parent always comes before its children. It owns none of them; a control
// leaves the list when destroyed. Controls keep pointers to the area and its
// rectangle: the area is neither copied nor moved, and outlives its
// controls (declare it before them).
//
// An area inside a control (the control's parts) names that control as its
// owner: while the owner is hidden or disabled, so are its parts to the
// mouse.

#include "window/WindowMouse.h"

#include <cstdint>
#include <vector>

namespace Window {

class WindowControl;

class ControlArea {
public:
    using Rect = WindowMouse::Rect;
    // The depth of a pane's control area.
    static constexpr std::int32_t kPaneDepth = 200;

    // Follows source (not owned) and clips its controls to clip (not owned);
    // the area rectangle is computed at once, so controls made right after
    // the area are placed.
    ControlArea(const Rect* source, const Rect* clip, std::int32_t depth = kPaneDepth);
    // The area of owner's parts: it follows owner's rectangle, is clipped to
    // its visible part, and its controls lie one deeper than owner.
    explicit ControlArea(const WindowControl& owner);
    ControlArea(const ControlArea&) = delete;
    ControlArea& operator=(const ControlArea&) = delete;

    // Refreshes the area rectangle from the source and the origin, then each
    // control in list order recomputes its rectangles (updatePosition) and
    // hears of it (procMove). Parents come first, so a child is placed
    // within its parent's new rectangle. Owners call it from their own
    // procMove.
    void updateLayout();

    // Subtracted from the source rectangle.
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t depth = kPaneDepth;
    const Rect* clip = nullptr;   // controls directly on the area are clipped to it
    const Rect* source = nullptr; // the rectangle the area follows
    // The control whose parts the area holds; null for a pane's area.
    const WindowControl* owner = nullptr;
    Rect rect; // source minus origin, client pixels
    std::vector<WindowControl*> controls;

private:
    void updateRect();
};

} // namespace Window
