// The Setting menu on the program's menu bar: its fourteen entries in order,
// each a command without a key that opens its dialog titled with the
// entry's text, and the backup and display dialogs it alone opens: the
// recent list and the backup files cut at once, the backup timer stopped
// and started, Cancel changing nothing.

#include "MainMenusFixture.h"

#include "cache/CacheService.h"
#include "dialog/BackupDialog.h"
#include "edit/BackupHistory.h"
#include "media/Direct3DService.h"
#include "platform/DialogWindow.h"
#include "plugin/io/InputService.h"
#include "system/FileName.h"
#include "translate/TranslateService.h"

#include "support/GpuServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace MenuTest {
namespace {

using Platform::DialogWindow;
using ::testing::ElementsAreArray;

// Plays the user against the real menu and dialogs. A hook set on DialogWindow is handed each
// dialog that opens, reads or changes its controls and ends it with command 6 (OK) or 2 (Cancel),
// so it has to be in place before an entry is run or a dialog is shown. The hook leaves what it
// saw in locals of the test, which are compared once the call has returned. Entries are run by
// name, "設定:" followed by a text from this list, so the list serves both as the expected menu and
// as the key to the commands.
const std::vector<std::wstring> kEntries = {L"ショートカットキーの設定",
                                            L"オブジェクト追加メニューの設定",
                                            L"トラックバー移動メニューの設定",
                                            L"時間制御メニューの設定",
                                            L"プリセット色メニューの設定",
                                            L"フォントメニューの設定",
                                            L"入力プラグインの設定",
                                            L"バックアップ履歴の設定",
                                            L"キャッシュサイズの設定",
                                            L"ファイル出力の設定",
                                            L"共通操作の設定",
                                            L"画面の設定",
                                            L"ログの設定",
                                            L"言語の設定"};

class SettingMenuTest : public MainMenusFixture {
protected:
    // The hooks capture locals of a test by reference and are kept outside the fixture object.
    // Clearing here, which also happens after a failed ASSERT, keeps a later test from calling a
    // hook whose locals are gone.
    ~SettingMenuTest() override { DialogWindow::setTestHook({}); }
};

TEST_F(SettingMenuTest, FourteenEntriesWithoutKeysEachOpenTheirDialogTitledWithTheEntry)
{
    open();
    // Not named again below: these three only have to be alive while the entries run.
    Cache::CacheService caches(nullptr);
    Plugin::InputService input;
    Translate::TranslateService translate([] { return std::string("ja-JP"); });
    std::vector<std::wstring> texts;
    for (const ItemInfo& item : Platform::NativeMenu::items(window->getTopMenu(Index::SettingMenu).getHandle())) {
        EXPECT_FALSE(item.separator);
        texts.push_back(item.text);
    }
    // Compares order and count as well as the texts, so an added, missing or moved entry fails
    // here.
    EXPECT_THAT(texts, ElementsAreArray(kEntries));
    for (const std::wstring& entry : kEntries) {
        const Window::Shortcut::Command* found = command(L"設定:" + entry);
        // Has to be an ASSERT, because the next lines read through the pointer.
        ASSERT_NE(found, nullptr) << System::toUtf8String(entry);
        EXPECT_EQ(found->defaultCode, 0u);
        EXPECT_EQ(found->code, 0u);
    }
    // The dialogs whose owners exist here open (and are cancelled); those of
    // the GPU and the logger need services this test does not make.
    for (const std::wstring& entry : kEntries) {
        // Leaves eleven of the fourteen entries to be opened.
        if (entry == L"ファイル出力の設定" || entry == L"画面の設定" || entry == L"ログの設定")
            continue;
        // Fresh for each entry: if no dialog opens, the title stays empty and the comparison fails
        // instead of passing on the last entry's title.
        std::wstring title;
        DialogWindow::setTestHook([&title](DialogWindow& dialog) {
            title = dialog.getTitle();
            dialog.sendCommand(2);
        });
        ASSERT_TRUE(run(L"設定:" + entry));
        EXPECT_EQ(title, entry);
    }
}

TEST_F(SettingMenuTest, TheBackupDialogCutsTheListsAtOnceAndRestartsTheTimer)
{
    std::wstring backupFolder = L"%Backup%";
    // Replaces the variable in the string itself; the folder is then created because an ofstream
    // makes no directories.
    System::FileName::expandVariable(backupFolder);
    std::filesystem::create_directories(backupFolder);
    std::vector<std::filesystem::path> backups;
    for (int day = 1; day <= 3; ++day) {
        backups.push_back(std::filesystem::path(backupFolder) /
                          ("AutoBackup_2026-01-0" + std::to_string(day) + "_00-00-00-000.vop2"));
        // The temporary stream is closed at the end of the statement, so each file is complete
        // before the history is loaded.
        std::ofstream(backups.back()) << "backup";
    }
    open();
    Edit::EditService::Options& options = edit->getOptions();
    // Starts from off, so the 1 expected after OK can only come from the dialog.
    options.autoBackup = 0;
    edit->getBackupHistory().load();
    Edit::FileHistory& projects = edit->getProjectHistory();
    // Emptied first so that the counts are exact: five files are added, p0 to p4, and p4 as the
    // last one added ends up at index 0.
    projects.clear();
    for (int index = 0; index < 5; ++index)
        projects.addFile(L"/projects/p" + std::to_wstring(index) + L".vop2");

    // Cancel first: nothing changes.
    DialogWindow::setTestHook([](DialogWindow& dialog) { dialog.sendCommand(2); });
    {
        // Shown directly instead of through the menu, so that the false returned by show() on
        // Cancel can be checked.
        Dialog::BackupDialog dialog;
        EXPECT_FALSE(dialog.show());
    }
    EXPECT_EQ(projects.size(), 5u);
    EXPECT_EQ(edit->getBackupHistory().size(), 3u);

    // The fields in order: resume, backup, interval, backup files, history.
    std::wstring title;
    DialogWindow::setTestHook([&title](DialogWindow& dialog) {
        title = dialog.getTitle();
        std::vector<Platform::WidgetHandle> lists;
        std::vector<Platform::WidgetHandle> edits;
        for (const DialogWindow::ControlInfo& control : dialog.controls()) {
            if (control.className == L"ComboBox")
                lists.push_back(control.widget);
            else if (control.className == L"Edit")
                edits.push_back(control.widget);
        }
        // Picks fields by their position among controls of the same class, so a field added or
        // moved in the dialog changes what these indexes mean; at() throws if one is missing.
        DialogWindow::comboSetCurSel(lists.at(1), 1);
        DialogWindow::setText(edits.at(0), L"5");
        DialogWindow::setText(edits.at(1), L"1");
        DialogWindow::setText(edits.at(2), L"2");
        dialog.sendCommand(6);
    });
    ASSERT_TRUE(run(L"設定:バックアップ履歴の設定"));
    EXPECT_EQ(title, L"バックアップ履歴の設定");
    EXPECT_EQ(options.autoBackup, 1);
    EXPECT_EQ(options.autoBackupInterval, 5);
    EXPECT_EQ(options.autoBackupFileMax, 1);
    EXPECT_EQ(options.historyFileMax, 2);
    EXPECT_THAT(projects.getFilePath(0), L"/projects/p4.vop2");
    // Of five projects the limit of 2 keeps p4 and p3.
    EXPECT_EQ(projects.size(), 2u);
    // The newest backup stays; the two older files are gone from the disk.
    EXPECT_EQ(edit->getBackupHistory().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(backups[2]));
    EXPECT_FALSE(std::filesystem::exists(backups[1]));
    EXPECT_FALSE(std::filesystem::exists(backups[0]));
    // An id other than 0 means the timer is running; after backup is turned off below, it is 0
    // again.
    EXPECT_NE(edit->getBackupHistory().getTimer().getId(), 0u);

    // Backup off: the timer stops.
    DialogWindow::setTestHook([](DialogWindow& dialog) {
        std::vector<Platform::WidgetHandle> lists;
        for (const DialogWindow::ControlInfo& control : dialog.controls())
            if (control.className == L"ComboBox")
                lists.push_back(control.widget);
        DialogWindow::comboSetCurSel(lists.at(1), 0);
        dialog.sendCommand(6);
    });
    ASSERT_TRUE(run(L"設定:バックアップ履歴の設定"));
    EXPECT_EQ(options.autoBackup, 0);
    EXPECT_EQ(edit->getBackupHistory().getTimer().getId(), 0u);
}

TEST_F(SettingMenuTest, TheDisplayDialogShowsAndStoresTheHighDpiModeOnOkOnly)
{
    TestSupport::GpuServices gpu;
    open();
    Media::Direct3DService& direct3d = *gpu.direct3D;
    // {mode before, choice, OK, mode after, selection shown}: the list shows
    // the stored mode; only OK stores the choice.
    const struct {
        std::int32_t before;
        std::int32_t choice;
        bool ok;
        std::int32_t after;
    } cases[] = {{1, 0, true, 0}, {0, 1, true, 1}, {1, 0, false, 1}, {0, 1, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + (c.ok ? " ok " : " cancel ") + std::to_string(c.choice));
        // Set anew for each case, so no case depends on what the one before stored.
        direct3d.highDpiMode = c.before;
        std::wstring title;
        // No case uses -1, so a dialog without a list fails the comparison.
        std::int32_t shown = -1;
        std::vector<std::wstring> options;
        bool note = false;
        DialogWindow::setTestHook([&](DialogWindow& dialog) {
            title = dialog.getTitle();
            for (const DialogWindow::ControlInfo& control : dialog.controls()) {
                note = note || control.text == L"アプリケーションの再起動後に反映されます";
                if (control.className != L"ComboBox")
                    continue;
                // Read before the choice is set further down, or it would show the choice instead
                // of the stored mode.
                shown = DialogWindow::comboGetCurSel(control.widget);
                for (std::int32_t i = 0; i < DialogWindow::comboCount(control.widget); ++i)
                    options.push_back(DialogWindow::comboItemText(control.widget, i));
                DialogWindow::comboSetCurSel(control.widget, c.choice);
            }
            dialog.sendCommand(c.ok ? 6 : 2);
        });
        ASSERT_TRUE(run(L"設定:画面の設定"));
        EXPECT_EQ(title, L"画面の設定");
        EXPECT_TRUE(note);
        EXPECT_THAT(options, ::testing::ElementsAre(L"固定サイズ表示", L"拡大サイズ表示"));
        EXPECT_EQ(shown, c.before);
        // The choice differs from the mode before in each row, so the result tells storing from
        // leaving alone: from 1 with choice 0, OK gives 0 and Cancel keeps 1.
        EXPECT_EQ(direct3d.highDpiMode, c.after);
    }
}

} // namespace
} // namespace MenuTest
