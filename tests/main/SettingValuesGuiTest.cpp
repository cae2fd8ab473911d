// The values of the setting window's rows in the real program, as a person
// met them: with the shared project open and the setting window given the
// whole right-hand side, the square is focused and "ぼかし" added through the
// header's "+" button, undone and redone (Ctrl+Z, Ctrl+Shift+Z); a click on
// the value of its "範囲" row, "20" and Enter set the range; a click on the
// time ruler inside the object moves the cursor. The row must then show the
// new value, not the old "5" it showed before the edit, the same as it
// shows once a focus change made the panels anew, and its "+" button steps
// from 20: the saved project holds 21 (read with configparser). Read
// back from the window's pixels through Xlib; the pointer and keys go
// through XTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"
#include "main/TimelineObjectOnScreen.h"

namespace {

using EditorTest::Box;
using EditorTest::EditorProcess;
using EditorTest::key;
using EditorTest::press;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";
// The shipped style: the timeline's layer height, the setting window's
// header height, the row pitch, the item header width and margin, and
// "Grouping".
constexpr int kLayerHeight = 24;
constexpr int kHeaderHeight = 40;
constexpr int kRowPitch = 24;
constexpr int kItemHeaderWidth = 120;
constexpr int kMargin = 4;
constexpr unsigned long kGrouping = 0x2a2a2a;
// The "+" button of the header: from the row's end and the header's top.
constexpr int kAddButtonX = 15;
constexpr int kAddButtonY = 20;

// The values of every "範囲" key of the saved project, joined by spaces.
std::string savedRanges(const std::filesystem::path& path)
{
    return TestProject::readSaved(path,
                                  "print(' '.join(c.get(s, '範囲') for s in c.sections() if c.has_option(s, '範囲')))");
}

// The pixels of a rectangle of a snapshot.
std::vector<unsigned long> area(const X11Session::Snapshot& shot, int left, int top, int right, int bottom)
{
    std::vector<unsigned long> pixels;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            pixels.push_back(shot.at(x, y));
    return pixels;
}

TEST(SettingValuesWindow, ARangeTypedAfterAnAddUndoAndRedoStaysShownAndStepsFromThere)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {TestProject::kCursorFrame}));
    const TestProject::Picture cursor = TestProject::readFrame(folder, TestProject::kCursorFrame);
    ASSERT_EQ(cursor.width, TestProject::kWidth);
    const std::filesystem::path project = TestProject::projectPath(folder);
    // The rows of the square's panel (the last row's index, from 0).
    int squareRows = 0;
    for (const char* item : {"X", "サイズ", "色", "角を丸くする"})
        squareRows = std::max(squareRows, TestProject::settingRow(item) + 1);
    ASSERT_GT(squareRows, 10);
    // The setting window alone on the right, from top to bottom; the
    // picture at 100 %, as rendered headless.
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini", std::ios::binary)
        << "[Window.object.list]\r\nhide=1\r\n[Window.setting]\r\ntop=0\r\nbottom=1\r\n"
           "[Window.preview]\r\nDisplayZoom=100\r\n[Direct3D]\r\nHighDpiMode=0\r\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    const EditorTest::FocusedPanel panel = EditorTest::focusObjectPanel(
        editor, x11, kProjectTitle,
        [&](const X11Session::Snapshot& shot) {
            return TestProject::find(shot.rgb, shot.width, shot.height, cursor, 2);
        },
        [&](int x, int y) { pointer.click(x, y); }, 0);
    ASSERT_TRUE(panel.failure.empty()) << panel.failure;
    const Window main = panel.main;
    const Box object = panel.object;
    const int ox = panel.originX;
    const int oy = panel.originY;
    const EditorTest::TitleRow row = panel.title;

    // The new filter's panel follows the square's: its title row, then its
    // first row "範囲" with one slider right of the item's header button.
    const int filterTitle = row.top + kRowPitch * (1 + squareRows) + 2;
    const int rangeTop = filterTitle + kRowPitch;
    const int valueLeft = row.left + kItemHeaderWidth + 2 * kMargin + kRowPitch / 2;
    const int valueRight = row.right - kMargin - kRowPitch / 2;
    const int valueX = (valueLeft + valueRight) / 2;
    const int rangeY = rangeTop + (kRowPitch - 2) / 2;
    auto filterShown = [&] {
        const auto now = x11.snapshot(main);
        return now && now->at(row.left + kItemHeaderWidth + 2 * kMargin, filterTitle + 4) == kGrouping;
    };
    ASSERT_FALSE(filterShown());

    // "+": the filter menu; "ぼかし" is the first entry of its third folder.
    const std::set<Window> windows = EditorTest::viewableWindows(x11);
    pointer.click(ox + row.right + 1 - kAddButtonX, oy + row.top - 2 - kHeaderHeight + kAddButtonY);
    auto popups = [&] { return EditorTest::newFramelessWindows(x11, windows); };
    auto menuOpen = [&] { return !popups().empty(); };
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), menuOpen)) << "the filter menu did not open";
    // The keys choose; the pointer, which the menu may have opened under,
    // leaves it first, so that no hover chooses an entry of its own.
    pointer.moveTo(0, 0);
    pointer.sync();
    for (const char* name : {"Down", "Down", "Down"})
        key(pointer, name);
    // Return on the folder opens its popup with the first entry chosen; the
    // next Return, sent once that popup shows, takes the entry.
    const std::set<Window> outer = popups();
    key(pointer, "Return");
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        for (Window window : popups())
            if (outer.count(window) == 0)
                return true;
        return false;
    })) << "Return did not open the third folder of the filter menu";
    key(pointer, "Return");
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !menuOpen() && filterShown(); }))
        << (menuOpen() ? "the filter menu stayed open" : "no filter panel below the square's") << "; editor said:\n"
        << editor.standardError();

    // Undone and redone: the panel goes and comes back.
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    press(pointer, "Control_L", "z");
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !filterShown(); })) << "undo left the filter";
    press(pointer, {"Control_L", "Shift_L"}, "z");
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), filterShown)) << "redo did not bring the filter back";
    ASSERT_EQ(savedRanges(project), "");

    // The range's value as the row shows it, with the pointer resting on the
    // timeline's empty part: once the row has shown the same pixels for a
    // third of a second and, when a frame colour is given, its top left pixel
    // is that colour (a busy machine repaints late).
    std::optional<X11Session::Snapshot> shot;
    auto settledValue = [&](std::optional<unsigned long> frame = std::nullopt) {
        pointer.moveTo(ox + object.right + 60, oy + object.bottom + 3 * kLayerHeight);
        pointer.sync();
        const auto pick = [&](const X11Session::Snapshot& taken) {
            return area(taken, valueLeft, rangeTop + 2, valueRight, rangeTop + 20);
        };
        shot = EditorTest::waitForRest(editor, x11, main, pick, [&](const std::vector<unsigned long>& value) {
            return !frame || value.front() == *frame;
        });
        return shot ? pick(*shot) : std::vector<unsigned long>();
    };
    const std::vector<unsigned long> showsFive = settledValue();
    // The row's own frame colour, where an open edit shows its own.
    const unsigned long rowFrame = showsFive.front();

    // A click on the value opens its edit with the value selected.
    pointer.moveTo(ox + valueX - 2, oy + rangeY);
    pointer.sync();
    pointer.click(ox + valueX, oy + rangeY);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        shot = x11.snapshot(main);
        return shot && area(*shot, valueLeft, rangeTop + 2, valueRight, rangeTop + 20) != showsFive;
    })) << "the click did not open the range's edit";
    key(pointer, "2");
    key(pointer, "0");
    key(pointer, "Return");

    // The ruler above the timeline's first layer, inside the object: the
    // cursor moves within it.
    pointer.click(ox + (object.left * 3 + object.right) / 4, oy + object.top - 10);
    const std::vector<unsigned long> afterMove = settledValue(rowFrame);
    EXPECT_NE(afterMove, showsFive) << "after the cursor moved the range's row shows its old value again";

    // Focus on the tone and back on the square: the panels are made anew
    // from the project, and the row shows what the project holds. It showed
    // that already.
    pointer.click(ox + (object.left + object.right) / 2, oy + (object.top + object.bottom) / 2 + kLayerHeight);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !filterShown(); }))
        << "the tone's focus kept the filter's panel; editor said:\n"
        << editor.standardError();
    pointer.click(ox + (object.left + object.right) / 2, oy + (object.top + object.bottom) / 2);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), filterShown))
        << "the square's focus did not bring the filter's panel back; editor said:\n"
        << editor.standardError();
    EXPECT_EQ(settledValue(rowFrame), afterMove) << "the row showed another value than the project held";

    // Its "+" steps from what it shows.
    const int plusX = row.right - kMargin - (kRowPitch - 2) / 4;
    pointer.moveTo(ox + plusX - 2, oy + rangeY);
    pointer.sync();
    pointer.click(ox + plusX, oy + rangeY);
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    press(pointer, "Control_L", "s");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return savedRanges(project) == "21"; }))
        << "saved range: \"" << savedRanges(project) << "\"; editor said:\n"
        << editor.standardError();

    // The editor goes with the test.
}

} // namespace
