// The real program with FIFOs named as input, filter and output plug-ins in
// its "Plugin" folder, which the user trusted before (module.ini): each is
// refused at once as a library that cannot be loaded is, with its box, and
// start-up goes on to the main window; closing it ends the editor with
// status 0. The loader waited on the first FIFO for ever and the window
// never came. Run under xvfb-run; the boxes' texts are read from the lines
// the editor writes to standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/TempFolder.h"

#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;
using ::testing::HasSubstr;

TEST(PluginFolderFifoWindow, TrustedFifosNamedAsPluginsAreRefusedAndTheWindowShows)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder folder;
    const std::filesystem::path dataHome = folder.makeFolder("xdg");
    const std::filesystem::path plugins = dataHome / "vomira2" / "Plugin";
    std::filesystem::create_directories(plugins);
    std::string trusted;
    for (const char* name : {"fifo.voi2", "fifo.vof2", "fifo.voo2"}) {
        ASSERT_EQ(::mkfifo((plugins / name).c_str(), 0644), 0) << name;
        trusted += std::string("[") + name + "]\r\ntrust=1\r\n";
    }
    folder.write("xdg/vomira2/module.ini", trusted);
    // Information lines go to standard error too.
    folder.write("xdg/vomira2/vomira2.ini", "[Logger]\r\nDebuggerLogLevel=2\r\n");

    EditorProcess editor(folder.path(), {{"XDG_DATA_HOME", dataHome.string()}});
    ASSERT_TRUE(editor.started());
    // Every box is answered as a user would; the main window, shown from
    // the start, is closed once the three boxes were.
    int boxes = 0;
    bool mainClosed = false;
    std::set<Window> answered;
    const auto status = editor.waitForExit(EditorTest::kStartLimit, [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle)) {
            if (!x11.isViewable(window))
                continue;
            if (x11.isDialog(window)) {
                if (answered.insert(window).second) {
                    ++boxes;
                    x11.requestClose(window);
                }
            } else if (boxes == 3 && !mainClosed) {
                mainClosed = true;
                x11.requestClose(window);
            }
        }
    });
    ASSERT_TRUE(status) << "the editor did not end; it said:\n" << editor.standardError();
    EXPECT_TRUE(mainClosed) << editor.standardError();
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << editor.standardError();
    EXPECT_EQ(boxes, 3) << editor.standardError();
    const std::string said = editor.standardError();
    for (const char* refused :
         {"failed to register input plugin. [class Plugin::ExternalInputPlugin]\n\nLoadLibrary() failed.",
          "failed to register filter plugin.\n\nLoadLibrary() failed.",
          "failed to register output plugin. [class Plugin::ExternalOutputPlugin]\n\nLoadLibrary() failed."})
        EXPECT_THAT(said, HasSubstr(refused));
    for (const char* name : {"fifo.voi2", "fifo.vof2", "fifo.voo2"})
        EXPECT_THAT(said,
                    HasSubstr((plugins / name).string() + ": cannot open shared object file: not a regular file"));
}

} // namespace
