#include "menu/EtcMenu.h"

namespace Menu {

EtcMenu::EtcMenu(Window::WindowService::MenuBarSlot* slot) : MenuBase(slot)
{
    build();
}

void EtcMenu::build() {}

} // namespace Menu
