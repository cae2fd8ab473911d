#include "control/RectControl.h"

#include "control/ControlPaint.h"

namespace Control {

RectControl::RectControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height)
    : WindowControlRenderTarget(area, x, y, width, height)
{
    // Not a mouse target: presses fall through to what lies beneath.
    leaveTargetList();
}

RectControl::RectControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height)
    : WindowControlRenderTarget(parent, x, y, width, height)
{
    // Not a mouse target: presses fall through to what lies beneath.
    leaveTargetList();
}

void RectControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    if (fillBrush != nullptr)
        fillRect(0, 0, unclippedRect.width, unclippedRect.height, fillBrush);
    if (painter)
        painter(*this);
}

} // namespace Control
