/*
 * Enters each mouse target in the list of the current service and takes it out again, and supplies
 * the default answer to every message. The defaults ignore the message or report it as not taken,
 * so a derived target overrides just what it handles; the wheel query is the exception and answers
 * true.
 */
#include "window/WindowMouse.h"

#include "window/WindowMouseService.h"

namespace Window {

WindowMouse::WindowMouse() : WindowMouse(nullptr, 0) {}

// Keeps the pointer, not a copy: the rectangle must outlive the target, and later moves of it need
// no new registration.
WindowMouse::WindowMouse(const Rect* hitRect, std::int32_t depth)
    : mouseService(WindowMouseService::current()), hitRect(hitRect), depth(depth)
{
    // The derived part is not built yet, so a virtual call made during addMouse would reach the
    // versions in this class.
    if (mouseService)
        mouseService->addMouse(this);
}

WindowMouse::~WindowMouse()
{
    // Only the service it entered, and only while that one still exists.
    if (mouseService && mouseService == WindowMouseService::current())
        mouseService->removeMouse(this);
}

// mouseService keeps its value, so the destructor calls removeMouse again for a target already
// taken out.
void WindowMouse::leaveTargetList()
{
    if (mouseService != nullptr)
        mouseService->removeMouse(this);
}

// Looks at the target's own flag alone; a target lying inside others has to override this to
// include them, and likewise isEnabledAllTheWay.
bool WindowMouse::isVisibleAllTheWay() const
{
    return visible;
}

bool WindowMouse::isEnabledAllTheWay() const
{
    return enabled;
}

void WindowMouse::procMouseMove(std::int32_t, std::int32_t) {}
void WindowMouse::procMouseDrag(std::int32_t, std::int32_t) {}
void WindowMouse::procMouseCancel() {}
bool WindowMouse::procKeyDrag(std::int32_t)
{
    return false;
}
void WindowMouse::procKeyRelease() {}
void WindowMouse::procMouseDown(std::int32_t, std::int32_t) {}
void WindowMouse::procMouseUp(std::int32_t, std::int32_t) {}
void WindowMouse::procRButtonDown(std::int32_t, std::int32_t) {}
void WindowMouse::procRButtonUp(std::int32_t, std::int32_t) {}
void WindowMouse::procMouseEnter() {}
void WindowMouse::procMouseLeave() {}
void WindowMouse::procMouseRelease() {}
void WindowMouse::procMouseWheel(std::int32_t, std::int32_t, std::int32_t) {}
bool WindowMouse::isWheelEnabled()
{
    return true;
}
bool WindowMouse::procKeyDown(std::int32_t)
{
    return false;
}
bool WindowMouse::procChar(char16_t)
{
    return false;
}
// Characters outside the basic plane arrive as two procChar calls, one per surrogate. The results
// are dropped, so a refused character does not stop the rest.
void WindowMouse::procString(const std::u16string& text)
{
    for (char16_t character : text)
        procChar(character);
}
void WindowMouse::procKillFocus(WindowMouse*) {}
void WindowMouse::procPreedit(const std::u16string&, std::int32_t) {}
void WindowMouse::procContextMenu(std::int32_t, std::int32_t) {}
bool WindowMouse::procFocusIme(bool&)
{
    return false;
}
bool WindowMouse::procDragOver(std::int32_t, std::int32_t, DropRecord&)
{
    return false;
}
bool WindowMouse::procDrop(std::int32_t, std::int32_t, DropRecord&)
{
    return false;
}
void WindowMouse::procDragLeave() {}
void WindowMouse::procPickColor(const PickedColor*) {}
void WindowMouse::procMouseHover() {}

} // namespace Window
