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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

struct HostileProject {
    const char* name;
    const char* objects;
    const char* failedRunPlace;
};

// 320 x 180 at 30/1, one object over 60 frames.
std::string projectText(const std::string& path, const char* objects)
{
    return "[project]\r\nfile=" + path +
           "\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=320\r\nvideo.height=180\r\n"
           "video.rate=30\r\nvideo.scale=1\r\naudio.rate=48000\r\ncursor.frame=15\r\ndisplay.frame=0\r\n"
           "display.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n" +
           objects;
}

// Starts the editor with the parameter's project and waits until its
// preview's frame spins: its object worker has run for two seconds.
class ScriptExitWindow : public testing::TestWithParam<HostileProject> {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer holds a signal back until the thread makes a
        // call it watches, which a loop LuaJIT compiled never makes: the
        // interrupt that leaves such a loop would never arrive.
        GTEST_SKIP() << "the thread sanitizer holds the interrupt back";
#endif
    }

    void startSpinning()
    {
        ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
        ASSERT_TRUE(keys.usable()) << "no XTest extension";
        std::ofstream(project, std::ios::binary) << projectText(project.string(), GetParam().objects);
        std::filesystem::create_directories(appData);
        // Warnings reach the standard error the test reads.
        std::ofstream(appData / "vomira2.ini", std::ios::binary) << "[Logger]\nDebuggerLogLevel=2\n";
        editor = std::make_unique<EditorProcess>(
            data.path(), std::map<std::string, std::optional<std::string>>{{"XDG_DATA_HOME", data.str()}},
            std::vector<std::string>{project.string()});
        ASSERT_TRUE(editor->started());
        main = EditorTest::waitForMainWindowTitled(*editor, x11, "hostile.vop2", EditorTest::kStartLimit);
        ASSERT_NE(main, 0u) << editor->standardError();
        ASSERT_TRUE(editor->waitUntil(EditorTest::kStartLimit,
                                      [&] { return EditorTest::objectWorkerTicks(editor->pid()) >= 200; }))
            << "the script never ran; editor said:\n"
            << editor->standardError();
    }

    X11Session x11;
    TestSupport::XTestPointer keys;
    TestSupport::TempFolder data;
    const std::filesystem::path project = data.path() / "hostile.vop2";
    const std::filesystem::path appData = data.path() / "vomira2";
    std::unique_ptr<EditorProcess> editor;
    Window main = 0;
};

INSTANTIATE_TEST_SUITE_P(
    Projects, ScriptExitWindow,
    testing::Values(HostileProject{"Text",
                                   "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=テキスト\r\n"
                                   "テキスト=<?while true do end?>\r\n[0.1]\r\neffect.name=標準描画\r\n",
                                   "Effect::TextInput::expandScript"},
                    HostileProject{"ScriptControl",
                                   "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=図形\r\n[0.1]\r\n"
                                   "effect.name=標準描画\r\n[0.2]\r\neffect.name=スクリプト制御\r\n"
                                   "スクリプト=while true do end\r\n",
                                   "Effect::ScriptEdit::filterVideo"}),
    [](const testing::TestParamInfo<HostileProject>& info) { return std::string(info.param.name); });

TEST_P(ScriptExitWindow, ExitEndsTheProgramWhileAScriptNeverEndsAndWritesTheMainIni)
{
    ASSERT_NO_FATAL_FAILURE(startSpinning());

    ASSERT_TRUE(EditorTest::chooseExitFromFileMenu(x11, *editor, keys, main)) << "the File menu did not open";
    // A few seconds; the broken program never ends (killed at the end).
    const auto status = editor->waitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the program did not end; editor said:\n" << editor->standardError();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

    const std::string ini = EditorTest::readWholeFile(appData / "vomira2.ini");
    EXPECT_NE(ini.find("[Render.video]"), std::string::npos) << ini;
    const std::string log = editor->standardError();
    EXPECT_NE(log.find("script exception: script run interrupted."), std::string::npos) << log;
    EXPECT_NE(log.find(GetParam().failedRunPlace), std::string::npos) << log;
}

TEST_P(ScriptExitWindow, OpeningAnotherProjectWhileAScriptNeverEndsShowsIt)
{
    const std::filesystem::path next = data.path() / "next.vop2";
    std::ofstream(next, std::ios::binary) << projectText(next.string(), "");
    ASSERT_NO_FATAL_FAILURE(startSpinning());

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
