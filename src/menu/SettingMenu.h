#pragma once

// The Setting menu "設定": fourteen entries without separators or default
// keys, each a shortcut command "設定:<entry>" that opens one settings
// dialog titled with the entry's own text: shortcut keys, the five menu
// definitions (object add, track-bar movement, time control, preset
// colours, fonts), input plug-ins, backup and history, cache sizes, file
// output, common operation, display, log and language. The dialog lives on
// the command's stack.

#include "menu/MenuBase.h"

namespace Menu {

class SettingMenu final : public MenuBase {
public:
    // Takes its top-level menu; the block runs create.
    explicit SettingMenu(Window::WindowMenuManager::TopMenu* menu);

    void create() override;

    // The log settings of the logger (this menu's "ログの設定" and the log
    // window's context menu); nothing without a logger.
    static void showLogSetting();
};

} // namespace Menu
