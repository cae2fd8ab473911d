// The real program exporting a project whose script never ends: a text
// object holding "<?while true do end?>", and a script control running
// "while true do end", opened from the command line. The preview's frame
// spins first; "ファイル" → "ファイル出力" → the AVI writer still starts
// the export (its start abandons that frame), whose own frame then spins.
// Escape, or closing the window, asks "ファイル出力を中断しますか？"; OK
// ends the export as cancelled within seconds, its file closed; the window
// is usable again, and "ファイル" → "終了" (or closing the window) then ends
// the program with exit code 0 and the main ini written. The pointer and
// keys go through XTest.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
};

// How the user asks to stop the export.
enum class Ask { Escape, CloseWindow };

struct ExportCase {
    HostileProject project;
    Ask ask;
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

// How many times text stands in the editor's log so far.
std::size_t countInLog(EditorProcess& editor, const std::string& text)
{
    const std::string log = editor.standardError();
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

class ExportAbortWindow : public testing::TestWithParam<ExportCase> {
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

    void start()
    {
        ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
        ASSERT_TRUE(keys.usable()) << "no XTest extension";
        std::ofstream(project, std::ios::binary) << projectText(project.string(), GetParam().project.objects);
        std::filesystem::create_directories(appData);
        // Information lines reach the standard error the test reads.
        std::ofstream(appData / "vomira2.ini", std::ios::binary) << "[Logger]\nDebuggerLogLevel=2\n";
        editor = std::make_unique<EditorProcess>(
            data.path(), std::map<std::string, std::optional<std::string>>{{"XDG_DATA_HOME", data.str()}},
            std::vector<std::string>{project.string()});
        ASSERT_TRUE(editor->started());
        main = EditorTest::waitForMainWindowTitled(*editor, x11, "hostile.vop2", EditorTest::kStartLimit);
        ASSERT_NE(main, 0u) << editor->standardError();
        // The preview's frame runs the script, which never ends: the object
        // worker has run for two seconds.
        ASSERT_TRUE(editor->waitUntil(EditorTest::kStartLimit,
                                      [&] { return EditorTest::objectWorkerTicks(editor->pid()) >= 200; }))
            << "the script never ran; editor said:\n"
            << editor->standardError();
    }

    // "ファイル" → "ファイル出力" → its first writer (AVI), the file's path
    // typed into its save dialog; true once the export has started.
    bool startAviExport()
    {
        std::set<Window> known;
        if (!EditorTest::openFileMenu(x11, *editor, keys, main, known))
            return false;
        // New, open, recent, backups, save, save as, then the export list.
        for (int step = 0; step < 7; ++step)
            EditorTest::press(keys, {}, "Down");
        EditorTest::press(keys, {}, "Right");
        EditorTest::press(keys, {}, "Return");
        Window dialog = 0;
        if (!editor->waitUntil(std::chrono::seconds(30),
                               [&] { return (dialog = EditorTest::newDialog(x11, known)) != 0; }))
            return false;
        if (!EditorTest::answerFileDialog(x11, *editor, keys, dialog, movie))
            return false;
        return editor->waitUntil(std::chrono::seconds(60), [&] {
            return editor->standardError().find("export file start") != std::string::npos;
        });
    }

    // Asks to stop the export as the parameter says and answers OK.
    bool abortExport()
    {
        const std::set<Window> known = EditorTest::viewableWindows(x11);
        if (GetParam().ask == Ask::Escape) {
            if (!EditorTest::giveInputFocus(*editor, x11, main))
                return false;
            EditorTest::press(keys, {}, "Escape");
        } else {
            x11.requestClose(main);
        }
        Window question = 0;
        if (!editor->waitUntil(std::chrono::seconds(60),
                               [&] { return (question = EditorTest::newDialog(x11, known)) != 0; }))
            return false;
        EditorTest::giveInputFocus(*editor, x11, question);
        EditorTest::press(keys, {}, "Return");
        return editor->waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(question); });
    }

    X11Session x11;
    TestSupport::XTestPointer keys;
    TestSupport::TempFolder data;
    const std::filesystem::path project = data.path() / "hostile.vop2";
    const std::filesystem::path movie = data.path() / "hostile.avi";
    const std::filesystem::path appData = data.path() / "vomira2";
    std::unique_ptr<EditorProcess> editor;
    Window main = 0;
};

const HostileProject kText{"Text",
                           "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=テキスト\r\n"
                           "テキスト=<?while true do end?>\r\n[0.1]\r\neffect.name=標準描画\r\n"};
const HostileProject kScriptControl{"ScriptControl",
                                    "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=図形\r\n[0.1]\r\n"
                                    "effect.name=標準描画\r\n[0.2]\r\neffect.name=スクリプト制御\r\n"
                                    "スクリプト=while true do end\r\n"};

INSTANTIATE_TEST_SUITE_P(Projects, ExportAbortWindow,
                         testing::Values(ExportCase{kText, Ask::Escape}, ExportCase{kText, Ask::CloseWindow},
                                         ExportCase{kScriptControl, Ask::Escape},
                                         ExportCase{kScriptControl, Ask::CloseWindow}),
                         [](const testing::TestParamInfo<ExportCase>& info) {
                             return std::string(info.param.project.name) +
                                    (info.param.ask == Ask::Escape ? "Escape" : "CloseWindow");
                         });

TEST_P(ExportAbortWindow, AnExportWhoseFrameNeverEndsIsCancelledAndTheProgramThenEnds)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(startAviExport()) << "the export did not start; editor said:\n" << editor->standardError();
    // Its first frame runs the script too: the preview's run has failed, and
    // the export's has run for another second.
    ASSERT_TRUE(editor->waitUntil(std::chrono::seconds(60), [&] {
        return countInLog(*editor, "script exception: script run interrupted.") >= 1;
    })) << editor->standardError();
    const long ticks = EditorTest::objectWorkerTicks(editor->pid());
    ASSERT_TRUE(editor->waitUntil(std::chrono::seconds(60),
                                  [&] { return EditorTest::objectWorkerTicks(editor->pid()) >= ticks + 100; }))
        << "the export's frame did not run; editor said:\n"
        << editor->standardError();

    ASSERT_TRUE(abortExport()) << "no question, or it did not go; editor said:\n" << editor->standardError();
    // A few seconds; the broken program never ends the export.
    EXPECT_TRUE(
        editor->waitUntil(std::chrono::seconds(30),
                          [&] { return editor->standardError().find("export file cancel") != std::string::npos; }))
        << "the export was not cancelled; editor said:\n"
        << editor->standardError();
    EXPECT_EQ(countInLog(*editor, "script exception: script run interrupted."), 2u) << editor->standardError();
    // Closed as a cancelled export's file is.
    const std::string bytes = EditorTest::readWholeFile(movie);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "AVI ");

    // The window takes input again: the program ends as asked.
    if (GetParam().ask == Ask::Escape) {
        ASSERT_TRUE(EditorTest::chooseExitFromFileMenu(x11, *editor, keys, main)) << "the File menu did not open";
        const auto status = editor->waitForExit(std::chrono::seconds(30));
        ASSERT_TRUE(status) << "the program did not end; editor said:\n" << editor->standardError();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    } else {
        const auto status =
            EditorTest::closeEditorWindows(*editor, x11, "hostile.vop2", nullptr, std::chrono::seconds(30));
        ASSERT_TRUE(status) << "the program did not end; editor said:\n" << editor->standardError();
        EXPECT_EQ(*status, 0);
    }
    const std::string ini = EditorTest::readWholeFile(appData / "vomira2.ini");
    EXPECT_NE(ini.find("[Render.video]"), std::string::npos) << ini;
}

} // namespace
