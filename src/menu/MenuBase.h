#pragma once

// Base of the five main menus. A menu fills the popup menu of its slot on the
// main window's menu bar; its builder (the first virtual operation) adds
// every entry. Every entry's text passes through the Menu table of the
// translation service, and every entry registers its command with the window
// service and, when it has one, its shortcut. A language switch empties the
// popup menus and runs the builders again.

#include "window/WindowService.h"

namespace Menu {

class MenuBase {
public:
    explicit MenuBase(Window::WindowService::MenuBarSlot* slot) : slot_(slot) {}
    virtual ~MenuBase() = default;
    MenuBase(const MenuBase&) = delete;
    MenuBase& operator=(const MenuBase&) = delete;

    // Fills the popup menu with all entries.
    virtual void build() = 0;

    Window::WindowService::MenuBarSlot* getSlot() const { return slot_; }

protected:
    Window::WindowService::MenuBarSlot* slot_;
};

} // namespace Menu
