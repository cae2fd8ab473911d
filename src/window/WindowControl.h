#pragma once

// A control: a rectangle inside a pane that receives the mouse and paints
// itself. Its rectangle is in client pixels of the main window; mouse
// positions reach it in its own pixels (window position minus the control's
// top-left).
//
// So far a control is placed by its owner with setRect and has no control
// area or parent: the clipped rectangle equals the unclipped one. Hover and
// leave tracking is only remembered (trackingLeave) until the mouse-target
// service routes the window's messages.

#include "window/WindowMouse.h"

#include <cstdint>

namespace Window {

class WindowControl : public WindowMouse {
public:
    struct Rect {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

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
    // Asks for mouse-leave and mouse-hover reports for this control.
    void trackMouseLeave();

    Rect clippedRect;   // the visible part: what the mouse hits
    Rect unclippedRect; // where the control lies
    bool trackingLeave = false;
};

} // namespace Window
