// The real program in a (virtual) window system: it starts, opens its main
// window, and closing that window ends it cleanly with exit code 0. Run under
// xvfb-run; the window is found and closed through Xlib, as a window manager
// would close it (WM_DELETE_WINDOW).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "support/TempFolder.h"

#include "main/EditorProcess.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

TEST(MainWindow, OpensTitledAndClosingItExitsCleanly)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder data;

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}});
    ASSERT_TRUE(editor.started());

    // Message boxes that come before the main window (start-up warnings)
    // are closed too, as a user would dismiss them.
    bool mainWindowSeen = false;
    std::set<Window> closed;
    const auto status = editor.waitForExit(std::chrono::seconds(90), [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle)) {
            if (!x11.isDialog(window))
                mainWindowSeen = true;
            if (closed.insert(window).second)
                x11.requestClose(window);
        }
    });
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_TRUE(mainWindowSeen);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    // A clean end writes the main ini.
    EXPECT_TRUE(std::filesystem::exists(data.path() / "vomira2" / "vomira2.ini"));
}

} // namespace
