#include "menu/EditMenu.h"

namespace Menu {

EditMenu::EditMenu(Window::WindowService::MenuBarSlot* slot) : MenuBase(slot)
{
    build();
}

void EditMenu::build() {}

} // namespace Menu
