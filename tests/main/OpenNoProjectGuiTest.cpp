// Opening a file that is no project in the real program: with the shared
// project open, "ファイル" → "プロジェクトを開く" given a text file named
// "note.vop2" shows the box "プロジェクトの読み込みに失敗しました" naming the
// file, and the project stays open: its window keeps its title, Ctrl+S writes
// the project to its own file and leaves the text as it was, and the recent
// files never list the text. The pointer and keys go through XTest.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::press;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";

TEST(OpenNoProjectWindow, ATextFileIsRefusedAndTheOpenProjectStaysAndSavesToItsOwnFile)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer keys;
    ASSERT_TRUE(keys.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {}));
    const std::filesystem::path project = TestProject::projectPath(folder);
    const std::filesystem::path note = folder / "note.vop2";
    const std::string text = "note\nline 2\n";
    std::ofstream(note, std::ios::binary) << text;
    const std::filesystem::path appData = data.path() / "vomira2";
    std::filesystem::create_directories(appData);
    // Error and informational lines reach the standard error the test reads.
    std::ofstream(appData / "vomira2.ini", std::ios::binary) << "[Logger]\nDebuggerLogLevel=2\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    const Window main = EditorTest::waitForMainWindowTitled(editor, x11, kProjectTitle, EditorTest::kStartLimit);
    ASSERT_NE(main, 0u) << editor.standardError();

    // "ファイル" → "プロジェクトを開く", the text's path in the dialog.
    const Window dialog = EditorTest::chooseFromFileMenu(x11, editor, keys, main, 2);
    ASSERT_NE(dialog, 0u) << "no open dialog; editor said:\n" << editor.standardError();
    const std::set<Window> known = EditorTest::viewableWindows(x11);
    ASSERT_TRUE(EditorTest::answerFileDialog(x11, editor, keys, dialog, note))
        << "the open dialog did not take the path";

    // One error box over the project, naming the file.
    Window box = 0;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     for (Window window : x11.findWindows(EditorTest::kMainTitle))
                                         if (x11.isDialog(window) && known.count(window) == 0)
                                             box = window;
                                     return box != 0;
                                 }))
        << "no error box; the windows are titled "
        << (x11.findWindows("note.vop2").empty() ? "otherwise" : "\"note.vop2\"") << "; editor said:\n"
        << editor.standardError();
    EXPECT_NE(
        editor.standardError().find("show error dialog.\nプロジェクトの読み込みに失敗しました\n\n" + note.string()),
        std::string::npos)
        << editor.standardError();
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, box));
    press(keys, {}, "Return");
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(box); }));

    // The project stays: its title, and Ctrl+S writes its own file.
    EXPECT_TRUE(x11.findWindows("note.vop2").empty());
    EXPECT_TRUE(x11.isViewable(main));
    EXPECT_EQ(x11.title(main), kProjectTitle);
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    const std::string saved = "save project file : " + project.string();
    press(keys, {"Control_L"}, "s");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] {
        return editor.standardError().find(saved) != std::string::npos;
    })) << editor.standardError();
    EXPECT_EQ(EditorTest::readWholeFile(note), text);
    EXPECT_EQ(
        TestProject::readSavedNumber(project, "print(sum(1 for s in c.sections() if c.has_option(s, 'frame')))", -1),
        2);

    // Saved: closing ends the program without a question, and the recent
    // files it writes name the project alone.
    const auto status = EditorTest::closeEditorWindows(editor, x11, kProjectTitle);
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_EQ(*status, 0);
    const std::string history = EditorTest::readWholeFile(appData / "history.ini");
    EXPECT_NE(history.find(project.string()), std::string::npos) << history;
    EXPECT_EQ(history.find("note.vop2"), std::string::npos) << history;
}

} // namespace
