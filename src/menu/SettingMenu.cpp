#include "menu/SettingMenu.h"

namespace Menu {

SettingMenu::SettingMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu) {}

void SettingMenu::create() {}

} // namespace Menu
