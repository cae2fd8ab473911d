// The object setting window in the real program: with the shared project
// open, a click on the "図形" object in the timeline focuses it and the
// setting window paints its panel's title row ("図形 [標準描画]", the input's
// panel carrying its output) in the style's "Grouping" colour, with its
// number items' rows below; deleting the object through its timeline menu
// empties the pane again. Read back from the window's pixels through Xlib;
// the pointer and keys go through XTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <vector>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/EditorProcess.h"
#include "main/GuiSteps.h"
#include "main/TestProject.h"
#include "main/TimelineObjectOnScreen.h"

namespace {

using EditorTest::Box;
using EditorTest::EditorProcess;
using EditorTest::findVideoObject;
using EditorTest::key;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";
// The shipped style's colours.
constexpr unsigned long kGrouping = 0x2a2a2a;

// Bands of rows in which at least 100 pixels turned "Grouping" since before,
// each band's height. A title row's buttons and title cover much of a narrow
// pane's row, so rows fewer than 8 apart join one band.
std::vector<int> groupingBands(const X11Session::Snapshot& before, const X11Session::Snapshot& after)
{
    std::vector<int> bands;
    int first = -1;
    int last = -1;
    for (int y = 0; y < after.height; ++y) {
        int turned = 0;
        for (int x = 0; x < after.width; ++x)
            if (after.at(x, y) == kGrouping && before.at(x, y) != kGrouping)
                ++turned;
        if (turned < 100)
            continue;
        if (first >= 0 && y - last >= 8) {
            bands.push_back(last - first + 1);
            first = -1;
        }
        if (first < 0)
            first = y;
        last = y;
    }
    if (first >= 0)
        bands.push_back(last - first + 1);
    return bands;
}

void click(TestSupport::XTestPointer& pointer, int x, int y, int button)
{
    // Two moves: the first makes the control under the pointer the hover
    // target, the second reaches its own move handler.
    pointer.moveTo(x - 2, y);
    pointer.sync();
    pointer.moveTo(x, y);
    pointer.sync();
    pointer.button(button, true);
    pointer.button(button, false);
    pointer.sync();
}

TEST(SettingWindow, FocusingTheObjectShowsItsTitleRowAndDeletingItEmptiesThePane)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path project = data.path() / "project";
    ASSERT_TRUE(TestProject::make(project, {}));

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {TestProject::projectPath(project).string()});
    ASSERT_TRUE(editor.started());
    EditorTest::ShownProject onScreen;
    ASSERT_TRUE(EditorTest::waitForTimelineObject(editor, x11, kProjectTitle, EditorTest::kStartLimit,
                                                  EditorTest::MainWindowPick::First, onScreen))
        << "the object never showed in the timeline; editor said:\n"
        << editor.standardError();
    const Window main = onScreen.main;
    const Box object = onScreen.object;

    // A click into the footer only activates the window.
    const auto [ox, oy] = x11.screenOrigin(main);
    ASSERT_TRUE(EditorTest::activateThroughFooter(editor, x11, main, *onScreen.shot,
                                                  [&](int x, int y) { click(pointer, x, y, 1); }));
    std::optional<X11Session::Snapshot> before = x11.snapshot(main);
    ASSERT_TRUE(before);

    // A click on the object focuses it: its title row (24 rows below its
    // 2-pixel separator) turns "Grouping", and each item row below it
    // (numbers, the colour, the checks) only in the 2-pixel strip under its
    // controls.
    const int objectX = ox + (object.left + object.right) / 2;
    const int objectY = oy + (object.top + object.bottom) / 2;
    click(pointer, objectX, objectY, 1);
    std::vector<int> bands;
    const bool shown = editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto now = x11.snapshot(main);
        if (!now)
            return false;
        bands = groupingBands(*before, *now);
        return !bands.empty();
    });
    ASSERT_TRUE(shown) << "no title row appeared; editor said:\n" << editor.standardError();
    ASSERT_GE(bands.size(), 2u);
    EXPECT_EQ(bands.front(), 24);
    for (std::size_t i = 1; i < bands.size(); ++i)
        EXPECT_EQ(bands[i], 2) << "band " << i;

    // The object's menu: "切り取り", "コピー", "貼り付け" (grayed with an
    // empty clipboard, so the keys pass over it), then "削除".
    std::set<Window> windows;
    for (const auto& window : x11.viewableTopLevels())
        windows.insert(window.id);
    click(pointer, objectX, objectY, 3);
    X11Session::TopLevel popup;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        for (const auto& window : x11.viewableTopLevels())
            if (windows.count(window.id) == 0 && window.overrideRedirect) {
                popup = window;
                return true;
            }
        return false;
    })) << "the object menu did not open";
    for (int step = 0; step < 3; ++step)
        key(pointer, "Down");
    key(pointer, "Return");
    const bool emptied = editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto now = x11.snapshot(main);
        return now && groupingBands(*before, *now).empty() && findVideoObject(*now).empty();
    });
    EXPECT_TRUE(emptied) << "the pane still shows a panel after the object was deleted";

    // The editor goes with the test (its unsaved change would ask first).
}

} // namespace
