#pragma once

// The Display menu, on its top-level menu of the menu bar. Unlike the other menus it
// also holds the edit service and the render service (with the player),
// which its state callbacks read; both are the services that exist when the
// menu is made. So far its builder adds no entries: the entries and their
// commands follow with the main menus.

#include "edit/EditInstance.h"
#include "menu/MenuBase.h"
#include "render/RenderInstance.h"

namespace Menu {

class DisplayMenu final : public MenuBase, public Edit::EditInstance, public Render::RenderInstance {
public:
    // Takes its top-level menu; the block runs create.
    explicit DisplayMenu(Window::WindowMenuManager::TopMenu* menu);

    void create() override;

    using Edit::EditInstance::getEditService;
    using Render::RenderInstance::getRenderService;
};

} // namespace Menu
