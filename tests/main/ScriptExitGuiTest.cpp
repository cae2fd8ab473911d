// The real program while a script never ends: a project whose text object
// holds "<?while true do end?>", and one whose script control runs
// "while true do end", opened from the command line. Once the preview's
// frame spins on the object worker (the thread has run for seconds),
// "ファイル" → "終了" ends the program within seconds with exit code 0,
// the main ini is written and the log names the failed run; and
// "ファイル" → "プロジェクトを開く" opens another project, whose window
// title then shows. The pointer and keys go through XTest.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

// Last: Xlib's macros.
#include "main/BusyProjectWindow.h"

namespace {

using EditorTest::HostileProject;

class ScriptExitWindow : public EditorTest::SpinningProjectWindow,
                         public testing::WithParamInterface<HostileProject> {};

INSTANTIATE_TEST_SUITE_P(Projects, ScriptExitWindow,
                         testing::Values(EditorTest::kSpinningText, EditorTest::kSpinningScriptControl),
                         [](const testing::TestParamInfo<HostileProject>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(ScriptExitWindow, ExitEndsTheProgramWhileAScriptNeverEndsAndWritesTheMainIni)
{
    ASSERT_NO_FATAL_FAILURE(startSpinning(GetParam().objects));

    ASSERT_TRUE(EditorTest::chooseExitFromFileMenu(x11, *editor, keys, main)) << "the File menu did not open";
    // A few seconds; the broken program never ends (killed at the end).
    const auto status = editor->waitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the program did not end; editor said:\n" << editor->standardError();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

    EXPECT_TRUE(mainIniWritten());
    const std::string log = editor->standardError();
    EXPECT_NE(log.find("script exception: script run interrupted."), std::string::npos) << log;
    EXPECT_NE(log.find(GetParam().failedRunPlace), std::string::npos) << log;
}

TEST_P(ScriptExitWindow, OpeningAnotherProjectWhileAScriptNeverEndsShowsIt)
{
    const std::filesystem::path next = data.path() / "next.vop2";
    std::ofstream(next, std::ios::binary) << EditorTest::spinningProjectText(next.string(), "");
    ASSERT_NO_FATAL_FAILURE(startSpinning(GetParam().objects));

    // "ファイル" → "プロジェクトを開く", the other project's path in the dialog.
    const Window dialog = EditorTest::chooseFromFileMenu(x11, *editor, keys, main, 2);
    ASSERT_NE(dialog, 0u) << "no open dialog; editor said:\n" << editor->standardError();
    ASSERT_TRUE(EditorTest::answerFileDialog(x11, *editor, keys, dialog, next))
        << "the open dialog did not take the path";
    // The broken program waits for the spinning frame for ever.
    EXPECT_NE(EditorTest::waitForMainWindowTitled(*editor, x11, "next.vop2", std::chrono::seconds(60)), 0u)
        << "the project was not opened; editor said:\n"
        << editor->standardError();
    const std::string log = editor->standardError();
    EXPECT_NE(log.find("script exception: script run interrupted."), std::string::npos) << log;
    EXPECT_NE(log.find("abandoned video frame"), std::string::npos) << log;

    const auto status = EditorTest::closeEditorWindows(*editor, x11, "next.vop2");
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_EQ(*status, 0);
}

} // namespace
