#include "menu/SettingMenu.h"

namespace Menu {

SettingMenu::SettingMenu(Window::WindowService::MenuBarSlot* slot) : MenuBase(slot)
{
    build();
}

void SettingMenu::build() {}

} // namespace Menu
