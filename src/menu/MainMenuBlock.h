#pragma once

// The five main menus in one block, made in the order File, Edit, Display,
// Setting, Etc, each built at once on its top-level menu of the window service's
// menu bar. The menus hold nothing that needs releasing.
//
// One block exists at a time; while it does, current() reaches it. Main
// thread only.

#include "menu/DisplayMenu.h"
#include "menu/EditMenu.h"
#include "menu/EtcMenu.h"
#include "menu/FileMenu.h"
#include "menu/SettingMenu.h"

namespace Menu {

class MainMenuBlock {
public:
    // Builds the menus on the bar of the window service that exists now;
    // the Display menu gets the edit and render services that exist now.
    // Throws without a window service, or when a block exists already.
    MainMenuBlock();
    ~MainMenuBlock();
    MainMenuBlock(const MainMenuBlock&) = delete;
    MainMenuBlock& operator=(const MainMenuBlock&) = delete;

    // The block that exists now, or null.
    static MainMenuBlock* current();

    // Runs the five builders again, in block order (after a language switch
    // has emptied the menus).
    void rebuild();

private:
    // Refuses a second block, and a block without a window, before any menu
    // is made.
    class Check {
    public:
        Check();
        ~Check();
    };

    Check check_;
    FileMenu fileMenu_;
    EditMenu editMenu_;
    DisplayMenu displayMenu_;
    SettingMenu settingMenu_;
    EtcMenu etcMenu_;
};

} // namespace Menu
