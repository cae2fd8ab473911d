// The real program given a project it cannot read (a scene 0 pixels wide):
// after its main window it shows one error box "Vomira Skorva2" with
// "プロジェクトの読み込みに失敗しました"; Enter, typed through XTest, closes
// the box, the editor runs on, and closing the main window ends it with
// status 0. Run under xvfb-run; the box's text is read from the error line
// the editor writes to standard error as it shows the box.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;
using ::testing::HasSubstr;

TEST(ProjectLoadFailure, ShowsOneErrorBoxThatEnterClosesAndTheEditorRunsOn)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer keyboard;
    ASSERT_TRUE(keyboard.usable());
    TestSupport::TempFolder folder;
    const std::filesystem::path data = folder.makeFolder("data");
    std::filesystem::create_directories(data / "vomira2");
    // Error lines go to standard error too.
    folder.write("data/vomira2/vomira2.ini", "[Logger]\r\nDebuggerLogLevel=4\r\n");
    const std::filesystem::path project = folder.write("broken.vop2",
                                                       "[scene.0]\r\nscene=0\r\nvideo.width=0\r\nvideo.height=480\r\n"
                                                       "video.rate=30\r\nvideo.scale=1\r\n");

    EditorProcess editor(folder.path(), {{"XDG_DATA_HOME", data.string()}}, {project.string()});
    ASSERT_TRUE(editor.started());

    Window mainWindow = 0;
    std::set<Window> boxes;
    bool boxBeforeMainWindow = false;
    auto look = [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle)) {
            if (!x11.isDialog(window)) {
                mainWindow = window;
            } else if (boxes.insert(window).second && mainWindow == 0) {
                boxBeforeMainWindow = true;
            }
        }
    };
    ASSERT_TRUE(editor.waitUntil(EditorTest::kStartLimit, [&] {
        look();
        return mainWindow != 0 && !boxes.empty();
    })) << "no main window and error box";
    EXPECT_FALSE(boxBeforeMainWindow);
    const Window box = *boxes.begin();

    // Enter goes to the box once it has the keyboard.
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return x11.hasInputFocus(box); }))
        << "the box never took the keyboard";
    keyboard.key("Return", true);
    keyboard.key("Return", false);
    keyboard.sync();
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(box); }))
        << "Enter did not close the box";

    // The editor runs on with its main window; no second box came.
    look();
    EXPECT_TRUE(x11.isViewable(mainWindow));
    EXPECT_EQ(boxes.size(), 1u);

    x11.requestClose(mainWindow);
    const auto status = editor.waitForExit(std::chrono::seconds(60), look);
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_THAT(editor.standardError(), HasSubstr("show error dialog.\nプロジェクトの読み込みに失敗しました"));
}

} // namespace
