#pragma once

// The Setting menu, on its top-level menu of the menu bar. So far its builder
// adds no items: the items and their commands follow with the main menus.

#include "menu/MenuBase.h"

namespace Menu {

class SettingMenu final : public MenuBase {
public:
    // Takes its top-level menu; the block runs create.
    explicit SettingMenu(Window::WindowMenuManager::TopMenu* menu);

    void create() override;
};

} // namespace Menu
