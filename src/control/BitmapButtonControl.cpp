/*
 * Paints a button in layers, each optional: a background fill, the stretched bitmap and the frame
 * on top. Input handling and the choice of state colours come from ButtonControl.
 */
#include "control/BitmapButtonControl.h"

#include "control/ControlPaint.h"

namespace Control {

BitmapButtonControl::BitmapButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                                         std::int32_t height)
    : ButtonControl(area, x, y, width, height)
{
}

BitmapButtonControl::BitmapButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                                         std::int32_t width, std::int32_t height)
    : ButtonControl(parent, x, y, width, height)
{
}

void BitmapButtonControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    // A disabled button keeps the plain background brush unless it is framed, hovered or pressed;
    // only then does stateBodyBrush supply the disabled colour.
    if (backgroundBrush)
        fillRect(0, 0, w, h, framed || hover || pressed ? stateBodyBrush() : backgroundBrush);
    if (bitmap)
        drawBitmap(bitmap, 0, 0, w, h, 1.0f);
    if (framed)
        drawFrame();
}

} // namespace Control
