// A menu definition dialog in the real program: the main ini gives the
// movements "移動無し" and "直線移動" the labels "AAA" and "BBB" and the first
// two places; the bar's "設定" menu opens "トラックバー移動メニューの設定", a
// click on the first row's "ラベル" cell opens its drop-down editor, Alt+Down
// opens the editor's list and a click on its second entry picks "BBB"; a
// click on OK closes the dialog and, once the editor has ended, the main ini holds "BBB"
// as the first movement's label (read with configparser). Pointer and keys
// go through XTest.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::key;
using EditorTest::press;
using EditorTest::X11Session;
using EditorTest::viewableWindows;

const char* const kProjectTitle = "project.vop2";
const char* const kDialogTitle = "トラックバー移動メニューの設定";
// Where the list's cells lie in the dialog: the list 11 pixels in from the
// dialog's left edge, its first line's middle 44 below the top (under the
// column headers); the label column begins 400 pixels into the list. The OK
// button's middle lies 57 pixels in from the right edge and 23 up from the
// bottom.
constexpr int kListLeft = 11;
constexpr int kFirstLineY = 44;
constexpr int kLabelColumn = 400;
constexpr int kOkFromRight = 57;
constexpr int kOkFromBottom = 23;
// The middle of the bar's "設定" title.
constexpr int kSettingTitleX = 160;

// The label the main ini gives the movement, as configparser reads it.
std::string savedLabel(const std::filesystem::path& ini, const char* movement)
{
    return TestProject::readSaved(ini, std::string("print(c.get('Movement.") + movement + "', 'label', fallback=''))");
}

TEST(MenuDefineDialogWindow, ALabelPickedFromTheDropDownListIsStored)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {}));
    const std::filesystem::path ini = data.path() / "vomira2" / "vomira2.ini";
    std::filesystem::create_directories(ini.parent_path());
    std::ofstream(ini, std::ios::binary) << "[Movement.移動無し]\r\nlabel=AAA\r\norder=-2\r\n"
                                            "[Movement.直線移動]\r\nlabel=BBB\r\norder=-1\r\n";
    ASSERT_EQ(savedLabel(ini, "移動無し"), "AAA");

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {TestProject::projectPath(folder).string()});
    ASSERT_TRUE(editor.started());
    EditorTest::ShownProject shown;
    ASSERT_TRUE(EditorTest::waitForTimelineObject(editor, x11, kProjectTitle, EditorTest::kStartLimit,
                                                  EditorTest::MainWindowPick::LastViewableNotDialog, shown))
        << editor.standardError();
    const Window main = shown.main;
    const auto [ox, oy] = x11.screenOrigin(main);
    ASSERT_TRUE(
        EditorTest::activateThroughFooter(editor, x11, main, *shown.shot, [&](int x, int y) { pointer.click(x, y); }));

    // The bar's fourth title, "設定": its third entry is the movement
    // menu's dialog.
    std::set<Window> known = viewableWindows(x11);
    pointer.click(ox + kSettingTitleX, oy + 8);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return viewableWindows(x11) != known; }))
        << "the setting menu did not open";
    for (const char* name : {"Down", "Down", "Down", "Return"})
        key(pointer, name);
    Window dialog = 0;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     const std::vector<Window> found = x11.findWindows(kDialogTitle);
                                     dialog = found.empty() ? 0 : found.front();
                                     return dialog != 0;
                                 }))
        << "the dialog did not open; editor said:\n"
        << editor.standardError();
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, dialog));
    const auto [dx, dy] = x11.screenOrigin(dialog);

    // The first row's label cell: its editor opens over it.
    const int cellX = kListLeft + kLabelColumn + 40;
    const int cellY = kFirstLineY;
    std::vector<std::pair<int, int>> cell;
    for (int y = cellY - 6; y <= cellY + 6; y += 3)
        for (int x = cellX - 30; x < cellX + 30; ++x)
            cell.emplace_back(x, y);
    const auto closed = x11.pixels(dialog, cell);
    ASSERT_TRUE(closed);
    pointer.moveTo(dx + cellX - 2, dy + cellY);
    pointer.sync();
    pointer.click(dx + cellX, dy + cellY);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto now = x11.pixels(dialog, cell);
        return now && *now != *closed;
    })) << "no editor opened over the label cell";

    // Its list: a popup window with "AAA" and "BBB"; the second is clicked.
    known = viewableWindows(x11);
    press(pointer, "Alt_L", "Down");
    X11Session::TopLevel list;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        for (const auto& window : x11.viewableTopLevels())
            if (known.count(window.id) == 0 && window.overrideRedirect && window.height > 10) {
                list = window;
                return true;
            }
        return false;
    })) << "the label's drop-down list did not open";
    const int entryX = list.x + list.width / 2;
    const int entryY = list.y + list.height * 3 / 4;
    pointer.moveTo(entryX - 2, entryY);
    pointer.sync();
    pointer.click(entryX, entryY);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(list.id); }))
        << "the list stayed open";

    // OK, then the editor ends and writes its main ini.
    const auto [width, height] = x11.size(dialog);
    pointer.moveTo(dx + width - kOkFromRight - 2, dy + height - kOkFromBottom);
    pointer.sync();
    pointer.click(dx + width - kOkFromRight, dy + height - kOkFromBottom);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(dialog); }))
        << "the dialog did not close";
    x11.requestClose(main);
    ASSERT_TRUE(editor.waitForExit(std::chrono::seconds(120)).has_value()) << "the editor did not end";
    EXPECT_EQ(savedLabel(ini, "移動無し"), "BBB");
    EXPECT_EQ(savedLabel(ini, "直線移動"), "BBB");
}

} // namespace
