// A script edited on disk in the real program: the shared project's square
// carries the filter script "fade.anm2" from the user's script folder, which
// first leaves the square as it is, so the preview shows the frame as
// rendered headless; the file is rewritten to make the square transparent,
// and F5 ("キャッシュを破棄") makes the preview show the same place black at
// once. The keys go through XTest; the picture is read from the window's
// pixels through Xlib.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";

// Whether the frame-sized place at (x, y) of the window is black throughout.
bool blackAt(const X11Session::Snapshot& shot, std::pair<int, int> at)
{
    for (int y = 0; y < TestProject::kHeight; ++y)
        for (int x = 0; x < TestProject::kWidth; ++x)
            if (!TestProject::near(static_cast<std::uint32_t>(shot.at(at.first + x, at.second + y)), 0, 2))
                return false;
    return true;
}

TEST(ScriptReloadWindow, F5MakesAScriptEditedOnDiskTakeEffectAtOnce)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer keys;
    ASSERT_TRUE(keys.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {15}));
    const TestProject::Picture frame = TestProject::readFrame(folder, 15);
    ASSERT_EQ(frame.width, TestProject::kWidth);
    const std::filesystem::path project = TestProject::projectPath(folder);

    // The square (object 0: its figure and its output) gets the script as a
    // filter; the script folder's file is trusted.
    ASSERT_EQ(TestProject::readSaved(project, "print(c.has_section('0.1'), c.has_section('0.2'))"), "True False");
    std::ofstream(project, std::ios::binary | std::ios::app) << "[0.2]\r\neffect.name=fade\r\n";
    const std::filesystem::path appData = data.path() / "vomira2";
    const std::filesystem::path script = appData / "Script" / "fade.anm2";
    std::filesystem::create_directories(script.parent_path());
    std::ofstream(script, std::ios::binary) << "obj.alpha = 1\n";
    std::ofstream(appData / "module.ini", std::ios::binary) << "[fade.anm2]\r\ntrust=1\r\n";
    // One window pixel per frame pixel, as in the preview's own test.
    std::ofstream(appData / "vomira2.ini", std::ios::binary)
        << "[Window.preview]\nDisplayZoom=100\n[Direct3D]\nHighDpiMode=0\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    Window main = 0;
    std::pair<int, int> at{-1, -1};
    ASSERT_TRUE(editor.waitUntil(EditorTest::kStartLimit,
                                 [&] {
                                     for (Window window : x11.findWindows(kProjectTitle))
                                         if (!x11.isDialog(window))
                                             main = window;
                                     const auto shot = main != 0 ? x11.snapshot(main) : std::nullopt;
                                     if (!shot)
                                         return false;
                                     at = TestProject::find(shot->rgb, shot->width, shot->height, frame, 2);
                                     return at.first >= 0;
                                 }))
        << "the frame never showed; editor said:\n"
        << editor.standardError();

    // Rewritten on disk, then F5: the square goes from the same place.
    std::ofstream(script, std::ios::binary | std::ios::trunc) << "obj.alpha = 0\n";
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    EditorTest::key(keys, "F5");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const auto shot = x11.snapshot(main);
                                     return shot && blackAt(*shot, at);
                                 }))
        << "the preview still shows the square; editor said:\n"
        << editor.standardError();

    const auto status = EditorTest::closeEditorWindows(editor, x11, kProjectTitle);
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
}

} // namespace
