#pragma once

// An invisible layout cell: it takes the part (left, top)–(right, bottom),
// in fractions, of the rectangle its relative rectangle gives it, and other
// controls use it as their parent, so they follow it on every layout. It
// draws nothing and is no mouse target: presses reach what lies beneath.

#include "window/WindowControl.h"

namespace Control {

class LayoutControl : public Window::WindowControl {
public:
    // On a control area or inside a parent control, at the relative
    // rectangle (Window::WindowControl); the whole of it (0, 0, 1, 1).
    LayoutControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    LayoutControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height);

    void procPaint() override;
    // The outer rectangle as for any control, then the fractions of its
    // width W and height H, each cut toward zero: (x + W × left,
    // y + H × top)–(x + W × right, y + H × bottom), clipped as usual.
    void updatePosition() override;

    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;
};

} // namespace Control
