#pragma once

// A control: a rectangle inside a pane that receives the mouse and paints
// itself. Its rectangle is in client pixels of the main window; mouse
// positions reach it in its own pixels (window position minus the control's
// top-left). It is a mouse target at depth 201 (one more than a pane's
// control area) hit through its clipped rectangle.
//
// So far a control is placed by its owner with setRect and has no control
// area or parent: the clipped rectangle equals the unclipped one.
//
// Drags, the double-click flag of the press being handled and the window's
// last mouse position are the mouse-target service's (mouseService):
// a control starts a drag with beginDrag in procMouseDown.

#include "window/WindowMouse.h"

#include <cstdint>

namespace Window {

class WindowControl : public WindowMouse {
public:
    using Rect = WindowMouse::Rect;
    // A control inside a pane's control area (depth 200).
    static constexpr std::int32_t kDepth = 201;

    // A control at (x, y) of width × height client pixels.
    WindowControl(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

    // Draws the control.
    virtual void procPaint() = 0;
    // The rectangle changed.
    virtual void procMove();
    // Recomputes the rectangle from its layout; so far the rectangle is the
    // one last set.
    virtual void updatePosition();

    // Stores the rectangle from its edges (right and bottom at least left and
    // top).
    void setRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    // When the control is the hover target: hover and leave reports again
    // (controls call it after they reacted to procMouseHover, to get the
    // next one).
    void trackMouseLeave();

    // Whether the press being handled is a double click (false without a
    // mouse-target service).
    bool isDoubleClick() const;
    // The window's last mouse position, in this control's pixels.
    void getLastMousePoint(std::int32_t& x, std::int32_t& y) const;

    Rect clippedRect;   // the visible part: what the mouse hits
    Rect unclippedRect; // where the control lies
};

} // namespace Window
