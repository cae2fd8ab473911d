#pragma once

// A control: a rectangle inside a pane that receives the mouse and paints
// itself. Its rectangle is in client pixels of the main window; mouse
// positions reach it in its own pixels (window position minus the control's
// top-left).
//
// So far a control is placed by its owner with setRect and has no control
// area or parent: the clipped rectangle equals the unclipped one. Hover and
// leave tracking is only remembered (trackingLeave) until the mouse-target
// service routes the window's messages. Likewise the drag capture, the
// double-click flag of the current press and the window's last mouse
// position are kept on the control itself: the window sets them (tests set
// them) until the window framework takes them over.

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

    // Starts the drag capture at the press point (x, y), in control pixels:
    // the control counts as dragging, the arrow-key state is cleared and the
    // four-way move cursor is asked for. Mouse moves then arrive as
    // procMouseDrag with the offset from the press point, arrow keys as
    // procKeyDrag and the release as procMouseRelease.
    void beginDragCapture(std::int32_t x, std::int32_t y);
    // Ends the capture (the button was released).
    void endDragCapture();

    // The cursor the control asks for while the mouse is over it.
    enum class Cursor : std::uint8_t { Arrow, SizeAll };

    Rect clippedRect;   // the visible part: what the mouse hits
    Rect unclippedRect; // where the control lies
    bool trackingLeave = false;
    // Drag capture state.
    bool dragging = false;
    std::int32_t dragStartX = 0;
    std::int32_t dragStartY = 0;
    std::uint8_t arrowKeys = 0;
    Cursor cursor = Cursor::Arrow;
    // Whether the press being handled is a double click: the same button at
    // the same position within the double-click time.
    bool doubleClick = false;
    // The window's last mouse position, in this control's pixels.
    std::int32_t lastMouseX = 0;
    std::int32_t lastMouseY = 0;
};

} // namespace Window
