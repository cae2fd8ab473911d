// The Edit and File menus' keys in the real program: Tab focuses the object
// under the cursor and Ctrl+D duplicates it; closing the window with that
// unsaved change asks the discard question, and Escape keeps the window;
// Ctrl+S writes the project to its own file (configparser finds one object
// more), after which closing ends the program with status 0 and no question.
// The second test goes through the file dialogs as a person does: the bar's
// "ファイル" menu opens a project, Ctrl+Shift+S saves it under a new name, a
// key bound in "keyboard.ini" exports a PNG.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::answerFileDialog;
using EditorTest::EditorProcess;
using EditorTest::newDialog;
using EditorTest::press;
using EditorTest::viewableWindows;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";

// The number of object sections (those with a "frame" key) configparser
// reads from the project file; -1 when it cannot be read.
int objectSections(const std::filesystem::path& path)
{
    return TestProject::readSavedNumber(path, "print(sum(1 for s in c.sections() if c.has_option(s, 'frame')))", -1);
}

// The width and height of a PNG as PIL reads them, or (-1, -1).
std::pair<int, int> pngSize(const std::filesystem::path& path)
{
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
        "print(i.width, i.height)\" '" +
        path.string() + "' 2>/dev/null";
    std::pair<int, int> size{-1, -1};
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%d %d", &size.first, &size.second) != 2)
            size = {-1, -1};
        ::pclose(pipe);
    }
    return size;
}

// The X display, the keyboard and pointer, and the shared project with the
// number of objects it holds.
class MenuKeys : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
        ASSERT_TRUE(keys.usable()) << "no XTest extension";
        ASSERT_TRUE(TestProject::make(folder, {}));
        before = objectSections(project);
        ASSERT_GT(before, 0);
    }

    X11Session x11;
    TestSupport::XTestPointer keys;
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    const std::filesystem::path project = TestProject::projectPath(folder);
    int before = 0;
};

TEST_F(MenuKeys, DuplicateAskOnCloseSaveAndExit)
{
    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    const Window main = EditorTest::waitForMainWindowTitled(editor, x11, kProjectTitle, EditorTest::kStartLimit);
    ASSERT_NE(main, 0u) << editor.standardError();
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));

    press(keys, {}, "Tab");
    press(keys, {"Control_L"}, "d");

    // The unsaved duplicate: closing asks, Escape keeps the window.
    std::set<Window> before_dialogs;
    for (const auto& window : x11.viewableTopLevels())
        before_dialogs.insert(window.id);
    x11.requestClose(main);
    Window question = 0;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     for (const auto& window : x11.viewableTopLevels())
                                         if (before_dialogs.count(window.id) == 0 && x11.isDialog(window.id))
                                             question = window.id;
                                     return question != 0;
                                 }))
        << "no question on closing; editor said:\n"
        << editor.standardError();
    // Without a window manager the question may not have the keyboard yet.
    XSetInputFocus(x11.get(), question, RevertToParent, CurrentTime);
    XSync(x11.get(), False);
    editor.waitUntil(std::chrono::seconds(30), [&] { return x11.hasInputFocus(question); });
    press(keys, {}, "Escape");
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(question); }));
    EXPECT_TRUE(x11.isViewable(main)) << "Escape closed the window";

    // Ctrl+S writes the project to its own file, without a dialog.
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    press(keys, {"Control_L"}, "s");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return objectSections(project) == before + 1; }))
        << "the saved project holds " << objectSections(project) << " objects, not " << before + 1;

    // Saved: the window closes without a question.
    const auto status = EditorTest::closeEditorWindows(editor, x11, kProjectTitle);
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_EQ(*status, 0);
}

TEST_F(MenuKeys, OpenSaveAsAndExportThroughTheFileDialogs)
{
    const std::filesystem::path copy = folder / "renamed.vop2";
    const std::filesystem::path picture = folder / "still.png";

    // The user's data: F9 exports PNG, and informational lines reach the
    // standard error the test reads.
    const std::filesystem::path appData = data.path() / "vomira2";
    std::filesystem::create_directories(appData);
    {
        std::ofstream keyboard(appData / "keyboard.ini", std::ios::binary);
        keyboard << "[shortcut.0]\nname=ファイル:PNGファイル出力\ncode=120\n";
        std::ofstream ini(appData / "vomira2.ini", std::ios::binary);
        ini << "[Logger]\nDebuggerLogLevel=2\n";
    }

    // Started without a project.
    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}});
    ASSERT_TRUE(editor.started());
    const Window main =
        EditorTest::waitForMainWindowTitled(editor, x11, EditorTest::kMainTitle, EditorTest::kStartLimit);
    ASSERT_NE(main, 0u) << editor.standardError();

    // The bar's first title is "ファイル"; Down, Down, Enter choose
    // "プロジェクトを開く".
    Window dialog = EditorTest::chooseFromFileMenu(x11, editor, keys, main, 2);
    ASSERT_NE(dialog, 0u) << "no open dialog; editor said:\n" << editor.standardError();
    ASSERT_TRUE(answerFileDialog(x11, editor, keys, dialog, project)) << "the open dialog did not take the path";
    const std::string loaded = "load project file : " + project.string();
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] {
        return editor.standardError().find(loaded) != std::string::npos;
    })) << editor.standardError();
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return !x11.findWindows(kProjectTitle).empty(); }));

    // Tab, Ctrl+D: one object more, unsaved; closing asks and Escape keeps it.
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    press(keys, {}, "Tab");
    press(keys, {"Control_L"}, "d");
    std::set<Window> known = viewableWindows(x11);
    x11.requestClose(main);
    Window question = 0;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return (question = newDialog(x11, known)) != 0; }))
        << "no question on closing; editor said:\n"
        << editor.standardError();
    EditorTest::giveInputFocus(editor, x11, question);
    press(keys, {}, "Escape");
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(question); }));
    EXPECT_TRUE(x11.isViewable(main)) << "Escape closed the window";

    // Ctrl+Shift+S and a new name: that file holds the duplicate too.
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    known = viewableWindows(x11);
    press(keys, {"Control_L", "Shift_L"}, "s");
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return (dialog = newDialog(x11, known)) != 0; }))
        << "no save dialog; editor said:\n"
        << editor.standardError();
    ASSERT_TRUE(answerFileDialog(x11, editor, keys, dialog, copy)) << "the save dialog did not take the path";
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return objectSections(copy) == before + 1; }))
        << "the new file holds " << objectSections(copy) << " objects, not " << before + 1;
    EXPECT_EQ(objectSections(project), before) << "save as wrote the old file";

    // F9 exports the scene as a PNG through the writer's save dialog.
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    known = viewableWindows(x11);
    press(keys, {}, "F9");
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return (dialog = newDialog(x11, known)) != 0; }))
        << "no export dialog; editor said:\n"
        << editor.standardError();
    ASSERT_TRUE(answerFileDialog(x11, editor, keys, dialog, picture)) << "the export dialog did not take the path";
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(120), [&] {
        return editor.standardError().find("export file complete") != std::string::npos;
    })) << editor.standardError();
    EXPECT_EQ(pngSize(picture), std::make_pair(TestProject::kWidth, TestProject::kHeight));

    // Saved: closing ends the program without a question.
    const auto status = EditorTest::closeEditorWindows(editor, x11, kProjectTitle, "renamed.vop2");
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_EQ(*status, 0);
}

} // namespace
