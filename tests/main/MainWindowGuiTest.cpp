// The real program in a (virtual) window system: it starts, opens its main
// window, and closing that window ends it cleanly with exit code 0; the
// window shows the shipped style's background and footer, keeps its
// minimum size and opens maximised when the configuration says so. Run under
// xvfb-run; the window is found, read and closed through Xlib, as a window
// manager would close it (WM_DELETE_WINDOW).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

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

// A colour key of section "Color" of the style file shipped beside the
// editor, as a number 0xRRGGBB.
unsigned long shippedColour(const std::string& key)
{
    std::ifstream in(std::filesystem::path(VOMIRA_EDITOR_PATH).parent_path() / "style.conf");
    std::string line;
    bool colour = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            colour = line == "[Color]";
        else if (colour && line.rfind(key + "=", 0) == 0)
            return std::stoul(line.substr(key.size() + 1, 6), nullptr, 16);
    }
    ADD_FAILURE() << "no " << key << " in the shipped style";
    return 0;
}

// Ends the editor as a user would, closing every window it shows.
void closeEditor(X11Session& x11, EditorProcess& editor)
{
    std::set<Window> closed;
    const auto status = editor.waitForExit(std::chrono::seconds(60), [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle))
            if (closed.insert(window).second)
                x11.requestClose(window);
    });
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(MainWindow, ShowsTheShippedBackgroundAndFooterInItsClientArea)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder data;
    const unsigned long background = shippedColour("Background");
    const unsigned long border = shippedColour("WindowBorder");
    const unsigned long footer = shippedColour("Footer");

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}});
    ASSERT_TRUE(editor.started());
    // The window maps, then its first paint reaches the server: read until
    // the pixels show it (or the time is up).
    Window main = 0;
    std::vector<unsigned long> seen;
    const bool painted = editor.waitUntil(std::chrono::seconds(90), [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle))
            if (!x11.isDialog(window))
                main = window;
        if (main == 0)
            return false;
        const auto [width, height] = x11.size(main);
        const auto pixels =
            x11.pixels(main, {{width / 2, height / 3}, {0, height / 3}, {width / 2, height - 12}, {width / 2, 2}});
        if (pixels)
            seen = *pixels;
        return pixels && (*pixels)[0] == background && (*pixels)[2] == footer;
    });
    ASSERT_NE(main, 0u) << "the main window never mapped";
    EXPECT_TRUE(painted) << std::hex << (seen.empty() ? 0 : seen[0]) << " " << (seen.empty() ? 0 : seen[2]);
    ASSERT_EQ(seen.size(), 4u);
    // The left edge is the frame of the empty window.
    EXPECT_EQ(seen[1], border);
    // The menu bar sits above the client area: the top rows are neither the
    // client's frame nor its background.
    EXPECT_NE(seen[3], border);
    EXPECT_NE(seen[3], background);
    closeEditor(x11, editor);
}

TEST(MainWindow, OpensMaximisedWhenTheConfigurationSaysSoAndKeepsItsMinimumSize)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder data;
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini", std::ios::binary) << "[Window]\r\nzoom=1\r\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}});
    ASSERT_TRUE(editor.started());
    Window main = 0;
    std::vector<std::string> state;
    const bool maximised = editor.waitUntil(std::chrono::seconds(90), [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle))
            if (!x11.isDialog(window))
                main = window;
        if (main == 0)
            return false;
        state = x11.atomNames(main, "_NET_WM_STATE");
        return std::count(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_HORZ") == 1 &&
               std::count(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_VERT") == 1;
    });
    ASSERT_NE(main, 0u) << "the main window never mapped";
    EXPECT_TRUE(maximised);
    EXPECT_EQ(x11.minimumSize(main), std::make_pair(256, 256));
    closeEditor(x11, editor);
}

} // namespace
