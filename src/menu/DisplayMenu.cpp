#include "menu/DisplayMenu.h"

namespace Menu {

DisplayMenu::DisplayMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu) {}

void DisplayMenu::create() {}

} // namespace Menu
