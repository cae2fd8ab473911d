#include "window/WindowControl.h"

#include <algorithm>

namespace Window {

WindowControl::WindowControl(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    setRect(x, y, x + width, y + height);
}

void WindowControl::procMove() {}

void WindowControl::updatePosition() {}

void WindowControl::setRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    unclippedRect = Rect{left, top, right - left, bottom - top};
    clippedRect = unclippedRect;
}

void WindowControl::trackMouseLeave()
{
    trackingLeave = true;
}

void WindowControl::beginDragCapture(std::int32_t x, std::int32_t y)
{
    dragging = true;
    dragStartX = x;
    dragStartY = y;
    arrowKeys = 0;
    cursor = Cursor::SizeAll;
}

void WindowControl::endDragCapture()
{
    dragging = false;
    cursor = Cursor::Arrow;
}

} // namespace Window
