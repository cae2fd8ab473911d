#pragma once

// The File menu, on its slot of the menu bar. So far its builder
// adds no entries: the entries and their commands follow with the main menus.

#include "menu/MenuBase.h"

namespace Menu {

class FileMenu final : public MenuBase {
public:
    // Takes the menu-bar slot and builds the menu at once.
    explicit FileMenu(Window::WindowService::MenuBarSlot* slot);

    void build() override;
};

} // namespace Menu
