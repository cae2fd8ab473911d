// The shortcut key dialog run for real through the test hook: the key cell
// captures every key (Tab, Enter and Escape included) with the held
// modifiers (focus changes need a real window: see the real-window test), leaving the cell commits the key, Cancel
// keeps everything, OK rebinds the command, rewrites its menu text and writes "keyboard.ini" (read back by Python's
// configparser), and restoring every default writes no section.

#include "DialogTestSupport.h"
#include "ListViewDriver.h"

#include "dialog/DialogItemKeyCode.h"
#include "dialog/ShortcutKeyDialog.h"
#include "platform/NativeMenu.h"
#include "system/FileName.h"
#include "window/PopupMenu.h"
#include "window/Shortcut.h"

#include "support/MenuChooser.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace DialogTest {
namespace {

using Dialog::ShortcutKeyDialog;
using ::testing::ElementsAre;

constexpr const wchar_t* kSaveAs = L"ファイル:プロジェクトを別名で保存";
constexpr std::uint32_t kCtrlShiftS = 0x6053;
constexpr std::uint32_t kCtrlShiftA = 0x6041;

std::string keyboardFile()
{
    std::wstring path = L"%AppData%/keyboard.ini";
    System::FileName::expandVariable(path);
    return std::filesystem::path(path).string();
}

std::string readFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// Runs python3 on the script (in a folder of its own: the German-locale run
// of this suite may run at the same time) and returns what it printed.
std::string runPython(const std::string& script)
{
    return TestSupport::runPython(script, "");
}

class ShortcutKeyDialogTest : public DialogFixture {
protected:
    ShortcutKeyDialogTest()
    {
        shortcut.emplace();
        // Two menu commands and one without a menu, as the menus register
        // them.
        saveAsItem = menu.insertItem(L"プロジェクトを別名で保存", [] {});
        shortcut->registerCommand(kSaveAs, kCtrlShiftS, {}, saveAsItem.menu, saveAsItem.id);
        undoItem = menu.insertItem(L"元に戻す", [] {});
        shortcut->registerCommand(L"編集:元に戻す", 0x405A, {}, undoItem.menu, undoItem.id);
        shortcut->registerCommand(
            L"プレビュー再生・一時停止", 0x20, [] {}, nullptr, 0);
        std::filesystem::remove(keyboardFile());
    }
    ~ShortcutKeyDialogTest() override { shortcut.reset(); }

    std::wstring menuText(const Window::BaseMenu::Item& item) const
    {
        std::wstring text;
        Platform::NativeMenu::getText(item.menu, item.id, text);
        return text;
    }
    std::uint32_t codeOf(const std::wstring& name) const
    {
        for (const Window::Shortcut::Command& command : shortcut->getCommands())
            if (command.name == name)
                return command.code;
        return 0xFFFFFFFF;
    }

    TestSupport::MenuApplication application;
    std::optional<Window::Shortcut> shortcut;
    Window::PopupMenu menu;
    Window::BaseMenu::Item saveAsItem;
    Window::BaseMenu::Item undoItem;
};

TEST_F(ShortcutKeyDialogTest, TheKeyCellCapturesEveryKeyWithItsModifiersAndCancelKeepsAll)
{
    struct Press {
        std::uint32_t key;
        std::uint32_t modifiers;
        std::uint32_t code; // the field's code afterwards
        std::wstring shown;
    };
    using Window = Platform::DialogWindow;
    const Press presses[] = {
        {'S', Window::kKeyControl | Window::kKeyShift, 0x6053, L"Ctrl+Shift+S"},
        {0x11, Window::kKeyControl, 0x6053, L"Ctrl+Shift+S"}, // Ctrl alone: nothing new
        {0x10, Window::kKeyShift, 0x6053, L"Ctrl+Shift+S"},   // Shift alone
        {'1', Window::kKeyAlt, 0x1031, L"Alt+1"},
        {0xBD, 0, 0, L""},         // a key without a name: no key
        {0x0D, 0, 0x0D, L"Enter"}, // captured, the dialog stays
        {0xBE, 0, 0xBE, L"."},     // named by system.conf
        {0x1B, 0, 0, L""},         // captured; unnamed, so no key
        {0x09, Window::kKeyShift, 0x2009, L"Shift+Tab"},
        {0x70, Window::kKeyControl, 0x4070, L"Ctrl+F1"},
    };
    ShortcutKeyDialog dialog(ShortcutKeyDialog::kTitle);
    std::vector<std::uint32_t> codes;
    std::vector<std::wstring> shown;
    std::vector<bool> open;
    std::wstring cue;
    bool imeOff = false;
    bool menuOff = false;
    std::wstring committed;
    std::vector<std::wstring> keysShown;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        keysShown = lineTexts(*dialog.list, 1);
        clickCell(*dialog.list, 0, 1);
        auto* field = static_cast<Dialog::DialogItemKeyCode*>(dialog.list->columns[1].editor.get());
        cue = DialogWindow::getCueBanner(field->control);
        imeOff = !DialogWindow::isInputMethodEnabled(field->control);
        menuOff = !DialogWindow::isContextMenuEnabled(field->control);
        for (const Press& press : presses) {
            window.sendKey(field->control, press.key, L"", press.modifiers);
            codes.push_back(field->code);
            shown.push_back(DialogWindow::getText(field->control));
            open.push_back(!window.isEnded() && dialog.list->editingLine == 0);
        }
        window.sendKey(field->control, 'A', L"a", DialogWindow::kKeyControl | DialogWindow::kKeyShift);
        clickCell(*dialog.list, 1, 0); // leaving the cell commits the key
        committed = DialogWindow::listText(dialog.list->control, 0, 1);
        window.sendCommand(2);
    });
    EXPECT_FALSE(dialog.show());
    EXPECT_THAT(keysShown, ElementsAre(L"Ctrl+Shift+S", L"Ctrl+Z", L"Space"));
    EXPECT_EQ(cue, L"キーを入力してください");
    EXPECT_TRUE(imeOff);
    EXPECT_TRUE(menuOff);
    std::vector<std::uint32_t> expectedCodes;
    std::vector<std::wstring> expectedShown;
    for (const Press& press : presses) {
        expectedCodes.push_back(press.code);
        expectedShown.push_back(press.shown);
    }
    EXPECT_EQ(codes, expectedCodes);
    EXPECT_EQ(shown, expectedShown);
    EXPECT_THAT(open, ::testing::Each(true));
    EXPECT_EQ(committed, L"Ctrl+Shift+A");
    EXPECT_EQ(dialog.list->getItemList().at(0)->code, kCtrlShiftA);
    // Cancel: the command, its menu text and the file are as before.
    EXPECT_EQ(codeOf(kSaveAs), kCtrlShiftS);
    EXPECT_EQ(menuText(saveAsItem), L"プロジェクトを別名で保存\tCtrl+Shift+S");
    EXPECT_FALSE(std::filesystem::exists(keyboardFile()));
}

TEST_F(ShortcutKeyDialogTest, OkRebindsWritesKeyboardIniAndRestoringEveryDefaultWritesNoSection)
{
    {
        ShortcutKeyDialog dialog(ShortcutKeyDialog::kTitle);
        DialogWindow::Size client;
        DialogWindow::Rect listRect;
        DialogWindow::setTestHook([&](DialogWindow& window) {
            client = window.getClientSize();
            listRect = DialogWindow::controlRect(dialog.list->control);
            clickCell(*dialog.list, 0, 1);
            auto* field = static_cast<Dialog::DialogItemKeyCode*>(dialog.list->columns[1].editor.get());
            window.sendKey(field->control, 'A', L"a", DialogWindow::kKeyControl | DialogWindow::kKeyShift);
            window.sendCommand(6);
        });
        ASSERT_TRUE(dialog.show());
        EXPECT_GE(client.width, 600);
        EXPECT_EQ(listRect.bottom - listRect.top, 600);
        EXPECT_EQ(dialog.list->columns[0].width, 400);
        EXPECT_EQ(dialog.list->columns[1].width, 200);
    }
    EXPECT_EQ(codeOf(kSaveAs), kCtrlShiftA);
    EXPECT_EQ(menuText(saveAsItem), L"プロジェクトを別名で保存\tCtrl+Shift+A");
    EXPECT_EQ(menuText(undoItem), L"元に戻す\tCtrl+Z");
    EXPECT_EQ(readFile(keyboardFile()), "[shortcut.0]\r\nname=ファイル:プロジェクトを別名で保存\r\ncode=24641\r\n");
    EXPECT_EQ(runPython("import configparser\n"
                        "ini = configparser.ConfigParser()\n"
                        "ini.read('" +
                        keyboardFile() +
                        "', encoding='utf-8')\n"
                        "for s in ini.sections(): print(s, ini[s]['name'], ini[s]['code'])\n"),
              "shortcut.0 ファイル:プロジェクトを別名で保存 24641\n");

    // Every default back: the menu shows the default again, the file holds
    // no section.
    {
        TestSupport::MenuChooser chooser(L"全てのショートカットキーを標準に戻す");
        ShortcutKeyDialog dialog(ShortcutKeyDialog::kTitle);
        std::vector<std::wstring> keys;
        DialogWindow::setTestHook([&](DialogWindow& window) {
            clickCell(*dialog.list, 2, 0, true);
            keys = lineTexts(*dialog.list, 1);
            window.sendCommand(6);
        });
        ASSERT_TRUE(dialog.show());
        EXPECT_EQ(chooser.shown, 1);
        EXPECT_THAT(keys, ElementsAre(L"Ctrl+Shift+S", L"Ctrl+Z", L"Space"));
    }
    EXPECT_EQ(codeOf(kSaveAs), kCtrlShiftS);
    EXPECT_EQ(menuText(saveAsItem), L"プロジェクトを別名で保存\tCtrl+Shift+S");
    EXPECT_EQ(readFile(keyboardFile()), "");
}

TEST_F(ShortcutKeyDialogTest, OneRowGoesBackToItsDefaultFromTheContextMenu)
{
    shortcut->getCommands()[1].code = 0x4059; // Ctrl+Y for undo
    TestSupport::MenuChooser chooser(L"ショートカットキーを標準に戻す");
    ShortcutKeyDialog dialog(ShortcutKeyDialog::kTitle);
    std::vector<std::wstring> keys;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        clickCell(*dialog.list, 1, 0, true);
        keys = lineTexts(*dialog.list, 1);
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_THAT(keys, ElementsAre(L"Ctrl+Shift+S", L"Ctrl+Z", L"Space"));
    EXPECT_EQ(codeOf(L"編集:元に戻す"), 0x405Au);
    EXPECT_EQ(menuText(undoItem), L"元に戻す\tCtrl+Z");
}

} // namespace
} // namespace DialogTest
