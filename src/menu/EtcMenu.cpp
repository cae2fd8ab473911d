#include "menu/EtcMenu.h"

namespace Menu {

EtcMenu::EtcMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu) {}

void EtcMenu::create() {}

} // namespace Menu
