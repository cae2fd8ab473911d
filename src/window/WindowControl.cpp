#include "window/WindowControl.h"

#include "window/WindowMouseService.h"

#include <algorithm>

namespace Window {

WindowControl::WindowControl(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    : WindowMouse(&clippedRect, kDepth)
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
    if (mouseService != nullptr && mouseService->hoverTarget == this && mouseService->window != nullptr)
        mouseService->window->trackMouseEvent(Platform::MainWindow::kTrackHover | Platform::MainWindow::kTrackLeave);
}

bool WindowControl::isDoubleClick() const
{
    return mouseService != nullptr && mouseService->doubleClick;
}

void WindowControl::getLastMousePoint(std::int32_t& x, std::int32_t& y) const
{
    x = 0;
    y = 0;
    if (mouseService == nullptr || mouseService->lastMoveLParam == -1)
        return;
    const auto lParam = static_cast<std::uint32_t>(mouseService->lastMoveLParam);
    x = static_cast<std::int16_t>(lParam & 0xFFFF) - clippedRect.x;
    y = static_cast<std::int16_t>(lParam >> 16) - clippedRect.y;
}

} // namespace Window
