#include "window/WindowMouse.h"

#include "window/WindowMouseService.h"

namespace Window {

WindowMouse::WindowMouse() : WindowMouse(nullptr, 0) {}

WindowMouse::WindowMouse(const Rect* hitRect, std::int32_t depth) : hitRect(hitRect), depth(depth)
{
    if (WindowMouseService* service = WindowMouseService::current())
        service->addMouse(this);
}

WindowMouse::~WindowMouse()
{
    if (WindowMouseService* service = WindowMouseService::current())
        service->removeMouse(this);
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
void WindowMouse::procString(const std::u16string& text)
{
    for (char16_t character : text)
        procChar(character);
}
void WindowMouse::procKillFocus(WindowMouse*) {}
void WindowMouse::procContextMenu(std::int32_t, std::int32_t) {}
bool WindowMouse::procFocusIme(bool&)
{
    return false;
}
void WindowMouse::procMouseHover() {}

} // namespace Window
