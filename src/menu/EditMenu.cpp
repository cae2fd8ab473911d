#include "menu/EditMenu.h"

namespace Menu {

EditMenu::EditMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu) {}

void EditMenu::create() {}

} // namespace Menu
