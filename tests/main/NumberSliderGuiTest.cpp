// A number slider in the real program: with the shared project open and the
// setting window given the whole right-hand side, a click on the "図形"
// square focuses it; dragging the slider of its "サイズ" row to the right
// grows the white square in the preview, and Ctrl+Z brings it back to its
// size. Read back from the window's pixels through Xlib; the pointer and
// keys go through XTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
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
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";
constexpr unsigned long kGrouping = 0x2a2a2a;
// The shipped row pitch (SettingItemHeight + 2) and header width.
constexpr int kRowPitch = 24;
constexpr int kHeaderWidth = 120;
constexpr int kMargin = 4;

// The white square in the preview (the top 60 % of the window, left of the
// right-hand dock area).
Box findSquare(const X11Session::Snapshot& shot)
{
    Box box{1 << 30, 1 << 30, -1, -1};
    for (int y = 0; y < shot.height * 6 / 10; ++y)
        for (int x = shot.width / 5; x < shot.width * 3 / 4; ++x)
            if (shot.at(x, y) == 0xffffff) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Rows of the right half in which at least 100 pixels turned "Grouping":
// for each band of such rows its first row, its height and the leftmost
// pixel that turned.
struct Band {
    int top;
    int height;
    int left;
};
std::vector<Band> groupingBands(const X11Session::Snapshot& before, const X11Session::Snapshot& after)
{
    std::vector<Band> bands;
    bool open = false;
    for (int y = 0; y < after.height; ++y) {
        int turned = 0;
        int left = after.width;
        for (int x = after.width / 2; x < after.width; ++x)
            if (after.at(x, y) == kGrouping && before.at(x, y) != kGrouping) {
                ++turned;
                left = std::min(left, x);
            }
        if (turned >= 100) {
            // A row fewer than 8 rows below the band's end belongs to it:
            // the title row's buttons cover much of a narrow row.
            if (!open && !bands.empty() && y - (bands.back().top + bands.back().height) < 8) {
                bands.back().height = y - bands.back().top;
                bands.back().left = std::min(bands.back().left, left);
                open = true;
            }
            if (!open)
                bands.push_back(Band{y, 0, left});
            open = true;
            ++bands.back().height;
        } else {
            open = false;
        }
    }
    return bands;
}

TEST(NumberSliderWindow, DraggingTheSizeSliderGrowsTheSquareAndUndoShrinksIt)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {}));
    // The panel's row of "サイズ" among the rows with a control.
    const int sizeRowIndex = TestProject::settingRow("サイズ");
    ASSERT_GT(sizeRowIndex, 0);
    const auto sizeRow = static_cast<std::size_t>(sizeRowIndex);
    // The setting window alone on the right, from top to bottom.
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini", std::ios::binary)
        << "[Window.object.list]\r\nhide=1\r\n[Window.setting]\r\ntop=0\r\nbottom=1\r\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {TestProject::projectPath(folder).string()});
    ASSERT_TRUE(editor.started());
    EditorTest::ShownProject shown;
    ASSERT_TRUE(EditorTest::waitForTimelineObject(
        editor, x11, kProjectTitle, EditorTest::kStartLimit, EditorTest::MainWindowPick::LastViewableNotDialog, shown,
        [](const X11Session::Snapshot& shot) { return !findSquare(shot).empty(); }))
        << "the project never showed; editor said:\n"
        << editor.standardError();
    const Window main = shown.main;
    const Box object = shown.object;
    std::optional<X11Session::Snapshot> shot = shown.shot;

    // Activate the window (a click into the footer), then focus the object.
    const auto [ox, oy] = x11.screenOrigin(main);
    ASSERT_TRUE(
        EditorTest::activateThroughFooter(editor, x11, main, *shot, [&](int x, int y) { pointer.click(x, y); }));
    const X11Session::Snapshot before = *x11.snapshot(main);
    pointer.click(ox + (object.left + object.right) / 2, oy + (object.top + object.bottom) / 2);
    std::vector<Band> bands;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     shot = x11.snapshot(main);
                                     if (!shot)
                                         return false;
                                     bands = groupingBands(before, *shot);
                                     return bands.size() > sizeRow + 1;
                                 }))
        << "the panel's rows did not show (" << bands.size() << " bands)";
    ASSERT_EQ(bands.front().height, kRowPitch);
    // The square's size before the drag, once the preview rests: a busy
    // machine may still be fitting the preview to its pane when the square
    // first shows, and the undo below is judged against this size.
    const auto rested = EditorTest::waitForRest(editor, x11, main, [](const X11Session::Snapshot& taken) {
        const Box box = findSquare(taken);
        return std::array<int, 4>{box.left, box.top, box.right, box.bottom};
    });
    ASSERT_TRUE(rested);
    const Box square = findSquare(*rested);
    ASSERT_FALSE(square.empty()) << "the square went from the preview";

    // Each row ends in its 2-pixel strip: the "サイズ" row lies above the
    // strip of its index; its one slider fills the row right of the header.
    const Band& strip = bands[sizeRow + 1];
    const int rowCentre = strip.top - (kRowPitch - 2) / 2;
    const int paneLeft = bands.front().left;
    const int sliderX = paneLeft + kHeaderWidth + 2 * kMargin + 40;
    const int x = ox + sliderX;
    const int y = oy + rowCentre;
    pointer.moveTo(x - 2, y);
    pointer.sync();
    pointer.moveTo(x, y);
    pointer.sync();
    pointer.button(1, true);
    pointer.sync();
    for (int step = 1; step <= 8; ++step) {
        pointer.moveTo(x + 5 * step, y);
        pointer.sync();
    }
    pointer.button(1, false);
    pointer.sync();
    Box grown;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     shot = x11.snapshot(main);
                                     if (!shot)
                                         return false;
                                     grown = findSquare(*shot);
                                     return !grown.empty() && grown.width() > square.width() + 4;
                                 }))
        << "the square did not grow from " << square.width() << " pixels (now " << grown.width() << "); editor said:\n"
        << editor.standardError();

    // Saved, the project shows which item changed: "サイズ", not "拡大率".
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    EditorTest::press(pointer, "Control_L", "s");
    auto savedLine = [&](const std::string& key) {
        std::ifstream in(TestProject::projectPath(folder), std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1, line.find_last_not_of('\r') - key.size());
        return std::string();
    };
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return savedLine("サイズ") != "60"; }))
        << "the saved size stays " << savedLine("サイズ");
    EXPECT_EQ(savedLine("拡大率"), "100.000");

    // One undo: the square has its size again.
    EditorTest::press(pointer, "Control_L", "z");
    Box restored;
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     shot = x11.snapshot(main);
                                     if (!shot)
                                         return false;
                                     restored = findSquare(*shot);
                                     return restored.width() == square.width();
                                 }))
        << "after the undo the square is " << restored.width() << " pixels wide, not " << square.width();

    // The editor goes with the test.
}

} // namespace
