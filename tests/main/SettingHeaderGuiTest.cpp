// The setting window's header row in the real program, with the shared
// project open and its tone object focused (so that the preview shows the
// square without the focus marks, exactly as rendered headless):
// - a click just right of the section gauge's bar end jumps the cursor to
//   the object's last frame, and one just left of its start to its first:
//   the preview shows each of those frames as the editor's PNG writer
//   rendered them;
// - with the square focused, the "+" button beside the gauge opens the
//   filter menu; a filter chosen from it joins the square's chain, and Ctrl+S
//   saves it (the object's sections counted by Python's configparser).
// Pixels are read through Xlib; the pointer and keys go through XTest.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"

#include "main/EditorProcess.h"
#include "main/GuiSteps.h"
#include "main/TimelineObjectOnScreen.h"

namespace {

using EditorTest::key;

using EditorTest::Box;
using EditorTest::EditorProcess;
using EditorTest::findVideoObject;
using EditorTest::isVideoObject;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";
// The shipped style: "Grouping", the row pitch of the timeline and the
// setting window's header height.
constexpr int kLayerHeight = 24;
constexpr int kHeaderHeight = 40;
// The header's parts at that height: q = 10; the gauge ends 40 - 15 = 25
// pixels short of the row's end and keeps a margin of 10 on both sides; its
// drawing starts 9 below the top with a marker strip of 7; the button is 20
// wide from y 10.
constexpr int kGaugeShort = 25;
constexpr int kGaugeMargin = 10;
constexpr int kGaugeBarTop = 9 + 7;
constexpr int kButtonCentreX = 15; // from the row's end
constexpr int kButtonCentreY = 20;
constexpr int kLastFrame = 59;

bool showsFrame(const X11Session::Snapshot& shot, std::pair<int, int> at, const TestProject::Picture& frame)
{
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (!TestProject::near(static_cast<std::uint32_t>(shot.at(at.first + x, at.second + y)), frame.at(x, y), 2))
                return false;
    return true;
}

// How many effect sections ("[0.N]") the square, the project's first
// object, has in the saved file; -1 when it cannot be read.
int savedSquareEffects(const std::filesystem::path& path)
{
    return TestProject::readSavedNumber(path, "print(len([s for s in c.sections() if re.fullmatch(r'0\\.[0-9]+', s)]))",
                                        -1, "configparser,re,sys");
}

TEST(SettingHeaderWindow, TheGaugeJumpsToTheObjectsEndsAndTheAddButtonAddsASavedFilter)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {0, TestProject::kCursorFrame, kLastFrame}));
    const TestProject::Picture first = TestProject::readFrame(folder, 0);
    const TestProject::Picture cursor = TestProject::readFrame(folder, TestProject::kCursorFrame);
    const TestProject::Picture last = TestProject::readFrame(folder, kLastFrame);
    ASSERT_EQ(cursor.width, TestProject::kWidth);
    ASSERT_NE(first.rgb, last.rgb) << "the square does not move";
    const std::filesystem::path project = TestProject::projectPath(folder);
    ASSERT_EQ(savedSquareEffects(project), 2);

    // The picture at 100 % and the layout unscaled: one window pixel per
    // frame pixel and per layout pixel.
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini")
        << "[Window.preview]\nDisplayZoom=100\n[Direct3D]\nHighDpiMode=0\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    // A click into the footer only activates the window; the tone lies on
    // the layer below the square, over the same frames.
    const EditorTest::FocusedPanel panel = EditorTest::focusObjectPanel(
        editor, x11, kProjectTitle,
        [&](const X11Session::Snapshot& shot) {
            return TestProject::find(shot.rgb, shot.width, shot.height, cursor, 2);
        },
        [&](int x, int y) { pointer.click(x, y); }, kLayerHeight);
    ASSERT_TRUE(panel.failure.empty()) << panel.failure;
    const Window main = panel.main;
    const std::pair<int, int> at = panel.picture;
    const Box object = panel.object;
    const int ox = panel.originX;
    const int oy = panel.originY;
    const EditorTest::TitleRow row = panel.title;

    // The header lies above the first panel's 2-pixel separator, as wide as
    // its title row.
    const int headerTop = row.top - 2 - kHeaderHeight;
    const int barLeft = row.left + kGaugeMargin;
    const int trackWidth = row.right + 1 - row.left - kGaugeShort - 2 * kGaugeMargin;
    const int gaugeY = headerTop + kGaugeBarTop + 1;
    {
        const auto now = x11.snapshot(main);
        ASSERT_TRUE(now);
        EXPECT_TRUE(isVideoObject(now->at(barLeft + trackWidth / 2, gaugeY)))
            << "no gauge bar at " << barLeft + trackWidth / 2 << ", " << gaugeY << ": " << std::hex
            << now->at(barLeft + trackWidth / 2, gaugeY);
    }

    // 4 pixels past the bar's end: the end point, which lands on the last
    // frame.
    pointer.click(ox + barLeft + trackWidth - 1 + 4, oy + gaugeY);
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const auto now = x11.snapshot(main);
                                     return now && showsFrame(*now, at, last);
                                 }))
        << "the preview does not show frame " << kLastFrame << "; editor said:\n"
        << editor.standardError();
    // 5 pixels before its start: the first frame.
    pointer.click(ox + barLeft - 5, oy + gaugeY);
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const auto now = x11.snapshot(main);
                                     return now && showsFrame(*now, at, first);
                                 }))
        << "the preview does not show frame 0; editor said:\n"
        << editor.standardError();

    // The square's add button (the tone takes no filter the editor has): its
    // menu (folders of filters); the first entry, and the first of each
    // folder it opens, is taken.
    pointer.click(ox + (object.left + object.right) / 2, oy + (object.top + object.bottom) / 2);
    const std::set<Window> windows = EditorTest::viewableWindows(x11);
    pointer.click(ox + row.right + 1 - kButtonCentreX, oy + headerTop + kButtonCentreY);
    auto popups = [&] { return EditorTest::newFramelessWindows(x11, windows); };
    auto menuOpen = [&] { return !popups().empty(); };
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), menuOpen)) << "the filter menu did not open";
    key(pointer, "Down");
    for (int depth = 0; depth < 4 && menuOpen(); ++depth) {
        // A folder opens its popup with the first entry chosen; a filter
        // closes the menu. The next key waits for one or the other.
        const std::set<Window> open = popups();
        key(pointer, "Return");
        ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
            for (Window window : popups())
                if (open.count(window) == 0)
                    return true;
            return !menuOpen();
        })) << "Return in the filter menu neither opened a folder nor closed the menu";
    }
    ASSERT_FALSE(menuOpen()) << "the filter menu stayed open";

    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    pointer.key("Control_L", true);
    key(pointer, "s");
    pointer.key("Control_L", false);
    pointer.sync();
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return savedSquareEffects(project) == 3; }))
        << "the saved square has " << savedSquareEffects(project) << " effects; editor said:\n"
        << editor.standardError();

    // The editor goes with the test.
}

} // namespace
