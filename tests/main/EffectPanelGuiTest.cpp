// An effect panel in the real program, with the shared project open and its
// "図形" square focused:
// - a click on the enable check at the right end of the square's title row
//   takes the square out of the preview (the frame turns black), Ctrl+S
//   saves the project with the input's "effect.disable=1", and Ctrl+Z
//   brings the square back in place, as it showed before (focused, with its
//   outline);
// - with the square drawn as an outline (line width 20), a click on the
//   label of its "角を丸くする" check rounds its corners (its top-left
//   corner turns dark), and Ctrl+Z squares them again. Pixels are
// read through Xlib, the saved file through Python's configparser; the
// pointer and keys go through XTest.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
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
using EditorTest::findVideoObject;
using EditorTest::press;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";
// The shipped style's "Grouping".
// The shipped SettingItemHeight: the title row's buttons are this wide
// apart, and the enable check, the rightmost, is 6 narrower.
constexpr int kButtonSize = 22;

// Whether every pixel of the frame's place in the window is black.
bool frameIsBlack(const X11Session::Snapshot& shot, std::pair<int, int> at)
{
    for (int y = 0; y < TestProject::kHeight; ++y)
        for (int x = 0; x < TestProject::kWidth; ++x)
            if (!TestProject::near(static_cast<std::uint32_t>(shot.at(at.first + x, at.second + y)), 0, 2))
                return false;
    return true;
}

// Whether the frame's place shows the same pixels in both snapshots.
bool sameFrame(const X11Session::Snapshot& a, const X11Session::Snapshot& b, std::pair<int, int> at)
{
    for (int y = 0; y < TestProject::kHeight; ++y)
        for (int x = 0; x < TestProject::kWidth; ++x)
            if (!TestProject::near(static_cast<std::uint32_t>(a.at(at.first + x, at.second + y)),
                                   static_cast<std::uint32_t>(b.at(at.first + x, at.second + y)), 2))
                return false;
    return true;
}

// Whether the frame's place shows the rendered frame alone, without the
// focused object's marks over it.
bool showsPlainFrame(const X11Session::Snapshot& shot, const TestProject::Picture& frame, std::pair<int, int> at)
{
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (!TestProject::near(static_cast<std::uint32_t>(shot.at(at.first + x, at.second + y)), frame.at(x, y), 2))
                return false;
    return true;
}

// Replaces the first line equal to from in the file by to; false when none.
bool replaceLine(const std::filesystem::path& path, const std::string& from, const std::string& to)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t at = text.find(from + "\r\n");
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return true;
}

// Whether the pixel is near black, near white.
bool dark(unsigned long rgb)
{
    return TestProject::near(static_cast<std::uint32_t>(rgb), 0, 40);
}
bool white(unsigned long rgb)
{
    return TestProject::near(static_cast<std::uint32_t>(rgb), 0xFFFFFF, 40);
}

// The top-left pixel of the hollow square (60 wide, a white line of 20
// around a black middle, on black); (-1, -1) when not found.
std::pair<int, int> findHollowSquare(const X11Session::Snapshot& shot)
{
    for (int y = 1; y + 60 < shot.height; ++y)
        for (int x = 1; x + 60 < shot.width; ++x) {
            if (!white(shot.at(x, y)) || !dark(shot.at(x - 1, y)) || !dark(shot.at(x, y - 1)))
                continue;
            if (white(shot.at(x + 59, y)) && white(shot.at(x, y + 59)) && white(shot.at(x + 59, y + 59)) &&
                white(shot.at(x + 19, y + 19)) && dark(shot.at(x + 30, y + 30)) && dark(shot.at(x + 60, y)))
                return {x, y};
        }
    return {-1, -1};
}

// Whether the 64-pixel square from (x, y) shows the same pixels in both.
bool sameSquare(const X11Session::Snapshot& a, const X11Session::Snapshot& b, int x0, int y0)
{
    for (int y = y0; y < y0 + 64; ++y)
        for (int x = x0; x < x0 + 64; ++x)
            if (!TestProject::near(static_cast<std::uint32_t>(a.at(x, y)), static_cast<std::uint32_t>(b.at(x, y)), 2))
                return false;
    return true;
}

// The "effect.disable" value of the project's effect sections named
// "図形" (-1 when there is none, 0 when the flag is absent).
int savedDisable(const std::filesystem::path& path)
{
    return TestProject::readSavedNumber(path,
                                        "v=[int(c.get(s, 'effect.disable', fallback='0')) for s in c.sections() "
                                        "if c.get(s, 'effect.name', fallback='') == '図形']; print(v[0] if v else -1)",
                                        -2);
}

TEST(EffectPanelWindow, TheEnableCheckHidesTheSquareSavesTheFlagAndUndoBringsItBack)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {TestProject::kCursorFrame}));
    const TestProject::Picture frame = TestProject::readFrame(folder, TestProject::kCursorFrame);
    ASSERT_EQ(frame.width, TestProject::kWidth);
    const std::filesystem::path project = TestProject::projectPath(folder);
    ASSERT_EQ(savedDisable(project), 0);

    // The picture at 100 %: one window pixel per frame pixel.
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini") << "[Window.preview]\nDisplayZoom=100\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    // A click into the footer only activates the window; focusing the
    // object shows its input's title row.
    const EditorTest::FocusedPanel panel = EditorTest::focusObjectPanel(
        editor, x11, kProjectTitle,
        [&](const X11Session::Snapshot& shot) {
            return TestProject::find(shot.rgb, shot.width, shot.height, frame, 2);
        },
        [&](int x, int y) { pointer.click(x, y); });
    ASSERT_TRUE(panel.failure.empty()) << panel.failure;
    const Window main = panel.main;
    const std::pair<int, int> at = panel.picture;
    const int ox = panel.originX;
    const int oy = panel.originY;
    const std::pair<int, int> row{panel.title.top, panel.title.right};

    // The preview as it shows the focused square with its marks: on a busy
    // machine the frame can show a while before the marks come over it.
    std::optional<X11Session::Snapshot> focused;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     focused = x11.snapshot(main);
                                     return focused && !frameIsBlack(*focused, at) &&
                                            !showsPlainFrame(*focused, frame, at);
                                 }))
        << "the focused square's marks did not show; editor said:\n"
        << editor.standardError();

    // The enable check: the rightmost button, buttonSize - 6 wide, ending 6
    // pixels before the row's right edge; its buttons run from 4 below the
    // row's top.
    const int checkX = row.second + 1 - kButtonSize + (kButtonSize - 6) / 2;
    const int checkY = row.first + 4 + (kButtonSize - 6) / 2;
    pointer.click(ox + checkX, oy + checkY);
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const auto now = x11.snapshot(main);
                                     return now && frameIsBlack(*now, at);
                                 }))
        << "the square stayed in the preview; editor said:\n"
        << editor.standardError();

    press(pointer, "Control_L", "s");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return savedDisable(project) == 1; }))
        << "the saved project has effect.disable=" << savedDisable(project);

    press(pointer, "Control_L", "z");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const auto now = x11.snapshot(main);
                                     return now && sameFrame(*now, *focused, at);
                                 }))
        << "undo did not bring the square back; editor said:\n"
        << editor.standardError();

    // The editor goes with the test (its unsaved undo would ask first).
}

TEST(EffectPanelWindow, ALabelClickRoundsTheSquaresCornersAndUndoSquaresThem)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {}));
    const std::filesystem::path project = TestProject::projectPath(folder);
    // A line of 20: the square is drawn as an outline, whose corners the
    // check rounds (a filled square has none to round).
    ASSERT_TRUE(replaceLine(project, "ライン幅=4000", "ライン幅=20"));

    std::filesystem::create_directories(data.path() / "vomira2");
    // A window of the whole virtual screen: the check's row lies below the
    // square's number and colour rows.
    std::ofstream(data.path() / "vomira2" / "vomira2.ini")
        << "[Window]\nw=1600\nh=1000\n[Window.preview]\nDisplayZoom=100\n";
    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    // A click into the footer only activates the window; focusing the
    // object shows its input's title row.
    const EditorTest::FocusedPanel panel = EditorTest::focusObjectPanel(
        editor, x11, kProjectTitle, [&](const X11Session::Snapshot& shot) { return findHollowSquare(shot); },
        [&](int x, int y) { pointer.click(x, y); });
    ASSERT_TRUE(panel.failure.empty()) << panel.failure;
    const Window main = panel.main;
    std::pair<int, int> square = panel.picture;
    const int ox = panel.originX;
    const int oy = panel.originY;
    const std::pair<int, int> row{panel.title.top, panel.title.right};

    // The square's top-right corner (the focus object's marks in the
    // preview lie at its left and middle): white while it is square. The
    // square is looked for again in each snapshot where it can be found: on
    // a busy machine the first picture found may be one the window showed
    // before its panes took their places.
    std::optional<X11Session::Snapshot> focused;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     focused = x11.snapshot(main);
                                     if (!focused)
                                         return false;
                                     if (const std::pair<int, int> found = findHollowSquare(*focused); found.first >= 0)
                                         square = found;
                                     return white(focused->at(square.first + 58, square.second + 1)) &&
                                            white(focused->at(square.first + 50, square.second + 9));
                                 }))
        << "the focused square's corner is not white; the square was first found at (" << panel.picture.first << ", "
        << panel.picture.second << "), last at (" << square.first << ", " << square.second << "); editor said:\n"
        << editor.standardError();
    const int cornerX = square.first + 58;
    const int cornerY = square.second + 1;

    // The check's row follows the rows the panel shows above it (the
    // output's numbers, then the input's items before it); a click anywhere
    // on it, here on its label, toggles it.
    const int rowsAboveTheCheck = TestProject::settingRow("角を丸くする");
    ASSERT_GT(rowsAboveTheCheck, 0);
    const int panelTop = row.first - 2;
    pointer.click(ox + row.second - 40, oy + panelTop + 26 + rowsAboveTheCheck * 24 + 12);
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const auto now = x11.snapshot(main);
                                     return now && dark(now->at(cornerX, cornerY)) &&
                                            white(now->at(cornerX - 8, cornerY + 8));
                                 }))
        << "the square's corners did not round; editor said:\n"
        << editor.standardError();

    press(pointer, "Control_L", "z");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const auto now = x11.snapshot(main);
                                     return now && sameSquare(*now, *focused, square.first - 2, square.second - 2);
                                 }))
        << "undo did not square the corners again; editor said:\n"
        << editor.standardError();
}

} // namespace
