#include "control/LayoutControl.h"

namespace Control {

LayoutControl::LayoutControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height)
    : WindowControl(area, x, y, width, height)
{
    // Not a mouse target: presses fall through to what lies beneath.
    leaveTargetList();
}

LayoutControl::LayoutControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height)
    : WindowControl(parent, x, y, width, height)
{
    // Not a mouse target: presses fall through to what lies beneath.
    leaveTargetList();
}

void LayoutControl::procPaint() {}

void LayoutControl::updatePosition()
{
    // The outer rectangle, from the relative rectangle and the origin.
    WindowControl::updatePosition();
    const Rect outer = unclippedRect;
    const auto w = static_cast<float>(outer.width);
    const auto h = static_cast<float>(outer.height);
    setRect(outer.x + static_cast<std::int32_t>(w * left), outer.y + static_cast<std::int32_t>(h * top),
            outer.x + static_cast<std::int32_t>(w * right), outer.y + static_cast<std::int32_t>(h * bottom));
}

} // namespace Control
