#pragma once

// The Display menu, on its slot of the menu bar; it also works on the edit
// service and the render service. So far its builder adds no entries: the
// entries and their commands follow with the main menus.

#include "menu/MenuBase.h"

namespace Edit {
class EditService;
}
namespace Render {
class RenderService;
}

namespace Menu {

class DisplayMenu final : public MenuBase {
public:
    // Takes the menu-bar slot and the services and builds the menu at once.
    DisplayMenu(Window::WindowService::MenuBarSlot* slot, Edit::EditService* edit, Render::RenderService* render);

    void build() override;

private:
    Edit::EditService* edit_;
    Render::RenderService* render_;
};

} // namespace Menu
