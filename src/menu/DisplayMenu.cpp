#include "menu/DisplayMenu.h"

namespace Menu {

DisplayMenu::DisplayMenu(Window::WindowService::MenuBarSlot* slot, Edit::EditService* edit,
                         Render::RenderService* render)
    : MenuBase(slot), edit_(edit), render_(render)
{
    build();
}

void DisplayMenu::build() {}

} // namespace Menu
