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
#include <set>
#include <string>

// Last: Xlib's macros.
#include "main/BusyProjectWindow.h"

namespace {

using EditorTest::HostileProject;

// How the user asks to stop the export.
enum class Ask { Escape, CloseWindow };

struct ExportCase {
    HostileProject project;
    Ask ask;
};

// How many times text stands in the editor's log so far.
std::size_t countInLog(EditorTest::EditorProcess& editor, const std::string& text)
{
    const std::string log = editor.standardError();
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

class ExportAbortWindow : public EditorTest::SpinningProjectWindow, public testing::WithParamInterface<ExportCase> {
protected:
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

    const std::filesystem::path movie = data.path() / "hostile.avi";
};

INSTANTIATE_TEST_SUITE_P(Projects, ExportAbortWindow,
                         testing::Values(ExportCase{EditorTest::kSpinningText, Ask::Escape},
                                         ExportCase{EditorTest::kSpinningText, Ask::CloseWindow},
                                         ExportCase{EditorTest::kSpinningScriptControl, Ask::Escape},
                                         ExportCase{EditorTest::kSpinningScriptControl, Ask::CloseWindow}),
                         [](const testing::TestParamInfo<ExportCase>& info) {
                             return std::string(info.param.project.name) +
                                    (info.param.ask == Ask::Escape ? "Escape" : "CloseWindow");
                         });

TEST_P(ExportAbortWindow, AnExportWhoseFrameNeverEndsIsCancelledAndTheProgramThenEnds)
{
    ASSERT_NO_FATAL_FAILURE(startSpinning(GetParam().project.objects));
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
    EXPECT_TRUE(mainIniWritten());
}

} // namespace
