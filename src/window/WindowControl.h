#pragma once

// A control: a rectangle inside a pane that receives the mouse and paints
// itself. It lies on a control area (ControlArea) or inside another control
// of that area (its parent), and is placed relative to an origin rectangle
// and clipped by a clip rectangle:
// - on an area: the area rectangle and the area's clip rectangle;
// - inside a parent: the parent's unclipped and clipped rectangles,
// so a control scrolled out of its area is clipped to nothing, and so are
// its children.
//
// The relative rectangle (x, y, width, height) counts x < 0 from the right
// edge of the origin rectangle and y < 0 from its bottom; a width below 1
// reaches to |width| pixels short of the origin's right edge, a height below
// 1 likewise for the bottom edge (0: to the edge). A right or bottom edge
// that falls before the left or top gives width or height 0.
//
// Rectangles are in client pixels of the main window; mouse positions reach
// the control in its own pixels (window position minus the control's
// top-left). The control is a mouse target one deeper than its container
// (area or parent), hit through its clipped rectangle. It joins its area's
// control list when made and leaves it when destroyed; the area's
// updateLayout places it again after its container moved.
//
// Drags, the double-click flag of the press being handled and the window's
// last mouse position are the mouse-target service's (mouseService):
// a control starts a drag with beginDrag in procMouseDown.

#include "window/ControlArea.h"
#include "window/WindowMouse.h"

#include <cstdint>

namespace Window {

class WindowControl : public WindowMouse {
public:
    using Rect = WindowMouse::Rect;

    // A control on the area at the relative rectangle: depth area + 1,
    // clipped to the area's clip rectangle, placed in the area rectangle.
    WindowControl(ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // A control inside parent at the relative rectangle: depth parent + 1,
    // in the parent's area, clipped to the parent's clipped rectangle,
    // placed in its unclipped one.
    WindowControl(WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // Leaves the area's list (every entry of it).
    ~WindowControl() override;

    // Visible, inside a parent that is shown, on an area whose owning
    // control (if any) is shown: hiding a control hides its parts from the
    // mouse too.
    bool isVisibleAllTheWay() const override;
    // Enabled, and so are its parent and the control owning its area:
    // disabling a control disables its parts.
    bool isEnabledAllTheWay() const override;

    // Draws the control.
    virtual void procPaint() = 0;
    // The rectangle changed; the default does nothing.
    virtual void procMove();
    // Recomputes the rectangles from the relative rectangle and the origin
    // rectangle as they are now.
    virtual void updatePosition();

    // Stores the unclipped rectangle from its edges (right and bottom at
    // least left and top) and its copy clipped to the clip rectangle.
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

    ControlArea* controlArea = nullptr; // the area the control belongs to
    WindowControl* parent = nullptr;    // the control it lies inside; null: directly on the area
    Rect clippedRect;                   // the visible part: what the mouse hits
    Rect unclippedRect;                 // where the control lies
    // As given at construction; owners that lay out their children change
    // it and call updatePosition.
    Rect relativeRect;
    const Rect* clip = nullptr;   // not owned; null: not clipped
    const Rect* origin = nullptr; // not owned; what the relative rectangle is relative to
};

} // namespace Window
