/*
 * Builds the project file menu and carries out its commands: creating, opening and saving
 * projects, reopening them from two histories, exporting and quitting. Commands look their service
 * up when they run and skip its work if there is none. The open dialog comes from outside through
 * setOpenFileDialog and must be installed before openProject can load anything. Quitting goes
 * through the main dispatcher instead of closing the window directly.
 */
#include "menu/FileMenu.h"

#include "edit/EditService.h"
#include "platform/MainDispatcher.h"
#include "platform/MainWindow.h"
#include "plugin/io/OutputPlugin.h"
#include "plugin/io/OutputService.h"
#include "system/StaticTables.h"
#include "translate/TranslateService.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Menu {

namespace {

// The one dialog shared by setOpenFileDialog and openProject. As a function-local static it is
// built on first use, so it can be set whatever the order of static initialization.
FileMenu::OpenFileDialog& openFileDialog()
{
    static FileMenu::OpenFileDialog dialog;
    return dialog;
}

// The function argument picks the history, so both submenus share this code. The paths are copied
// out, and the result does not depend on the history's pointers. Without an edit service the list
// is empty.
std::vector<std::wstring> historyPaths(Edit::FileHistory& (*history)(Edit::EditService&))
{
    std::vector<std::wstring> paths;
    if (Edit::EditService* edit = Edit::EditService::current())
        for (const std::wstring* path : history(*edit).getFileList())
            paths.push_back(*path);
    return paths;
}

// This and backupHistory give the two getters one plain function type, which historyPaths and
// loadFromHistory take as an argument.
Edit::FileHistory& recentHistory(Edit::EditService& edit)
{
    return edit.getProjectHistory();
}

Edit::FileHistory& backupHistory(Edit::EditService& edit)
{
    return edit.getBackupHistory();
}

void loadFromHistory(Edit::FileHistory& (*history)(Edit::EditService&), int index)
{
    Edit::EditService* edit = Edit::EditService::current();
    if (edit == nullptr)
        return;
    // A local copy, so the path stays valid whatever loading does to the history. An empty path
    // ends the command without loading. No confirmation is asked here: the second argument is
    // true, while openProject asks first and passes false.
    const std::wstring path = history(*edit).getFilePath(index);
    if (!path.empty())
        edit->loadProject(path, true, true);
}

} // namespace

FileMenu::FileMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu) {}

void FileMenu::setOpenFileDialog(OpenFileDialog dialog)
{
    openFileDialog() = std::move(dialog);
}

// The question about the current project comes before the dialog, so a refusal ends the command
// without a file being asked for. Cancelling the dialog afterwards leaves the project as it is.
void FileMenu::openProject()
{
    Edit::EditService* edit = Edit::EditService::current();
    if (edit == nullptr || !edit->confirmDiscardProject())
        return;
    const std::wstring initial = edit->getProject().path;
    std::wstring chosen;
    // The tests run left to right: a dialog must be installed before it is called, and its answer
    // counts only if it reports success and gives a path.
    if (!openFileDialog() || !openFileDialog()(initial, System::projectFileFilter(), chosen) || chosen.empty())
        return;
    edit->loadProject(chosen, false, true);
}

void FileMenu::openRecentProject(int index)
{
    loadFromHistory(&recentHistory, index);
}

void FileMenu::openBackupProject(int index)
{
    loadFromHistory(&backupHistory, index);
}

// The close request is queued, so it runs from the dispatcher and not inside the menu command that
// asked for it. The window service is looked up only then; if it has gone by that time, nothing
// happens.
void FileMenu::postClose()
{
    Platform::MainDispatcher::post([] {
        if (Window::WindowService* window = Window::WindowService::current())
            window->getMainWindow().requestClose();
    });
}

void FileMenu::create()
{
    Window::BaseMenu& top = *menu_;
    addEntry(top, {.text = L"プロジェクトを新規作成",
                   .command =
                       [] {
                           if (Edit::EditService* edit = Edit::EditService::current())
                               edit->createProject();
                       },
                   .key = 0x404E});
    addEntry(top, {.text = L"プロジェクトを開く", .command = &FileMenu::openProject, .key = 0x404F});
    {
        // The callback reads the history each time it is called, so the list can follow the
        // history after the menu is built. The history list is not filled here, unlike the export
        // list further down.
        Window::BaseMenu recent(top, L"最近使ったプロジェクト");
        Window::WindowMenu::ItemList::setItems(recent, kHistoryCommands, &FileMenu::openRecentProject,
                                               [] { return historyPaths(&recentHistory); });
    }
    {
        Window::BaseMenu backup(top, L"バックアップしたプロジェクト");
        Window::WindowMenu::ItemList::setItems(backup, kHistoryCommands, &FileMenu::openBackupProject,
                                               [] { return historyPaths(&backupHistory); });
    }
    top.insertSeparator();
    addEntry(top, {.text = L"プロジェクトを保存",
                   .command =
                       [] {
                           if (Edit::EditService* edit = Edit::EditService::current())
                               edit->saveProjectOverwrite();
                       },
                   .key = 0x4053});
    addEntry(top, {.text = L"プロジェクトを別名で保存",
                   .command =
                       [] {
                           if (Edit::EditService* edit = Edit::EditService::current())
                               edit->saveProjectAs();
                       },
                   .key = 0x6053});
    top.insertSeparator();
    {
        // The writers known now, in the service's order, translated; filled
        // once and each a shortcut command without a key.
        std::vector<std::wstring> names;
        if (Plugin::OutputService* output = Plugin::OutputService::current())
            for (const auto& plugin : output->getPlugins())
                names.push_back(
                    Translate::TranslateService::getText(Translate::TranslateService::Table::Menu, plugin->getName()));
        // The index of a chosen entry goes straight to outputFile, so the names must stay in the
        // order of the service's plug-ins. Leaving one out or sorting them would start the wrong
        // writer.
        Window::BaseMenu exportMenu(top, L"ファイル出力");
        Window::WindowMenu::ItemList& list = Window::WindowMenu::ItemList::setItems(
            exportMenu, static_cast<int>(names.size()),
            [](int index) {
                if (Plugin::OutputService* output = Plugin::OutputService::current())
                    output->outputFile(index);
            },
            [names] { return names; });
        // Fills the list at once, under this menu's title. The callback owns a copy of the names,
        // as the local vector ends with this block.
        list.create(getTitle());
    }
    top.insertSeparator();
    addEntry(top, {.text = L"プロジェクトを保存して終了", .command = [] {
                       if (Edit::EditService* edit = Edit::EditService::current())
                           edit->saveProjectOverwrite();
                       // Posted after the save call has returned, so the close request is not
                       // queued ahead of the save.
                       postClose();
                   }});
    addEntry(top, {.text = L"終了", .command = &FileMenu::postClose});
}

} // namespace Menu
