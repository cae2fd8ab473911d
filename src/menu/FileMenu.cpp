#include "menu/FileMenu.h"

namespace Menu {

FileMenu::FileMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu)
{
    build();
}

void FileMenu::build() {}

} // namespace Menu
