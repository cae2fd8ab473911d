/*
 * Draws a check button as one of two bitmaps, chosen in the drawContent step that the base class's
 * procPaint runs after filling the background.
 */
#include "control/CheckBitmapButtonControl.h"

namespace Control {

CheckBitmapButtonControl::CheckBitmapButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y,
                                                   std::int32_t width, std::int32_t height)
    : CheckButtonControl(area, x, y, width, height)
{
    framed = false;
}

CheckBitmapButtonControl::CheckBitmapButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                                                   std::int32_t width, std::int32_t height)
    : CheckButtonControl(parent, x, y, width, height)
{
    framed = false;
}

void CheckBitmapButtonControl::drawContent()
{
    // A null bitmap draws nothing and leaves the background of procPaint to be seen.
    if (const Platform::Bitmap* bitmap = checked ? bitmapOn : bitmapOff)
        drawBitmap(bitmap, 0, 0, unclippedRect.width, unclippedRect.height, 1.0f);
}

} // namespace Control
