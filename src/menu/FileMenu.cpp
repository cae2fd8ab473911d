#include "menu/FileMenu.h"

namespace Menu {

FileMenu::FileMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu) {}

void FileMenu::create() {}

} // namespace Menu
