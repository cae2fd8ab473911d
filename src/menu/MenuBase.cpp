#include "menu/MenuBase.h"

namespace Menu {

Window::BaseMenu::Item MenuBase::addEntry(Window::BaseMenu& menu, Entry entry)
{
    Window::BaseMenu::Item item = menu.insertItem(entry.text, std::move(entry.command));
    // The callbacks first: the shortcut's registration sets the text the
    // text callback later replaces up to the tab.
    if (entry.enable)
        item.setEnableHandler(std::move(entry.enable));
    if (entry.check)
        item.setCheckHandler(std::move(entry.check));
    if (entry.label)
        item.setTextHandler(std::move(entry.label));
    if (hasShortcuts())
        item.setShortcut(getTitle(), entry.key);
    return item;
}

} // namespace Menu
