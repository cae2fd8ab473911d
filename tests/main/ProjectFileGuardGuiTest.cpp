// Project files the real program must not write over. Ctrl+S on a project
// whose file has mode 0444 shows "プロジェクトの保存に失敗しました" and leaves
// the file as it was. A project file cut short inside a line, named on the
// command line, opens as a fragment after one box "プロジェクトの読み込みに
// 失敗しました" naming the file; Ctrl+S then asks for a name, and Escape
// leaves the cut file as it was. The boxes' texts are read from the error
// lines the editor writes to standard error as it shows them; keys go
// through XTest.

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

class ProjectFileGuardWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
        ASSERT_TRUE(keys.usable()) << "no XTest extension";
        std::filesystem::create_directories(appData);
        // Error lines reach the standard error the test reads.
        std::ofstream(appData / "vomira2.ini", std::ios::binary) << "[Logger]\nDebuggerLogLevel=2\n";
    }

    // Waits up to 60 s for a dialog titled as the program's boxes that was
    // not among known; 0 when none came.
    Window waitForBox(EditorProcess& editor, const std::set<Window>& known)
    {
        Window box = 0;
        editor.waitUntil(std::chrono::seconds(60), [&] {
            for (Window window : x11.findWindows(EditorTest::kMainTitle))
                if (x11.isDialog(window) && known.count(window) == 0)
                    box = window;
            return box != 0;
        });
        return box;
    }

    // Enter on the box, and the box gone.
    bool closeBox(EditorProcess& editor, Window box)
    {
        if (!EditorTest::giveInputFocus(editor, x11, box))
            return false;
        press(keys, {}, "Return");
        return editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(box); });
    }

    X11Session x11;
    TestSupport::XTestPointer keys;
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    const std::filesystem::path appData = data.path() / "vomira2";
};

TEST_F(ProjectFileGuardWindow, CtrlSOnAReadOnlyProjectFileShowsTheFailureAndKeepsTheFile)
{
    ASSERT_TRUE(TestProject::make(folder, {}));
    const std::filesystem::path project = TestProject::projectPath(folder);
    const std::string before = EditorTest::readWholeFile(project);
    const auto readOnly =
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read;
    std::filesystem::permissions(project, readOnly);

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    const Window main = EditorTest::waitForMainWindowTitled(editor, x11, kProjectTitle, EditorTest::kStartLimit);
    ASSERT_NE(main, 0u) << editor.standardError();
    const std::set<Window> known = EditorTest::viewableWindows(x11);
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    press(keys, {"Control_L"}, "s");

    const Window box = waitForBox(editor, known);
    ASSERT_NE(box, 0u) << "no error box; editor said:\n" << editor.standardError();
    EXPECT_NE(editor.standardError().find("show error dialog.\nプロジェクトの保存に失敗しました"), std::string::npos)
        << editor.standardError();
    ASSERT_TRUE(closeBox(editor, box));
    EXPECT_EQ(EditorTest::readWholeFile(project), before);
    EXPECT_EQ(std::filesystem::status(project).permissions(), readOnly);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.path().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(files, 0u) << "a temporary file was left beside the project";

    const auto status = EditorTest::closeEditorWindows(editor, x11, kProjectTitle);
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_EQ(*status, 0);
}

TEST_F(ProjectFileGuardWindow, ACutProjectFileIsNamedInABoxAndCtrlSAsksForAName)
{
    ASSERT_TRUE(TestProject::makeWithText(folder, "cut here", {}));
    const std::filesystem::path project = TestProject::projectPath(folder);
    const std::string whole = EditorTest::readWholeFile(project);
    // Cut in the middle of the line that holds the text.
    const std::size_t text = whole.find("cut here");
    ASSERT_NE(text, std::string::npos);
    const std::string part = whole.substr(0, text + 3);
    const std::filesystem::path cut = folder / "cut.vop2";
    std::ofstream(cut, std::ios::binary) << part;

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {cut.string()});
    ASSERT_TRUE(editor.started());
    Window main = 0;
    std::set<Window> boxes;
    bool boxBeforeMainWindow = false;
    auto look = [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle)) {
            if (!x11.isDialog(window))
                main = window;
            else if (boxes.insert(window).second && main == 0)
                boxBeforeMainWindow = true;
        }
    };
    // A main window titled as the cut file is one that took it for whole.
    ASSERT_TRUE(editor.waitUntil(EditorTest::kStartLimit,
                                 [&] {
                                     look();
                                     return (main != 0 && !boxes.empty()) || !x11.findWindows("cut.vop2").empty();
                                 }))
        << "no main window and box; editor said:\n"
        << editor.standardError();
    ASSERT_TRUE(x11.findWindows("cut.vop2").empty()) << "the cut file opened as a project of its own";
    EXPECT_FALSE(boxBeforeMainWindow);
    EXPECT_NE(
        editor.standardError().find("show error dialog.\nプロジェクトの読み込みに失敗しました\n\n" + cut.string()),
        std::string::npos)
        << editor.standardError();
    ASSERT_TRUE(closeBox(editor, *boxes.begin()));

    // The fragment has no file: Ctrl+S asks for a name, Escape keeps the cut
    // file as it was.
    const std::set<Window> known = EditorTest::viewableWindows(x11);
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    press(keys, {"Control_L"}, "s");
    Window dialog = 0;
    ASSERT_TRUE(
        editor.waitUntil(std::chrono::seconds(60), [&] { return (dialog = EditorTest::newDialog(x11, known)) != 0; }))
        << "Ctrl+S asked for no name; editor said:\n"
        << editor.standardError();
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, dialog));
    press(keys, {}, "Escape");
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(dialog); }));
    EXPECT_EQ(EditorTest::readWholeFile(cut), part);
    EXPECT_EQ(editor.standardError().find("save project file : " + cut.string()), std::string::npos);

    const auto status = EditorTest::closeEditorWindows(editor, x11, EditorTest::kMainTitle);
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(EditorTest::readWholeFile(cut), part);
}

} // namespace
