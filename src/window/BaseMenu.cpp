/*
 * Builds menus on native handles and runs the function objects behind their items. Inserting an
 * item stores its command in the root's map and gives the native item the id it was stored under;
 * runCommand later finds the command by that id. A sub-menu shares its parent's root, so one map
 * serves the whole tree. An Item is just a menu handle and an id: its setters act on the native
 * menu or register with the window service or the shortcuts, and skip the registration when that
 * service doesn't exist.
 */
#include "window/BaseMenu.h"

#include "system/Exception.h"
#include "translate/TranslateService.h"
#include "window/Shortcut.h"
#include "window/WindowService.h"

namespace Window {

namespace {

using Platform::NativeMenu;

std::wstring menuText(const std::wstring& text)
{
    return Translate::TranslateService::getText(Translate::TranslateService::Table::Menu, text);
}

} // namespace

// ---------------------------------------------------------------- items

BaseMenu::Item& BaseMenu::Item::setEnableHandler(std::function<bool()> handler)
{
    // The handler map is keyed by the id alone, while every root counts from 40000. An item of a
    // second root with the same id would therefore not get its own handler; this holds for the
    // check and text handlers too.
    if (WindowService* window = WindowService::current())
        window->enableHandlers.try_emplace(id, std::move(handler));
    return *this;
}

BaseMenu::Item& BaseMenu::Item::setCheckHandler(std::function<bool()> handler)
{
    if (WindowService* window = WindowService::current())
        window->checkHandlers.try_emplace(id, std::move(handler));
    return *this;
}

BaseMenu::Item& BaseMenu::Item::setTextHandler(std::function<std::wstring()> handler)
{
    if (WindowService* window = WindowService::current())
        window->textHandlers.try_emplace(id, std::move(handler));
    return *this;
}

BaseMenu::Item& BaseMenu::Item::setRadio()
{
    NativeMenu::setRadio(menu, id);
    return *this;
}

BaseMenu::Item& BaseMenu::Item::setEnabled(bool enabled)
{
    NativeMenu::enable(menu, id, enabled);
    return *this;
}

BaseMenu::Item& BaseMenu::Item::setChecked(bool checked)
{
    NativeMenu::check(menu, id, checked);
    return *this;
}

BaseMenu::Item& BaseMenu::Item::setShortcut(const std::wstring& menuTitle, std::uint32_t defaultCode)
{
    if (Shortcut* shortcut = Shortcut::current())
        shortcut->registerCommand(getCommandName(menuTitle), defaultCode, nullptr, menu, id);
    return *this;
}

std::wstring BaseMenu::Item::getCommandName(const std::wstring& menuTitle) const
{
    std::wstring text;
    // Read back from the native menu, where insertItem has put the text already translated, so
    // only the title still goes through the table.
    NativeMenu::getText(menu, id, text);
    return menuText(menuTitle) + L":" + text;
}

// ---------------------------------------------------------------- menus

BaseMenu::BaseMenu(BaseMenu& parent, const std::wstring& text) : root_(parent.root_), handle_(NativeMenu::createPopup())
{
    constexpr const char* kPlace = "Window::BaseMenu::BaseMenu";
    if (handle_ == nullptr)
        throw System::makeLastErrorException("CreatePopupMenu", kPlace);
    if (!NativeMenu::appendPopup(parent.handle_, handle_, menuText(text))) {
        // Until the append succeeds no parent menu owns the popup, and a constructor that throws
        // runs no destructor, so the handle is released here.
        NativeMenu::destroy(handle_);
        throw System::makeLastErrorException("InsertMenu", kPlace);
    }
}

BaseMenu::Item BaseMenu::insertItem(const std::wstring& text, std::function<void()> command)
{
    // The id must exist before the native item can carry it. If the append then fails, the command
    // stays in the map and its id is used up.
    const std::uint32_t id = registerCommand(std::move(command));
    if (!NativeMenu::appendString(handle_, menuText(text), id))
        throw System::makeLastErrorException("InsertMenu", "Window::BaseMenu::insertItem");
    return Item{handle_, id};
}

std::uint32_t BaseMenu::registerCommand(std::function<void()> command)
{
    RootMenu::CommandMap& commands = root_->commands_;
    // The map's size serves as the counter: with two commands stored the next id is 40002. This
    // holds as long as no entry is erased; after an erase an id could repeat, and emplace would
    // keep the older command.
    const auto id = static_cast<std::uint32_t>(40000 + commands.size());
    commands.emplace(static_cast<int>(id), std::move(command));
    return id;
}

void BaseMenu::insertSeparator()
{
    if (!NativeMenu::appendSeparator(handle_))
        throw System::makeLastErrorException("InsertMenu", "Window::BaseMenu::insertSeparator");
}

void BaseMenu::setEnabledAt(int position, bool enabled)
{
    NativeMenu::enableAt(handle_, position, enabled);
}

int BaseMenu::findItemPosition(const Item& item) const
{
    // Ids are counted per root: another menu's item may carry an id this
    // menu uses too.
    if (item.menu != handle_)
        return -1;
    const int count = NativeMenu::count(handle_);
    for (int position = 0; position < count; ++position) {
        ItemInfo info;
        // Separators and sub-menu entries are passed over, so whatever id they report can't be
        // taken for the item's.
        if (NativeMenu::getItem(handle_, position, info) && !info.separator && info.subMenu == nullptr &&
            info.id == item.id)
            return position;
    }
    return -1;
}

int BaseMenu::findItemPosition(const BaseMenu& subMenu) const
{
    const int count = NativeMenu::count(handle_);
    for (int position = 0; position < count; ++position) {
        ItemInfo info;
        if (NativeMenu::getItem(handle_, position, info) && info.subMenu != nullptr && info.subMenu == subMenu.handle_)
            return position;
    }
    return -1;
}

void BaseMenu::setRadioCheckedAt(int position, bool checked)
{
    NativeMenu::checkRadioAt(handle_, position, checked);
}

std::vector<BaseMenu::ItemInfo> BaseMenu::getItems() const
{
    return NativeMenu::items(handle_);
}

bool RootMenu::runCommand(std::uint32_t id)
{
    const auto found = commands_.find(static_cast<int>(id));
    // An item may have been inserted with an empty function; calling that would throw, so it
    // counts as not found.
    if (found == commands_.end() || !found->second)
        return false;
    // The copy also keeps the function object alive should the command destroy this menu and its
    // map. The iterator isn't used after the call, since commands registered meanwhile can rehash
    // the map and invalidate it.
    const std::function<void()> command = found->second;
    command();
    return true;
}

} // namespace Window
