#pragma once

// The five main menus in one block, made in the order File, Edit, Display,
// Setting, Etc on their top-level menus of the window service's menu bar,
// then built (create) in that same order: among equal default keys the
// entry built first keeps the key. The menus hold nothing that needs
// releasing.
//
// One block exists at a time; while it does, current() reaches it. Main
// thread only.

#include "menu/MenuBase.h"

#include <array>
#include <functional>
#include <memory>

namespace Menu {

class MainMenuBlock {
public:
    using MenuIndex = Window::WindowMenuManager::MenuIndex;
    // Makes the menu for one top-level menu (tests: their own builders).
    using MenuFactory =
        std::function<std::unique_ptr<MenuBase>(MenuIndex index, Window::WindowMenuManager::TopMenu* menu)>;

    // Makes and builds the program's five menus on the bar of the window
    // service that exists now; the Display menu gets the edit and render
    // services that exist now. Throws without a window service, or when a
    // block exists already.
    MainMenuBlock();
    // The same with the menus make gives.
    explicit MainMenuBlock(const MenuFactory& make);
    ~MainMenuBlock();
    MainMenuBlock(const MainMenuBlock&) = delete;
    MainMenuBlock& operator=(const MainMenuBlock&) = delete;

    // The block that exists now, or null.
    static MainMenuBlock* current();

    // Runs the five builders again, in block order (after a language switch
    // has emptied the menus).
    void rebuild();

    MenuBase& getMenu(MenuIndex index) const { return *menus_[index]; }

private:
    // Refuses a second block, and a block without a window, before any menu
    // is made.
    class Check {
    public:
        Check();
        ~Check();
    };

    Check check_;
    std::array<std::unique_ptr<MenuBase>, Window::WindowMenuManager::MenuCount> menus_;
};

} // namespace Menu
