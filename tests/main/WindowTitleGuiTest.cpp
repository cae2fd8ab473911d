// The real program in a (virtual) window system names its main window after
// the project file it opened: the file's name with its extension, as a window
// manager reads the title through Xlib. Run under xvfb-run.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "support/TempFolder.h"

#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

TEST(WindowTitle, NamesTheProjectFileOpenedFromTheCommandLine)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder data;
    // The least project file: scene 0 with its required sizes and rates.
    const std::filesystem::path project =
        data.write("song.mix.vop2",
                   "[project]\r\n[scene.0]\r\nscene=0\r\nvideo.width=640\r\nvideo.height=360\r\n"
                   "video.rate=30\r\nvideo.scale=1\r\n");
    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());

    // Boxes before the main window (start-up warnings) are dismissed as a
    // user would; the main window, once it carries the file's name, is
    // closed, which ends the editor.
    bool titled = false;
    std::set<Window> closed;
    const auto status = editor.waitForExit(EditorTest::kStartLimit, [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle))
            if (x11.isDialog(window) && closed.insert(window).second)
                x11.requestClose(window);
        for (Window window : x11.findWindows("song.mix.vop2")) {
            titled = true;
            if (closed.insert(window).second)
                x11.requestClose(window);
        }
    });
    ASSERT_TRUE(status) << "the editor did not end; titled: " << titled << "\n" << editor.standardError();
    EXPECT_TRUE(titled) << editor.standardError();
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

} // namespace
