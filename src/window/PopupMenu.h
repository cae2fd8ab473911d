#pragma once

// A right-click menu: a root menu of its own, made on the stack where it is
// needed, filled (items, separators, sub-menus) and shown once at the mouse
// cursor. The chosen command runs after the menu has closed.
//
// While the menu is tracked and while its command runs, the in-menu flag is
// set; a dialog opened then places itself at the popup point, where the menu
// was opened, instead of at the cursor.
//
// Main thread only.

#include "window/BaseMenu.h"

#include <cstdint>
#include <functional>

namespace Window {

class PopupMenu : public RootMenu {
public:
    using CommandMap = RootMenu::CommandMap;

    // An empty popup. Throws "CreatePopupMenu" in
    // "Window::PopupMenu::PopupMenu".
    PopupMenu();
    // Destroys the menu with its sub-menus (a failure is logged), then the
    // commands.
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Records the cursor as the popup point, tracks the menu with the flag
    // set, calls closing (when not empty), then runs the chosen id's command
    // with the flag set again. Dismissing the menu runs no command.
    void show(std::function<void()> closing);

    // The screen point (device pixels) where the last popup opened.
    static std::int32_t popupX() { return popupX_; }
    static std::int32_t popupY() { return popupY_; }
    static bool isInMenu() { return inMenu_; }

private:
    static inline std::int32_t popupX_ = 0;
    static inline std::int32_t popupY_ = 0;
    static inline bool inMenu_ = false;
};

} // namespace Window
