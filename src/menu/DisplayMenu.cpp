#include "menu/DisplayMenu.h"

namespace Menu {

DisplayMenu::DisplayMenu(Window::WindowService::MenuBarSlot* slot) : MenuBase(slot)
{
    build();
}

void DisplayMenu::build() {}

} // namespace Menu
