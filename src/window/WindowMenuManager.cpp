/*
 * Builds the main window's menu bar and keeps its items current. The constructor makes the bar
 * first, then appends five popups whose handles everything else here works through. When a menu
 * opens, initMenuPopup runs the registered handlers against the bar by command id, then has the
 * item lists rebuild their menus. A rebuild in another language has to empty the menus and clear
 * the handlers and lists before new items are added, because both refer to the old ones.
 */
#include "window/WindowMenuManager.h"

#include "platform/MainWindow.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "translate/TranslateService.h"
#include "window/Shortcut.h"

namespace Window {

namespace {

using Platform::NativeMenu;

// Untranslated titles, indexed by bar position and so by MenuIndex. TopMenu keeps these pointers,
// which lets updateTitles translate from the built-in text each time instead of from a title
// already translated.
constexpr const wchar_t* kTitles[WindowMenuManager::MenuCount] = {L"ファイル", L"編集", L"表示", L"設定", L"その他"};

// The numbered text of a list entry: "&%d %s" formatted into 520 bytes, that
// is at most 259 UTF-16 units; a longer text is cut, never between the two
// halves of a surrogate pair.
std::wstring numberedText(int number, const std::wstring& entry)
{
    // The prefix counts towards the limit: for number 1, "&1 " takes 3 units and leaves 256 for
    // the entry; for number 10 it leaves 255.
    constexpr std::size_t kMaxUnits = 259;
    const std::wstring full = L"&" + std::to_wstring(number) + L" " + entry;
    std::size_t units = 0;
    std::size_t length = 0;
    for (; length < full.size(); ++length) {
        // An element above 0xFFFF takes two UTF-16 units. With 258 units used it would reach 260,
        // so the loop stops before it and the text ends one unit short of the limit.
        const std::size_t width = static_cast<std::uint32_t>(full[length]) > 0xFFFF ? 2 : 1;
        if (units + width > kMaxUnits)
            break;
        units += width;
    }
    return full.substr(0, length);
}

std::wstring menuText(const wchar_t* text)
{
    return Translate::TranslateService::getText(Translate::TranslateService::Table::Menu, std::wstring(text));
}

void deleteAllItems(MenuHandle menu)
{
    // Deletes from the front and counts again each round, since the remaining items move up after
    // a deletion. A negative count also ends the loop and is told apart from an empty menu below.
    for (int count = NativeMenu::count(menu); count > 0; count = NativeMenu::count(menu)) {
        if (!NativeMenu::deleteAt(menu, 0))
            throw System::makeLastErrorException("DeleteMenu", "Window::WindowMenu::DeleteMenuItem");
    }
    if (NativeMenu::count(menu) < 0)
        throw System::makeLastErrorException("DeleteMenu", "Window::WindowMenu::DeleteMenuItem");
}

} // namespace

// ---------------------------------------------------------------- item lists

namespace WindowMenu {

ItemList& ItemList::setItems(BaseMenu& menu, int count, std::function<void(int)> selected, Provider provider)
{
    // The list is stored in the bar's manager, so a menu whose root is anything else is refused
    // before a command is registered.
    auto* manager = dynamic_cast<WindowMenuManager*>(&menu.getRoot());
    if (manager == nullptr)
        throw System::makeException("Window::WindowMenu::ItemList::setItems", "menu not on the menu bar", nullptr);
    ItemList list;
    list.menu = menu.getHandle();
    // A negative count becomes 0; updateItemList converts count to std::size_t, where a negative
    // value would turn into a huge limit.
    list.count = std::max(count, 0);
    list.provider = std::move(provider);
    // Only the first id is kept. updateItemList derives the others as firstId + index, so the ids
    // registered here must be consecutive.
    for (int index = 0; index < list.count; ++index) {
        const std::uint32_t id = menu.registerCommand([selected, index] { selected(index); });
        if (index == 0)
            list.firstId = id;
    }
    // With no commands there is no id to remember; with 12 commands on the bar firstId becomes
    // 40012. No item ever carries it, because a count of 0 lets no entry through.
    if (list.count == 0)
        list.firstId = static_cast<std::uint32_t>(40000 + manager->getCommands().size());
    manager->itemLists.push_back(std::move(list));
    return manager->itemLists.back();
}

void ItemList::create(const std::wstring& menuTitle)
{
    // The fill has to come before fixed is set, as updateItemList returns at once for a fixed
    // list.
    updateItemList(false);
    fixed = true;
    Shortcut* shortcut = Shortcut::current();
    if (shortcut == nullptr)
        return;
    const std::wstring title = menuText(menuTitle.c_str());
    // Reads the entries back from the menu, so each shortcut gets the id its item really has.
    // Without a Shortcut object the list is still filled and fixed.
    for (const BaseMenu::ItemInfo& item : NativeMenu::items(menu)) {
        if (!item.separator && item.subMenu == nullptr)
            shortcut->registerCommand(title + L":" + item.text, 0, nullptr, menu, item.id);
    }
}

void ItemList::updateItemList(bool numbered)
{
    if (fixed)
        return;
    deleteAllItems(menu);
    const std::vector<std::wstring> entries = provider();
    // The flag belongs to the list and is never reset, so a provider that stays too long does not
    // log again at every opening.
    if (entries.size() > static_cast<std::size_t>(count) && !warned_) {
        warned_ = true;
        System::Log::warn("Window::WindowMenu::ItemList::updateItemList",
                          "item list provider returned %zu entries for %d commands; the rest are left out",
                          entries.size(), count);
    }
    // With count 10 and 12 entries, ten items are appended, with ids firstId to firstId + 9.
    const std::size_t shown = std::min(entries.size(), static_cast<std::size_t>(count));
    for (std::size_t index = 0; index < shown; ++index) {
        const std::wstring text = numbered ? numberedText(static_cast<int>(index) + 1, entries[index]) : entries[index];
        if (!NativeMenu::appendString(menu, text, firstId + static_cast<std::uint32_t>(index)))
            throw System::makeLastErrorException("AppendMenu", "Window::WindowMenu::ItemList::updateItemList");
    }
}

void DeleteMenuItem(WindowMenuManager& manager)
{
    // Only the contents go: the five popups stay on the bar, so their handles can be filled again.
    for (std::size_t index = 0; index < WindowMenuManager::MenuCount; ++index)
        deleteAllItems(manager.getTopMenu(static_cast<WindowMenuManager::MenuIndex>(index)).getHandle());
}

} // namespace WindowMenu

// ---------------------------------------------------------------- the bar

MenuHandle WindowMenuManager::createBar()
{
    const MenuHandle bar = NativeMenu::createBar();
    if (bar == nullptr)
        throw System::makeLastErrorException("CreateMenu", "Window::WindowMenuManager::WindowMenuManager");
    return bar;
}

std::array<WindowMenuManager::TopMenu, WindowMenuManager::MenuCount> WindowMenuManager::makeTopMenus()
{
    auto make = [this](int position) {
        const MenuHandle menu = NativeMenu::createPopup();
        if (menu == nullptr || !NativeMenu::appendPopup(handle_, menu, menuText(kTitles[position])))
            throw System::makeLastErrorException("CreateMenu", "Window::WindowMenuManager::WindowMenuManager");
        return TopMenu(this, menu, kTitles[position], position);
    };
    // A braced list is evaluated left to right, so the popups are appended in the order of their
    // stored positions.
    return {make(0), make(1), make(2), make(3), make(4)};
}

// The base is initialised before topMenus_, and makeTopMenus needs that: it appends to handle_.
WindowMenuManager::WindowMenuManager() : RootMenu(createBar()), topMenus_(makeTopMenus()) {}

WindowMenuManager::~WindowMenuManager()
{
    // The window that showed the bar may have taken it along already.
    NativeMenu::destroy(handle_);
}

void WindowMenuManager::setWindowMenu(Platform::MainWindow& window)
{
    if (!window.setMenuBar(handle_))
        throw System::makeLastErrorException("SetMenu", "Window::WindowMenuManager::setWindowMenu");
    window_ = &window;
}

void WindowMenuManager::initMenuPopup()
{
    // Copies: a handler may register others while it runs.
    const auto enables = enableHandlers;
    for (const auto& [id, handler] : enables)
        NativeMenu::enable(handle_, id, handler());
    // Copied only now, so a check handler registered by an enable handler already runs in this
    // pass, while one added to the map being walked waits for the next opening.
    const auto checks = checkHandlers;
    for (const auto& [id, handler] : checks)
        NativeMenu::check(handle_, id, handler());
    const auto texts = textHandlers;
    for (const auto& [id, handler] : texts) {
        // A label "Undo Move" over the current text "Undo\tCtrl+Z" gives "Undo Move\tCtrl+Z". The
        // handler runs even when the bar has no item with its id.
        std::wstring label = handler();
        std::wstring current;
        if (!NativeMenu::getText(handle_, id, current))
            continue;
        // The shortcut key after the tab stays.
        if (const std::size_t tab = current.find(L'\t'); tab != std::wstring::npos)
            label += current.substr(tab);
        NativeMenu::setText(handle_, id, label);
    }
    // Walked in place, not copied, so a provider must not add or clear lists while it runs.
    for (WindowMenu::ItemList& list : itemLists)
        list.updateItemList(true);
}

void WindowMenuManager::updateTitles()
{
    for (const TopMenu& menu : topMenus_)
        NativeMenu::setTextAt(handle_, menu.position, menuText(menu.title));
}

void WindowMenuManager::clearMenuHandlers()
{
    // Must run before the next opening once the menus are deleted, or the lists would refill menus
    // that are gone. References returned by setItems end here.
    enableHandlers.clear();
    checkHandlers.clear();
    textHandlers.clear();
    itemLists.clear();
}

void WindowMenuManager::setTopMenusEnabled(bool enabled)
{
    for (const TopMenu& menu : topMenus_)
        NativeMenu::enableAt(handle_, menu.position, enabled);
}

void WindowMenuManager::drawMenuBar()
{
    NativeMenu::redraw(handle_);
}

} // namespace Window
