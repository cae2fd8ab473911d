// The preview pane in the real program: the picture at the cursor frame of
// the shared test project equals that frame as the PNG writer renders it
// headless, and a wheel notch over the preview shows the frame before.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

// The editor names its window after the project file it opened.
const char* const kProjectTitle = "project.vop2";

// Polls snapshots of the main window until the picture shows whole (within
// 2 levels per channel); its place in the window, or (-1, -1).
std::pair<int, int> waitForPicture(X11Session& x11, EditorProcess& editor, Window& main,
                                   const TestProject::Picture& picture)
{
    std::pair<int, int> found{-1, -1};
    editor.waitUntil(EditorTest::kStartLimit, [&] {
        main = 0;
        for (Window window : x11.findWindows(kProjectTitle))
            if (!x11.isDialog(window))
                main = window;
        if (main == 0)
            return false;
        const auto shot = x11.snapshot(main);
        if (!shot)
            return false;
        found = TestProject::find(shot->rgb, shot->width, shot->height, picture, 2);
        return found.first >= 0;
    });
    return found;
}

TEST(PreviewWindow, ShowsTheCursorFrameAsRenderedAndAWheelNotchStepsBack)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path project = data.path() / "project";
    ASSERT_TRUE(TestProject::make(project, {14, 15}));
    const TestProject::Picture frame15 = TestProject::readFrame(project, 15);
    const TestProject::Picture frame14 = TestProject::readFrame(project, 14);
    ASSERT_EQ(frame15.width, TestProject::kWidth);
    ASSERT_EQ(frame15.height, TestProject::kHeight);
    ASSERT_NE(frame14.rgb, frame15.rgb) << "the square does not move";

    // The picture at 100 %: one window pixel per frame pixel.
    std::filesystem::create_directories(data.path() / "vomira2");
    // Unscaled layout (the virtual screen reports 100 dpi): one window pixel per frame pixel.
    std::ofstream(data.path() / "vomira2" / "vomira2.ini")
        << "[Window.preview]\nDisplayZoom=100\n[Direct3D]\nHighDpiMode=0\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {TestProject::projectPath(project).string()});
    ASSERT_TRUE(editor.started());
    Window main = 0;
    const auto at15 = waitForPicture(x11, editor, main, frame15);
    ASSERT_GE(at15.first, 0) << "frame 15 never showed; editor said:\n" << editor.standardError();

    // One notch up over the middle of the picture: the frame before.
    const auto [ox, oy] = x11.screenOrigin(main);
    pointer.moveTo(ox + at15.first + TestProject::kWidth / 2, oy + at15.second + TestProject::kHeight / 2);
    pointer.sync();
    pointer.button(4, true);
    pointer.button(4, false);
    pointer.sync();
    const auto at14 = waitForPicture(x11, editor, main, frame14);
    EXPECT_EQ(at14, at15) << "frame 14 did not replace frame 15 in place";

    std::set<Window> closed;
    const auto status = editor.waitForExit(std::chrono::seconds(60), [&] {
        for (Window window : x11.findWindows(kProjectTitle))
            if (closed.insert(window).second)
                x11.requestClose(window);
    });
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
}

} // namespace
