#pragma once

// Base of the five main menus. A menu fills its top-level menu of the main
// window's menu bar; its builder (the first virtual operation) adds every
// item (Window::BaseMenu::insertItem, whose text passes through the Menu
// table), registers enable, check and text handlers and, where an item has
// one, its shortcut (Window::BaseMenu::Item::setShortcut with the menu's
// title). A language switch empties the five menus and runs the builders
// again.

#include "window/WindowService.h"

namespace Menu {

class MenuBase {
public:
    explicit MenuBase(Window::WindowMenuManager::TopMenu* menu) : menu_(menu) {}
    virtual ~MenuBase() = default;
    MenuBase(const MenuBase&) = delete;
    MenuBase& operator=(const MenuBase&) = delete;

    // Fills the menu with all items.
    virtual void build() = 0;

    Window::WindowMenuManager::TopMenu* getMenu() const { return menu_; }
    // The built-in title, as shortcut command names use it.
    const wchar_t* getTitle() const { return menu_->title; }

protected:
    Window::WindowMenuManager::TopMenu* menu_;
};

} // namespace Menu
