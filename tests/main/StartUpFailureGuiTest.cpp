// The real program when it cannot run: a data folder it cannot use, a main
// ini it cannot write at the end, no display at all. Each shows what went
// wrong (the exception box when there is a screen, standard error always)
// and ends with status 1 rather than 0 or an abort. Run under xvfb-run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "support/TempFolder.h"

#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// What the watcher saw of the editor's windows.
struct Seen {
    bool mainWindow = false;
    int exceptionBoxes = 0;
};

// Closes every exception box as a user would; the main window is closed
// when closeMainWindow says so.
std::function<void()> watchWindows(const X11Session& x11, Seen& seen, const std::function<bool()>& closeMainWindow)
{
    auto closed = std::make_shared<std::set<Window>>();
    return [&x11, &seen, closeMainWindow, closed] {
        for (Window window : x11.findWindows(EditorTest::kExceptionTitle)) {
            if (closed->insert(window).second) {
                ++seen.exceptionBoxes;
                x11.requestClose(window);
            }
        }
        for (Window window : x11.findWindows(EditorTest::kMainTitle)) {
            if (x11.isDialog(window))
                continue;
            seen.mainWindow = true;
            if (closeMainWindow() && closed->insert(window).second)
                x11.requestClose(window);
        }
    };
}

void expectExitStatusOne(const std::optional<int>& status)
{
    ASSERT_TRUE(status) << "the editor did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
}

TEST(StartUpFailure, UnusableDataFolderShowsTheExceptionBoxAndEndsWithStatusOne)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder folder;
    // The data folder would lie below a plain file.
    const std::filesystem::path dataHome = folder.write("not-a-folder", "");

    EditorProcess editor(folder.path(), {{"XDG_DATA_HOME", dataHome.string()}});
    ASSERT_TRUE(editor.started());
    Seen seen;
    const auto status = editor.waitForExit(EditorTest::kStartLimit, watchWindows(x11, seen, [] { return false; }));

    expectExitStatusOne(status);
    EXPECT_EQ(seen.exceptionBoxes, 1);
    EXPECT_FALSE(seen.mainWindow);
    // The box's title and text on standard error, the folder it tried to
    // make in the note.
    const std::string folderTried = (dataHome / "vomira2").string();
    const std::string standardError = editor.standardError();
    EXPECT_THAT(standardError,
                HasSubstr(std::string(EditorTest::kExceptionTitle) + "\nSHCreateDirectory() failed.\n\n[Note]\n"));
    EXPECT_THAT(standardError, EndsWith("\n" + folderTried + "\n\n[Place]\nSystem::File::createDirectory()\n"));
}

TEST(StartUpFailure, MainIniThatCannotBeWrittenShowsTheExceptionBoxAtTheEndAndEndsWithStatusOne)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder folder;
    const std::filesystem::path dataHome = folder.makeFolder("xdg");
    const std::filesystem::path data = dataHome / "vomira2";

    EditorProcess editor(folder.path(), {{"XDG_DATA_HOME", dataHome.string()}});
    ASSERT_TRUE(editor.started());
    // Once the main window is up and start-up has written the default
    // palette (the last file it writes, after the window shows), the data
    // folder becomes a plain file; then the window is closed.
    bool replaced = false;
    Seen seen;
    const auto status =
        editor.waitForExit(EditorTest::kStartLimit, watchWindows(x11, seen, [&] {
                               if (!replaced && !std::filesystem::exists(data / "Default" / "default.palette"))
                                   return false;
                               if (!replaced) {
                                   std::filesystem::rename(data, folder.path() / "moved");
                                   folder.write("xdg/vomira2", "");
                                   replaced = true;
                               }
                               return true;
                           }));

    expectExitStatusOne(status);
    EXPECT_TRUE(seen.mainWindow);
    EXPECT_EQ(seen.exceptionBoxes, 1);
    const std::string standardError = editor.standardError();
    EXPECT_THAT(standardError, HasSubstr(std::string(EditorTest::kExceptionTitle) + "\n"));
    EXPECT_THAT(standardError, HasSubstr((data / "vomira2.ini").string()));
}

struct NoDisplayCase {
    const char* name;
    std::optional<std::string> display; // DISPLAY; nothing: unset
    const char* line;                   // how the last line begins
};

void PrintTo(const NoDisplayCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartUpWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(StartUpWithoutDisplay, PrintsOneLineAndEndsWithStatusOne)
{
    const NoDisplayCase& c = GetParam();
    TestSupport::TempFolder folder;
    EditorProcess editor(folder.path(), {{"XDG_DATA_HOME", folder.str()},
                                         {"DISPLAY", c.display},
                                         {"WAYLAND_DISPLAY", std::nullopt},
                                         {"QT_QPA_PLATFORM", std::nullopt}});
    ASSERT_TRUE(editor.started());

    expectExitStatusOne(editor.waitForExit(EditorTest::kStartLimit));
    std::string standardError = editor.standardError();
    ASSERT_FALSE(standardError.empty());
    ASSERT_EQ(standardError.back(), '\n');
    standardError.pop_back();
    const std::string lastLine = standardError.substr(standardError.rfind('\n') + 1);
    EXPECT_THAT(lastLine, StartsWith(c.line));
    if (!c.display) {
        // Nothing but that line: the window system was never tried.
        EXPECT_EQ(standardError, lastLine);
        EXPECT_THAT(lastLine, HasSubstr("QT_QPA_PLATFORM=offscreen"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpWithoutDisplay,
    ::testing::Values(NoDisplayCase{"NoDisplayVariable", std::nullopt, "vomira2: no display to open the window on: "},
                      // A display number nobody serves.
                      NoDisplayCase{"UnreachableDisplay", std::string(":9876"),
                                    "vomira2: the window system could not be started (DISPLAY=:9876, "}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

} // namespace
