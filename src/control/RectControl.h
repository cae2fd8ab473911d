#pragma once

// A filled rectangle with an optional owner-drawn content (colour swatches,
// separators): the fill brush when one is set, then the painter. It is no
// mouse target: presses reach what lies beneath.

#include "window/WindowControlRenderTarget.h"

#include <functional>

namespace Control {

class RectControl : public Window::WindowControlRenderTarget {
public:
    using Painter = std::function<void(RectControl&)>;

    // On a control area or inside a parent control, at the relative
    // rectangle (Window::WindowControl); no brush, no painter.
    RectControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    RectControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

    // One drawing pass clipped to the visible rectangle: the fill, then the
    // painter, which draws from the control's top-left.
    void procPaint() override;

    Platform::Brush* fillBrush = nullptr; // not owned; null: no fill
    Painter painter;
};

} // namespace Control
