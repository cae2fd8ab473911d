#pragma once

// The main window's menu bar, a base of the window service and the root menu
// of the bar: the five top-level menus "ファイル", "編集", "表示", "設定",
// "その他" at positions 0-4 (titles through the Menu table while translation
// is on), the command map that WM_COMMAND runs, and what the bar needs
// beyond a plain menu: handlers that enable, check or relabel items each time
// any menu opens (WM_INITMENUPOPUP), and item lists (the recent projects)
// refilled on opening.
//
// The menu builders fill the five menus; a language switch empties them
// (WindowMenu::DeleteMenuItem), empties the handlers and lists
// (clearMenuHandlers), builds them again, sets the titles again
// (updateTitles) and redraws the bar. During an export the five are greyed by
// position.
//
// Main thread only.

#include "window/BaseMenu.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform {
class MainWindow;
}

namespace Window {

class WindowMenuManager;

namespace WindowMenu {

// A run of items that owns every item of its menu: count consecutive
// commands, refilled from the provider whenever a menu opens.
class ItemList {
public:
    using Provider = std::function<std::vector<std::wstring>()>;

    // Registers count commands in the root of menu (which must be the bar's),
    // command i calling selected with i, and appends a list over menu's
    // items to the bar. The reference stays valid while the list exists.
    static ItemList& setItems(BaseMenu& menu, int count, std::function<void(int)> selected, Provider provider);

    // Fills the list once without numbers, marks it fixed (never refilled)
    // and registers every entry as a shortcut command named menuTitle ":"
    // entry, without a default key.
    void create(const std::wstring& menuTitle);
    // Empties the list's menu and appends the provider's entries, numbered
    // "&1 …", "&2 …" when asked. A fixed list is left alone. At most count
    // entries are appended: more would take the ids of other commands (the
    // first time this happens it is logged at WARN).
    void updateItemList(bool numbered);

    MenuHandle menu = nullptr;
    std::uint32_t firstId = 0;
    int count = 0;
    Provider provider;
    bool fixed = false;

private:
    bool warned_ = false;
};

// Deletes every item of the five top-level menus. Throws "DeleteMenu" in
// "Window::WindowMenu::DeleteMenuItem".
void DeleteMenuItem(WindowMenuManager& manager);

} // namespace WindowMenu

class WindowMenuManager : public RootMenu {
public:
    enum MenuIndex : std::size_t { FileMenu = 0, EditMenu, DisplayMenu, SettingMenu, EtcMenu, MenuCount };

    // A top-level menu: its menu and, for setting the title again, the
    // built-in title and the position on the bar.
    class TopMenu : public BaseMenu {
    public:
        TopMenu(RootMenu* root, MenuHandle handle, const wchar_t* title, int position)
            : BaseMenu(root, handle), title(title), position(position)
        {
        }
        const wchar_t* title;
        int position;
    };

    // Creates the bar and the five empty menus. Throws "CreateMenu" in
    // "Window::WindowMenuManager::WindowMenuManager".
    WindowMenuManager();
    ~WindowMenuManager();
    WindowMenuManager(const WindowMenuManager&) = delete;
    WindowMenuManager& operator=(const WindowMenuManager&) = delete;

    // Shows the bar on the window, whose messages then carry the bar's
    // commands and openings. Throws "SetMenu" in
    // "Window::WindowMenuManager::setWindowMenu".
    void setWindowMenu(Platform::MainWindow& window);

    TopMenu& getTopMenu(MenuIndex index) { return topMenus_[index]; }
    // The titles as the bar shows them now.
    std::vector<ItemInfo> getTopMenuItems() const { return getItems(); }

    // WM_INITMENUPOPUP, whichever menu opens: every enable, check and text
    // handler, then every item list (numbered).
    void initMenuPopup();
    // Sets each top-level title again (Item::updateText), translated.
    void updateTitles();
    // Empties the three handler maps and the item lists (whose menus a
    // language switch deletes).
    void clearMenuHandlers();
    // Greys (false) or enables the five top-level menus by position.
    void setTopMenusEnabled(bool enabled);
    // Redraws the bar (DrawMenuBar).
    void drawMenuBar();

    std::unordered_map<std::uint32_t, std::function<bool()>> enableHandlers;
    std::unordered_map<std::uint32_t, std::function<bool()>> checkHandlers;
    std::unordered_map<std::uint32_t, std::function<std::wstring()>> textHandlers;
    // A deque: a list's reference stays valid as others are appended.
    std::deque<WindowMenu::ItemList> itemLists;

private:
    static MenuHandle createBar();
    std::array<TopMenu, MenuCount> makeTopMenus();

    std::array<TopMenu, MenuCount> topMenus_;
    Platform::MainWindow* window_ = nullptr;
};

} // namespace Window
