// The Etc menu on the program's menu bar: its entries in order, none a
// shortcut command; each folder entry hands its expanded folder to the
// desktop (recorded here); the plug-in table lists only plug-ins with an
// information text, typed by service; the version box names the product
// and its version.

#include "MainMenusFixture.h"

#include "dialog/ErrorDialog.h"
#include "menu/EtcMenu.h"
#include "platform/DesktopLauncher.h"
#include "platform/DialogWindow.h"
#include "platform/MessageBox.h"
#include "plugin/io/InputService.h"
#include "plugin/io/PluginTables.h"
#include "system/FileName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace MenuTest {
namespace {

using Platform::DialogWindow;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Stubs for the open, close and info slots of the two tables below. The tests here only list
// plug-ins and read no media, so no handle and no information is enough.
INPUT_HANDLE openNothing(const char16_t*)
{
    return nullptr;
}
bool closeNothing(INPUT_HANDLE)
{
    return true;
}
bool infoNothing(INPUT_HANDLE, INPUT_INFO*)
{
    return false;
}
// Registered by address, so it lives at namespace scope and outlasts the service in the test. The
// filter holds a label and a pattern, each ended by a null; the literal's own terminator then
// closes the list. The fourth string is the one expected in the first column of the table dialog.
const INPUT_PLUGIN_TABLE kTable = {INPUT_PLUGIN_FLAG_AUDIO,
                                   u"TestSound",
                                   u"SoundFile (*.snd)\0*.snd\0",
                                   u"テスト音声リーダー v1",
                                   openNothing,
                                   closeNothing,
                                   infoNothing,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
// Shares its flag and callbacks with kTable and is registered right after it, so the test can tell
// which of the two gets a row.
const INPUT_PLUGIN_TABLE kSilentTable = {INPUT_PLUGIN_FLAG_AUDIO,
                                         u"Silent",
                                         u"SilentFile (*.sil)\0*.sil\0",
                                         u"",
                                         openNothing,
                                         closeNothing,
                                         infoNothing,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};

// Runs entries through the window's command path, found by their visible text, so the menu as
// built is tested and not its handlers alone.
class EtcMenuTest : public MainMenusFixture {
protected:
    // The hooks are set through static functions and the tests' lambdas capture locals by
    // reference. Clearing them here also covers a test that an ASSERT ended early, and keeps a
    // later test from calling into a dead stack frame.
    ~EtcMenuTest() override
    {
        DialogWindow::setTestHook({});
        Platform::DesktopLauncher::setOpener({});
        Platform::MessageBox::setSink({});
    }
    Platform::MenuHandle etc() { return window->getTopMenu(Index::EtcMenu).getHandle(); }
    bool choose(const std::wstring& text) { return window->runCommand(TestSupport::findMenuId(etc(), text)); }

    // The rows of the table dialog the command opens, read from its list.
    std::vector<std::vector<std::wstring>> tableOf(const std::wstring& entry, std::wstring& title)
    {
        std::vector<std::vector<std::wstring>> rows;
        // The hook must be in place before choose() runs: it reads the dialog while it is open and
        // then sends it the closing command.
        DialogWindow::setTestHook([&](DialogWindow& dialog) {
            // Written only when a dialog opens; otherwise the caller keeps the title it passed in.
            title = dialog.getTitle();
            for (const DialogWindow::ControlInfo& control : dialog.controls()) {
                // SysListView32 is the Win32 class name of the list view; the dialog's other
                // controls are skipped.
                if (control.className != L"SysListView32")
                    continue;
                for (std::int32_t line = 0; line < DialogWindow::listCount(control.widget); ++line)
                    rows.push_back({DialogWindow::listText(control.widget, line, 0),
                                    DialogWindow::listText(control.widget, line, 1)});
            }
            dialog.sendCommand(2);
        });
        // EXPECT and not ASSERT, because a fatal assertion returns void and cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(choose(entry));
        return rows;
    }
};

TEST_F(EtcMenuTest, EntriesInOrderNoneAShortcutAndEachFolderOpensExpanded)
{
    open();
    std::vector<std::wstring> top;
    // Writing separators as "-" lets one comparison check both the order and the grouping.
    for (const ItemInfo& item : Platform::NativeMenu::items(etc()))
        top.push_back(item.separator ? L"-" : item.text);
    EXPECT_THAT(top, ElementsAre(L"プラグイン情報", L"スクリプト情報", L"-", L"アプリケーションデータ", L"ウェブサイト",
                                 L"-", L"バージョン情報"));
    for (const Window::Shortcut::Command& command : shortcut->getCommands())
        EXPECT_THAT(command.name, ::testing::Not(::testing::StartsWith(L"その他:")));

    std::vector<std::pair<std::wstring, bool>> opened;
    // Records in place of launching. The flag tells a web address (true) from a folder (false).
    Platform::DesktopLauncher::setOpener(
        [&opened](const std::wstring& target, bool web) { opened.emplace_back(target, web); });
    // Walks the menu's own folder table, so an added folder is opened here without a change to
    // this loop; only the list of texts above needs the new entry.
    for (const Menu::EtcMenu::Folder& folder : Menu::EtcMenu::kFolders) {
        ASSERT_TRUE(choose(folder.text)) << System::toUtf8String(folder.text);
        std::wstring expected = folder.path;
        System::FileName::expandVariable(expected);
        // back() on an empty vector is undefined, so the test has to stop here if nothing was
        // opened.
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back(), std::make_pair(expected, false));
        // The expected path comes from expandVariable too, so equality alone would also hold if a
        // variable stayed unexpanded on both sides; a leftover percent sign shows that case.
        EXPECT_EQ(expected.find(L'%'), std::wstring::npos) << System::toUtf8String(expected);
    }
    ASSERT_TRUE(choose(Menu::EtcMenu::kWebSiteText));
    // If the command opened nothing, back() would still be the last folder with false, and this
    // would fail.
    EXPECT_EQ(opened.back(), std::make_pair(std::wstring(Menu::EtcMenu::kWebAddress), true));
}

TEST_F(EtcMenuTest, ThePluginTableListsOnlyPluginsWithAnInformationText)
{
    open();
    Plugin::InputService input;
    std::wstring title;
    // The built-in readers carry no information text: no row.
    EXPECT_THAT(tableOf(L"プラグイン情報", title), ElementsAre());
    EXPECT_EQ(title, L"プラグイン情報");
    // Both are registered after the menu was built and its dialog shown once, so the row below
    // appears only if the command reads the plug-ins anew each time.
    input.registerPlugin(&kTable);
    input.registerPlugin(&kSilentTable);
    // Two plug-ins were added but one row is expected; its second column is the service type, here
    // input plug-in.
    EXPECT_THAT(tableOf(L"プラグイン情報", title),
                ElementsAre(ElementsAre(L"テスト音声リーダー v1", L"入力プラグイン")));
    // The script table uses the same kind of dialog, so this also checks that the input plug-in's
    // row does not turn up in it.
    EXPECT_THAT(tableOf(L"スクリプト情報", title), ElementsAre());
    EXPECT_EQ(title, L"スクリプト情報");
}

TEST_F(EtcMenuTest, TheVersionBoxNamesTheProductAndItsVersion)
{
    open();
    std::vector<Platform::MessageBox::Request> boxes;
    // Takes the request in place of a real box and answers OK at once, so the command can finish
    // without a user.
    Platform::MessageBox::setSink([&boxes](const Platform::MessageBox::Request& request) {
        boxes.push_back(request);
        return Platform::MessageBox::kAnswerOk;
    });
    ASSERT_TRUE(choose(L"バージョン情報"));
    // Guards the index below, and a second box would fail the test too.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Vomira Skorva2");
    EXPECT_THAT(boxes[0].text, HasSubstr("Vomira Skorva2 2.0beta14"));
    // The exception title repeats the product and version in another layout, so a version change
    // must reach both texts.
    EXPECT_EQ(Dialog::exceptionTitle(), "Vomira Skorva2 [2.0beta14] : Application Exception");
}

} // namespace
} // namespace MenuTest
