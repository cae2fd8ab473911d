#include "menu/DisplayMenu.h"

namespace Menu {

DisplayMenu::DisplayMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu)
{
    build();
}

void DisplayMenu::build() {}

} // namespace Menu
