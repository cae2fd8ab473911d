#include "menu/SettingMenu.h"

namespace Menu {

SettingMenu::SettingMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu)
{
    build();
}

void SettingMenu::build() {}

} // namespace Menu
