// A list choice in the real program, with the shared project open and its
// "図形" square focused: a click on the wheel button of the "図形の種類" row
// opens the drop-down list of the figures with "四角形" highlighted; a click
// on the entry above it, "円", closes the list and the preview shows the
// circle exactly as the editor renders that project headless (everywhere but
// under the focused object's marks); Ctrl+S saves "図形の種類=円" and Ctrl+Z
// brings the square back. Pixels are read through Xlib, the rendered frames
// through PIL and the saved file through Python's configparser; the pointer
// and keys go through XTest.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"

#include "main/EditorProcess.h"
#include "main/GuiSteps.h"
#include "main/TimelineObjectOnScreen.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::press;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";
// The shipped row pitch (SettingItemHeight + 2) and the title row's height
// with the panel's 2-pixel separator above it.
constexpr int kRowPitch = 24;
constexpr int kTitleHeight = 26;

std::uint32_t pixelAt(const X11Session::Snapshot& shot, std::pair<int, int> at, int x, int y)
{
    return static_cast<std::uint32_t>(shot.at(at.first + x, at.second + y));
}

// Which frame pixels the preview of the focused object covers with its
// marks: those that differ from the frame rendered headless.
std::vector<bool> markPixels(const X11Session::Snapshot& focused, std::pair<int, int> at,
                             const TestProject::Picture& frame)
{
    std::vector<bool> marks(static_cast<std::size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            marks[static_cast<std::size_t>(y) * frame.width + x] =
                !TestProject::near(pixelAt(focused, at, x, y), frame.at(x, y), 2);
    return marks;
}

// Whether the preview shows frame everywhere but under the marks, and how
// many pixels differ.
int differingPixels(const X11Session::Snapshot& shot, std::pair<int, int> at, const TestProject::Picture& frame,
                    const std::vector<bool>& marks)
{
    int differing = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (!marks[static_cast<std::size_t>(y) * frame.width + x] &&
                !TestProject::near(pixelAt(shot, at, x, y), frame.at(x, y), 2))
                ++differing;
    return differing;
}

// The highlighted entry of the open list: the run of rows whose colour, a
// quarter from the list's right edge (past the entries' short texts, before
// a scroll bar), differs from the unselected first entry's. {top, height},
// or {-1, 0}.
std::pair<int, int> highlightedEntry(const X11Session::Snapshot& list)
{
    const int x = list.width * 3 / 4;
    const unsigned long plain = list.at(x, 4);
    int top = -1;
    for (int y = 4; y < list.height - 2; ++y) {
        const bool other = list.at(x, y) != plain;
        if (other && top < 0)
            top = y;
        if (!other && top >= 0)
            return {top, y - top};
    }
    return {-1, 0};
}

// The saved "図形の種類" of the project's "図形" effect; empty when absent.
std::string savedFigure(const std::filesystem::path& path)
{
    return TestProject::readSaved(path,
                                  "v=[c.get(s, '図形の種類', fallback='') for s in c.sections() "
                                  "if c.get(s, 'effect.name', fallback='') == '図形']; print(v[0] if v else '')");
}

TEST(ListChoiceWindow, PickingTheCircleShowsItAsRenderedSavesItAndUndoBringsTheSquareBack)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {TestProject::kCursorFrame}));
    const TestProject::Picture square = TestProject::readFrame(folder, TestProject::kCursorFrame);
    ASSERT_EQ(square.width, TestProject::kWidth);
    // The same project with a circle, rendered headless.
    const std::filesystem::path circleFolder = data.path() / "circle";
    ASSERT_TRUE(TestProject::make(circleFolder, {TestProject::kCursorFrame}, "円"));
    const TestProject::Picture circle = TestProject::readFrame(circleFolder, TestProject::kCursorFrame);
    ASSERT_EQ(circle.width, TestProject::kWidth);
    const std::filesystem::path project = TestProject::projectPath(folder);
    ASSERT_EQ(savedFigure(project), "四角形");
    const int figureRow = TestProject::settingRow("図形の種類");
    ASSERT_GE(figureRow, 0);

    // The picture at 100 %: one window pixel per frame pixel; a window tall
    // enough to show the figure's rows below the output's.
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini")
        << "[Window]\nw=1600\nh=1000\n[Window.preview]\nDisplayZoom=100\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    // A click into the footer only activates the window; a click on the
    // object focuses it and shows its panel.
    const EditorTest::FocusedPanel focused = EditorTest::focusObjectPanel(
        editor, x11, kProjectTitle,
        [&](const X11Session::Snapshot& shot) {
            return TestProject::find(shot.rgb, shot.width, shot.height, square, 2);
        },
        [&](int x, int y) { pointer.click(x, y); });
    ASSERT_TRUE(focused.failure.empty()) << focused.failure;
    const Window main = focused.main;
    const std::pair<int, int> at = focused.picture;
    const int ox = focused.originX;
    const int oy = focused.originY;
    const std::pair<int, int> row{focused.title.top, focused.title.right};

    // The focused square: its marks are where it differs from the render,
    // once two snapshots in a row agree on them.
    std::vector<bool> marks;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto now = x11.snapshot(main);
        if (!now)
            return false;
        std::vector<bool> seen = markPixels(*now, at, square);
        const bool settled = std::find(seen.begin(), seen.end(), true) != seen.end() && seen == marks;
        marks = std::move(seen);
        return settled;
    })) << "the preview never showed the focus marks";

    // The wheel button fills the row right of the header.
    std::set<Window> windows;
    for (const auto& window : x11.viewableTopLevels())
        windows.insert(window.id);
    const int panelTop = row.first - 2;
    const int rowY = panelTop + kTitleHeight + figureRow * kRowPitch + (kRowPitch - 2) / 2;
    pointer.click(ox + row.second - 40, oy + rowY);
    X11Session::TopLevel popup;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     for (const auto& window : x11.viewableTopLevels())
                                         if (windows.count(window.id) == 0 && window.overrideRedirect) {
                                             popup = window;
                                             return true;
                                         }
                                     return false;
                                 }))
        << "the list did not open; editor said:\n"
        << editor.standardError();

    // "四角形" (third) is highlighted; "円" is the entry above it.
    std::pair<int, int> highlight{-1, 0};
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto shot = x11.snapshot(popup.id);
        if (!shot)
            return false;
        highlight = highlightedEntry(*shot);
        return highlight.first >= 0 && highlight.second >= 8;
    })) << "no entry of the list is highlighted";
    EXPECT_NEAR(highlight.first, 2 + 2 * highlight.second, 2) << "the highlighted entry is not the third";
    pointer.click(popup.x + popup.width / 2, popup.y + highlight.first - highlight.second / 2);

    int differing = -1;
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const auto now = x11.snapshot(main);
                                     differing = now ? differingPixels(*now, at, circle, marks) : -1;
                                     return differing == 0;
                                 }))
        << differing << " preview pixels differ from the circle rendered headless; editor said:\n"
        << editor.standardError();

    press(pointer, "Control_L", "s");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return savedFigure(project) == "円"; }))
        << "the saved project has 図形の種類=" << savedFigure(project);

    press(pointer, "Control_L", "z");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const auto now = x11.snapshot(main);
                                     return now && differingPixels(*now, at, square, marks) == 0;
                                 }))
        << "undo did not bring the square back; editor said:\n"
        << editor.standardError();

    // The editor goes with the test (its unsaved undo would ask first).
}

} // namespace
