#include "menu/EditMenu.h"

namespace Menu {

EditMenu::EditMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu)
{
    build();
}

void EditMenu::build() {}

} // namespace Menu
