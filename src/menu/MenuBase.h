#pragma once

// Base of the five main menus. A menu fills its top-level menu of the main
// window's menu bar in create, which runs at start-up and again after each
// language switch (which first empties the five menus, drops their shortcut
// commands and their state callbacks): a builder keeps no state of its own
// between runs, and its commands capture what they need when it runs.
//
// Every entry goes through addEntry, which keeps the order each entry is
// registered in: the entry with its command (a new id of the bar's root),
// then its enable, check and text callbacks, then its shortcut command. The
// command is named by the menu's title (never a submenu's), ":" and the
// entry's text as the menu shows it ("編集:次のフレームに移動"); among equal
// default keys the command registered first keeps the key, so the order of
// building decides. Entries of the Etc menu are no shortcut commands.

#include "window/WindowService.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Menu {

class MenuBase {
public:
    explicit MenuBase(Window::WindowMenuManager::TopMenu* menu) : menu_(menu) {}
    virtual ~MenuBase() = default;
    MenuBase(const MenuBase&) = delete;
    MenuBase& operator=(const MenuBase&) = delete;

    // Appends every entry of the menu to its (empty) top-level menu.
    virtual void create() = 0;

    Window::WindowMenuManager::TopMenu* getMenu() const { return menu_; }
    // The built-in title, as shortcut command names use it (translated
    // there while translation is on).
    const wchar_t* getTitle() const { return menu_->title; }
    // Whether this menu's entries are shortcut commands: all but the Etc
    // menu's.
    bool hasShortcuts() const { return menu_->position != Window::WindowMenuManager::EtcMenu; }

protected:
    // One fixed entry: its text (translated through the Menu table while
    // translation is on), its command, the state callbacks its table names
    // (empty: none) and its default key code (0: none, still a command).
    struct Entry {
        std::wstring text{};
        std::function<void()> command{};
        std::function<bool()> enable{};
        std::function<bool()> check{};
        std::function<std::wstring()> label{};
        std::uint32_t key = 0;
    };

    // Appends the entry to menu (the top-level menu or a submenu of it),
    // stores its enable, check and text callbacks in that order, then
    // registers it as a shortcut command with its default key (not in the
    // Etc menu). Throws the platform error of Window::BaseMenu::insertItem.
    Window::BaseMenu::Item addEntry(Window::BaseMenu& menu, Entry entry);

    Window::WindowMenuManager::TopMenu* menu_;
};

} // namespace Menu
