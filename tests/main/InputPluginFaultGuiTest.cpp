// The real program with input plug-ins whose settings function faults: "設定"
// ▸ "入力プラグインの設定" opens the plug-in list, a right click on a
// plug-in's line opens its menu and "プラグインの設定" runs the settings
// call, which faults inside the plug-in. The fault becomes the program's
// exception and leaves the dialog, the list's mouse handling and Qt's loops
// through the dispatcher, never by unwinding through Qt: the exception box
// shows the plug-in's report, Enter closes it, the project is backed up and
// the editor ends with status 0. Run under xvfb-run; the box's text is read
// from the lines the editor writes to standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::key;
using EditorTest::X11Session;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kDialogTitle = "入力プラグインの設定";
// Copies of the plug-in, all placed before the built-in readers: the list's
// top lines are all theirs, so the click needs no line height.
constexpr int kPluginCopies = 6;

TEST(InputPluginFault, TheSettingsFaultReachesTheExceptionBoxAndTheEditorEndsCleanly)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer keys;
    ASSERT_TRUE(keys.usable()) << "no XTest extension";
    TestSupport::TempFolder folder;
    const std::filesystem::path dataHome = folder.makeFolder("xdg");
    const std::filesystem::path data = dataHome / "vomira2";
    std::filesystem::create_directories(data / "Plugin");
    std::string trust;
    for (int copy = 0; copy < kPluginCopies; ++copy) {
        const std::string name = "fault" + std::to_string(copy) + ".voi2";
        std::filesystem::copy_file(VOMIRA_FAULTING_INPUT_PLUGIN, data / "Plugin" / name);
        trust += "[" + name + "]\r\ntrust=1\r\n";
    }
    folder.write("xdg/vomira2/module.ini", trust);
    // Error lines go to standard error too; the plug-in's readers come first.
    folder.write("xdg/vomira2/vomira2.ini",
                 "[Logger]\r\nDebuggerLogLevel=4\r\n[Input.Test Xyz Reader]\r\npriority=-1\r\n");

    EditorProcess editor(folder.path(), {{"XDG_DATA_HOME", dataHome.string()}});
    ASSERT_TRUE(editor.started());
    Window main = 0;
    ASSERT_TRUE(editor.waitUntil(EditorTest::kStartLimit, [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle))
            if (!x11.isDialog(window) && x11.isViewable(window))
                main = window;
        return main != 0;
    })) << editor.standardError();

    // The bar's first title is "ファイル"; Left wraps to "その他", then
    // "設定". The first click into a window nobody activated goes no
    // further, so it goes to the bar's empty right end first.
    const auto [mainX, mainY] = x11.screenOrigin(main);
    const auto [mainWidth, mainHeight] = x11.size(main);
    keys.click(mainX + mainWidth - 10, mainY + 8);
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    const std::set<Window> resting = viewableWindows(x11);
    const auto popups = [&] {
        std::set<Window> shown;
        for (Window window : viewableWindows(x11))
            if (resting.count(window) == 0)
                shown.insert(window);
        return shown;
    };
    keys.click(mainX + 20, mainY + 8);
    std::set<Window> open;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !(open = popups()).empty(); }))
        << "the File menu did not open";
    for (int step = 0; step < 2; ++step) {
        key(keys, "Left");
        const std::set<Window> previous = open;
        ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
            open = popups();
            for (Window window : open)
                if (previous.count(window) != 0)
                    return false;
            return !open.empty();
        })) << "the menu did not move on";
    }
    // "入力プラグインの設定" is the seventh entry.
    key(keys, "Home");
    for (int step = 0; step < 6; ++step)
        key(keys, "Down");
    key(keys, "Return");
    Window dialog = 0;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const auto found = x11.findWindows(kDialogTitle);
                                     dialog = found.empty() ? 0 : found.front();
                                     return dialog != 0 && x11.isViewable(dialog);
                                 }))
        << "the input plug-in dialog did not open; editor said:\n"
        << editor.standardError();

    // A right click on one of the plug-ins' lines, under the list's header.
    const std::set<Window> beforeMenu = viewableWindows(x11);
    const auto [dialogX, dialogY] = x11.screenOrigin(dialog);
    keys.moveTo(dialogX + 100, dialogY + 90);
    keys.button(3, true);
    keys.button(3, false);
    keys.sync();
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return viewableWindows(x11) != beforeMenu; }))
        << "the line's menu did not open";
    // Up from no entry takes the last one: "プラグインの設定".
    key(keys, "Up");
    key(keys, "Return");

    // The fault's report in the exception box.
    Window box = 0;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const auto found = x11.findWindows(EditorTest::kExceptionTitle);
                                     box = found.empty() ? 0 : found.front();
                                     return box != 0;
                                 }))
        << "no exception box; editor said:\n"
        << editor.standardError();
    EXPECT_FALSE(x11.isViewable(dialog)) << "the dialog stayed open under the box";
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, box)) << "the box never took the keyboard";
    key(keys, "Return");

    const auto status = editor.waitForExit(std::chrono::seconds(90));
    ASSERT_TRUE(status) << "the editor did not end after the box; editor said:\n" << editor.standardError();
    ASSERT_TRUE(WIFEXITED(*status)) << "the editor was ended by signal " << WTERMSIG(*status) << "; editor said:\n"
                                    << editor.standardError();
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string said = editor.standardError();
    EXPECT_THAT(said, HasSubstr("show exception dialog.\ntable.func_config() structured exception"));
    EXPECT_THAT(said, HasSubstr("Code: 0xC0000005"));
    EXPECT_THAT(said, HasSubstr("[Plugin]\nTest Xyz Reader information"));
    EXPECT_THAT(said, HasSubstr("プロジェクトをバックアップしてアプリケーションを終了します"));
    // The project was backed up on the way out.
    bool backedUp = false;
    if (std::filesystem::is_directory(data / "Backup"))
        for (const auto& entry : std::filesystem::directory_iterator(data / "Backup"))
            backedUp = backedUp || entry.path().filename().string().starts_with("ExceptionBackup");
    EXPECT_TRUE(backedUp);
    // Qt's own word for an exception that went through its loop.
    EXPECT_THAT(said, Not(HasSubstr("Qt has caught an exception")));
}

} // namespace
