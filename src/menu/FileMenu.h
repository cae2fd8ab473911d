#pragma once

// The File menu, on its top-level menu of the menu bar: the project's life
// cycle (new, open, the recent and the backed-up projects, save, save as),
// the export list with one entry per writer of the output service, and the
// two exit entries. The commands are thin: the edit service and the output
// service do the work, looked up when a command runs.
//
// The open dialog is reached through a function start-up installs
// (setOpenFileDialog): with none, opening counts as cancelled. Main thread
// only.

#include "menu/MenuBase.h"

#include <functional>
#include <string>

namespace Menu {

class FileMenu final : public MenuBase {
public:
    // Takes its top-level menu; the block runs create.
    explicit FileMenu(Window::WindowMenuManager::TopMenu* menu);

    void create() override;

    // The recent and backup lists each reserve this many commands.
    static constexpr int kHistoryCommands = 100;

    // The open-file dialog: gets the start path and the filter (zero
    // separated pairs), fills the chosen path; false when cancelled.
    using OpenFileDialog =
        std::function<bool(const std::wstring& initialPath, const std::wstring& filter, std::wstring& chosenPath)>;
    static void setOpenFileDialog(OpenFileDialog dialog);

    // "プロジェクトを開く": asks the discard question, then the open dialog
    // from the project's path, then loads the chosen file without asking
    // again, making it the project's own path.
    static void openProject();
    // Entry i of the recent ("最近使ったプロジェクト") or backup list: loads
    // that path, asking the discard question first.
    static void openRecentProject(int index);
    static void openBackupProject(int index);
    // Posts the close request of the main window (the command returns
    // first); the window asks the discard question itself.
    static void postClose();
};

} // namespace Menu
