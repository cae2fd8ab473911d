#include "menu/FileMenu.h"

namespace Menu {

FileMenu::FileMenu(Window::WindowService::MenuBarSlot* slot) : MenuBase(slot)
{
    build();
}

void FileMenu::build() {}

} // namespace Menu
