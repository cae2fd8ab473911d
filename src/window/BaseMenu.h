#pragma once

// Menus whose commands are function objects instead of ids chosen by hand.
// One small family serves the main window's menu bar and every right-click
// menu: a menu handle, a root menu that owns the map from command id to
// command, string items, separators and sub-menus.
//
// A command's id is 40000 plus the number of commands its root holds
// already, so one root's ids run 40000, 40001, ... in order of insertion,
// across its sub-menus; ids are never reused, and two roots count
// independently. Item texts pass through the Menu table while translation is
// on.
//
// Tests read a menu through getItems (text, id, enabled, checked, radio,
// separator, sub-menu per item).
//
// Main thread only.

#include "platform/NativeMenu.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Window {

using MenuHandle = Platform::MenuHandle;

class RootMenu;

class BaseMenu {
public:
    using ItemInfo = Platform::NativeMenu::ItemInfo;

    // What inserting an item returns: the menu holding it and its command id.
    // The setters return the item so that calls chain.
    struct Item {
        MenuHandle menu = nullptr;
        std::uint32_t id = 0;

        // Register a handler with the window service, asked each time a menu
        // of the bar opens: whether the item is enabled, whether it carries
        // its check mark, and its label (its shortcut key stays after it).
        // An id that has a handler already keeps it.
        Item& setEnableHandler(std::function<bool()> handler);
        Item& setCheckHandler(std::function<bool()> handler);
        Item& setTextHandler(std::function<std::wstring()> handler);
        // The check mark is round; its state still comes from a check
        // handler or setChecked.
        Item& setRadio();
        // Greys or enables, checks or clears the item now (popup menus, which
        // are built for one showing).
        Item& setEnabled(bool enabled);
        Item& setChecked(bool checked);
        // Registers the item as a shortcut command named getCommandName,
        // with the default key code, run through the item's id.
        Item& setShortcut(const std::wstring& menuTitle, std::uint32_t defaultCode);
        // The menu title (translated while translation is on), ":" and the
        // item's current text: "編集:次のフレームに移動".
        std::wstring getCommandName(const std::wstring& menuTitle) const;
    };

    // A sub-menu appended to parent with text; it shares parent's root.
    // Throws "CreatePopupMenu" or "InsertMenu" in
    // "Window::BaseMenu::BaseMenu".
    BaseMenu(BaseMenu& parent, const std::wstring& text);
    // The handle stays with its parent menu.
    ~BaseMenu() = default;
    BaseMenu(const BaseMenu&) = delete;
    BaseMenu& operator=(const BaseMenu&) = delete;

    // Registers command in the root and appends a string item with its id.
    // Throws "InsertMenu" in "Window::BaseMenu::insertItem".
    Item insertItem(const std::wstring& text, std::function<void()> command);
    // Stores command in the root under the next id and returns the id.
    std::uint32_t registerCommand(std::function<void()> command);
    // Throws "InsertMenu" in "Window::BaseMenu::insertSeparator".
    void insertSeparator();
    // Greys or enables the item at position (a sub-menu's popup item).
    void setEnabledAt(int position, bool enabled);
    // The item's position in this menu, or -1 (another menu's item, an empty
    // menu).
    int findItemPosition(const Item& item) const;
    // The position of subMenu's popup item in this menu, or -1 (a submenu of
    // another menu, a deeper one).
    int findItemPosition(const BaseMenu& subMenu) const;
    // Makes the item at position (a submenu's popup item too) a radio item
    // and checks or clears it.
    void setRadioCheckedAt(int position, bool checked);

    // The items as the menu shows them.
    std::vector<ItemInfo> getItems() const;
    MenuHandle getHandle() const { return handle_; }
    RootMenu& getRoot() const { return *root_; }

protected:
    BaseMenu(RootMenu* root, MenuHandle handle) : root_(root), handle_(handle) {}

    RootMenu* root_;
    MenuHandle handle_;
};

// A menu whose root is itself, with the command map of every item below it.
class RootMenu : public BaseMenu {
public:
    using CommandMap = std::unordered_map<int, std::function<void()>>;

    const CommandMap& getCommands() const { return commands_; }
    // Runs the command under id; false when the map holds none (nothing
    // runs). The command runs on a copy, so it may register others.
    bool runCommand(std::uint32_t id);

protected:
    explicit RootMenu(MenuHandle handle) : BaseMenu(this, handle) {}
    virtual ~RootMenu() = default;

private:
    friend class BaseMenu;
    CommandMap commands_;
};

} // namespace Window
