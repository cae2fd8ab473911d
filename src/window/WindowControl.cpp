/*
 * Places controls and answers questions about their state and the mouse. A constructor enters the
 * control in its area's list and points it at its container's live rectangles; updatePosition then
 * turns the relative rectangle into edges, and setRect stores them both whole and clipped. Since a
 * child's origin and clip point into its parent, a parent has to be placed before its children and
 * has to outlive their use of those pointers.
 */
#include "window/WindowControl.h"

#include "window/ControlArea.h"
#include "window/WindowMouseService.h"

#include <algorithm>

namespace Window {

namespace {

// v limited to [low, high]; an empty range (high below low) gives low.
std::int32_t limit(std::int32_t v, std::int32_t low, std::int32_t high)
{
    return std::max(low, std::min(v, high));
}

// Whether the flag is set on control and on everything it lies inside: its
// parents, and the control owning the area of the outermost of them.
bool holdsAllTheWayOut(const WindowControl& control, bool WindowMouse::*flag)
{
    // Walks outward: a control's parent comes first, and only an outermost control leads on to its
    // area's owner, whose own parents follow. One flag that is not set ends the walk with false.
    for (const WindowControl* inside = &control; inside != nullptr;) {
        if (!(inside->*flag))
            return false;
        inside = inside->parent != nullptr        ? inside->parent
                 : inside->controlArea != nullptr ? inside->controlArea->owner
                                                  : nullptr;
    }
    return true;
}

} // namespace

WindowControl::WindowControl(ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    : WindowMouse(&clippedRect, area.depth + 1),
      controlArea(&area),
      relativeRect{x, y, width, height},
      clip(area.clip),
      origin(&area.rect)
{
    area.controls.push_back(this);
    // During construction this virtual call runs WindowControl's own version; an override in a
    // derived class takes effect only at a later call.
    updatePosition();
}

WindowControl::WindowControl(WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height)
    : WindowMouse(&clippedRect, parent.depth + 1),
      controlArea(parent.controlArea),
      parent(&parent),
      relativeRect{x, y, width, height},
      clip(&parent.clippedRect),
      origin(&parent.unclippedRect)
{
    if (controlArea != nullptr)
        controlArea->controls.push_back(this);
    updatePosition();
}

WindowControl::~WindowControl()
{
    if (controlArea != nullptr)
        std::erase(controlArea->controls, this);
}

bool WindowControl::isVisibleAllTheWay() const
{
    return holdsAllTheWayOut(*this, &WindowMouse::visible);
}

bool WindowControl::isEnabledAllTheWay() const
{
    return holdsAllTheWayOut(*this, &WindowMouse::enabled);
}

void WindowControl::procMove() {}

void WindowControl::updatePosition()
{
    const Rect o = origin != nullptr ? *origin : Rect{};
    const Rect& r = relativeRect;
    // With an origin at x 100 and 200 wide, an x of -30 gives left = 100 - 30 + 200 = 270. A width
    // of 0 then gives right = 300, and a width of -10 gives 290.
    const std::int32_t left = o.x + r.x + (r.x < 0 ? o.width : 0);
    const std::int32_t top = o.y + r.y + (r.y < 0 ? o.height : 0);
    const std::int32_t right = std::max(r.width < 1 ? o.x + o.width + r.width : left + r.width, left);
    const std::int32_t bottom = std::max(r.height < 1 ? o.y + o.height + r.height : top + r.height, top);
    setRect(left, top, right, bottom);
}

void WindowControl::setRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    unclippedRect = Rect{left, top, right - left, bottom - top};
    if (clip == nullptr) {
        clippedRect = unclippedRect;
        return;
    }
    // Each edge limited to the clip: a control outside it keeps its true
    // place in unclippedRect but gets an empty clipped rectangle, which the
    // mouse never hits.
    const std::int32_t clipRight = clip->x + clip->width;
    const std::int32_t clipBottom = clip->y + clip->height;
    // With a clip from 0 to 100, a control from 120 to 150 gets x = 100 and width = 100 - 100 = 0.
    clippedRect.x = limit(left, clip->x, clipRight);
    clippedRect.y = limit(top, clip->y, clipBottom);
    clippedRect.width = limit(right, clip->x, clipRight) - clippedRect.x;
    clippedRect.height = limit(bottom, clip->y, clipBottom) - clippedRect.y;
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
    // The two halves are signed 16-bit values; the casts keep a point left of or above the window
    // negative, so 0xFFFB reads as -5 and not as 65531.
    x = static_cast<std::int16_t>(lParam & 0xFFFF) - clippedRect.x;
    y = static_cast<std::int16_t>(lParam >> 16) - clippedRect.y;
}

} // namespace Window
