#include "menu/EtcMenu.h"

namespace Menu {

EtcMenu::EtcMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu)
{
    build();
}

void EtcMenu::build() {}

} // namespace Menu
