#pragma once

// Native menus: the window's menu bar and the popup menus, spoken to through
// handles as menu handles are elsewhere. A menu is a list of items by
// position; a string item carries a command id, a popup item opens a
// sub-menu, a separator carries nothing. Texts are shown as they are given:
// "&" marks the mnemonic letter, and the part after a tab is shown
// right-aligned (the shortcut key). No native shortcut is ever set: keys
// reach the program only as key messages.
//
// A sub-menu appended to a menu belongs to it: destroying a menu, or
// deleting a popup item, destroys the sub-menu too. A handle that no longer
// names a menu is refused by every call (false, 0 or empty).
//
// Whenever a menu opens (any menu of the bar, sub-menus included, and every
// tracked popup), the open listener runs with the opening menu's handle;
// when an item of a menu attached to a window's bar is chosen, the bar's
// command listener runs with the item's id. What they throw is kept by the
// main dispatcher (MainDispatcher::guarded) and leaves its loops.
//
// Tests replace the modal loop of track by a chooser and read menus through
// items().
//
// Main thread only, and only while the application object exists.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

struct MenuObject; // opaque: never defined outside the platform layer
using MenuHandle = MenuObject*;

class NativeMenu {
public:
    // One item as the menu shows it.
    struct ItemInfo {
        std::wstring text; // empty for a separator
        std::uint32_t id = 0;
        bool enabled = true;
        bool checked = false;
        bool radio = false; // shown with a round mark when checked
        bool separator = false;
        MenuHandle subMenu = nullptr;
    };

    // An empty popup menu (also a top-level menu or a sub-menu once appended).
    static MenuHandle createPopup();
    // An empty menu bar, shown once a window takes it (MainWindow::setMenuBar).
    static MenuHandle createBar();
    // Destroys the menu with its sub-menus. False for a handle naming no menu.
    static bool destroy(MenuHandle menu);
    static bool isMenu(MenuHandle menu);
    // Draws a bar (or a shown menu) again.
    static void redraw(MenuHandle menu);

    // The number of items, or -1 for a handle naming no menu.
    static int count(MenuHandle menu);
    static bool appendString(MenuHandle menu, const std::wstring& text, std::uint32_t id);
    static bool appendSeparator(MenuHandle menu);
    // Appends a popup item with text that opens subMenu; subMenu belongs to
    // menu from now on.
    static bool appendPopup(MenuHandle menu, MenuHandle subMenu, const std::wstring& text);
    // Deletes the item at position (a popup item's sub-menu is destroyed).
    static bool deleteAt(MenuHandle menu, int position);

    static bool getItem(MenuHandle menu, int position, ItemInfo& info);
    static std::vector<ItemInfo> items(MenuHandle menu);

    // By command id: the first item with the id in the menu or, depth first,
    // in its sub-menus. False when none has it.
    static bool getText(MenuHandle menu, std::uint32_t id, std::wstring& text);
    static bool setText(MenuHandle menu, std::uint32_t id, const std::wstring& text);
    static bool enable(MenuHandle menu, std::uint32_t id, bool enabled);
    static bool check(MenuHandle menu, std::uint32_t id, bool checked);
    // The item joins the menu's radio group: its check mark is round.
    static bool setRadio(MenuHandle menu, std::uint32_t id);
    // By position: the item itself (a popup item: its sub-menu's title).
    static bool setTextAt(MenuHandle menu, int position, const std::wstring& text);
    static bool enableAt(MenuHandle menu, int position, bool enabled);
    // The item at position (a popup item too) joins the menu's radio group
    // and is checked or cleared.
    static bool checkRadioAt(MenuHandle menu, int position, bool checked);

    // Shows the popup at the screen point (device pixels) and waits until it
    // closes: the chosen item's id, or 0 when it was dismissed. An exception
    // the dispatcher keeps meanwhile closes the menu and is rethrown here
    // (MainDispatcher::runModal). With a chooser installed, the open listener
    // runs and the chooser answers.
    static std::uint32_t track(MenuHandle menu, std::int32_t x, std::int32_t y);
    // The mouse cursor in screen device pixels.
    static void cursorPosition(std::int32_t& x, std::int32_t& y);

    using Chooser = std::function<std::uint32_t(MenuHandle menu)>;
    // Tests: answers track instead of the user (an id, or 0 for Escape).
    // Empty: the real modal loop.
    static void setChooser(Chooser chooser);

    using OpenListener = std::function<void(MenuHandle menu)>;
    static void setOpenListener(OpenListener listener);
    using CommandListener = std::function<void(std::uint32_t id)>;
    // Runs for every item chosen in a menu of this bar (not for tracked
    // popups, whose choice is track's answer).
    static void setCommandListener(MenuHandle bar, CommandListener listener);
    // Chooses the item of a bar's menu as a click would (tests): the bar's
    // command listener runs. False when no item of the bar has the id or it
    // is greyed (itself or its top-level menu).
    static bool activate(MenuHandle bar, std::uint32_t id);
};

} // namespace Platform
