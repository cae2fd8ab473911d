// The real program given a project whose scene object shows a scene of
// 16384 x 16384, the largest the scene dialog offers: the nested frame in the
// working format is exactly 2 GiB, and reading it back for the scene object
// ended the editor by a fault within seconds of the start. The preview shows
// the nested scene, and closing the window ends the editor with status 0,
// its settings written to vomira2.ini. A root scene of 16384 x 16384 with a
// camera control, whose frame makes and clears depth and work buffers of 1
// and 2 GiB: after playback is started and stopped with the space key while
// its frame renders, "ファイル" → "ファイル出力" → AVI opens its dialog
// within seconds. Run under xvfb-run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/ProcessMemory.h"
#include "support/TempFolder.h"

// Last: Xlib's macros.
#include "main/BusyProjectWindow.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;
using ::testing::HasSubstr;

// The editor names its window after the project file it opened.
const char* const kProjectTitle = "nested.vop2";
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Pixels of pure green in the window: the nested scene's square.
int greenPixels(const X11Session::Snapshot& shot)
{
    int count = 0;
    for (const unsigned long pixel : shot.rgb)
        count += (pixel & 0xFFFFFF) == 0x00FF00;
    return count;
}

TEST(LargeSceneWindow, ASceneObjectOfA16384SceneShowsAndClosingEndsTheEditorWithItsSettingsSaved)
{
    SKIP_UNDER_THREAD_SANITIZER();
    // The nested frame, its picture and the picture's texture: the editor
    // holds about 4.5 GiB at its peak.
    constexpr std::uint64_t kNeeded = 6ull << 30;
    if (TestSupport::systemAvailableBytes() < kNeeded)
        GTEST_SKIP() << "the machine has not the 6 GiB available that an editor with a nested frame of 2 GiB needs";
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder folder;
    const std::filesystem::path data = folder.makeFolder("data");
    // Error lines go to standard error too; the preview at 100 %, one window
    // pixel per frame pixel.
    const std::filesystem::path settings = folder.write("data/vomira2/vomira2.ini",
                                                        "[Logger]\r\nDebuggerLogLevel=4\r\n[Window.preview]\r\n"
                                                        "DisplayZoom=100\r\n[Direct3D]\r\nHighDpiMode=0\r\n");
    // The root shows scene 1 at its own size: the middle of a green square
    // over the whole nested frame covers the root.
    const std::filesystem::path project = folder.path() / kProjectTitle;
    std::ofstream(project, std::ios::binary)
        << "[project]\r\nfile=" << project.string() << "\r\ndisplay.scene=0\r\n"
        << "[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=" << kWidth << "\r\nvideo.height=" << kHeight
        << "\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=44100\r\ncursor.frame=0\r\ndisplay.frame=0\r\n"
           "display.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n"
           "[scene.1]\r\nscene=1\r\nvideo.width=16384\r\nvideo.height=16384\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
           "audio.rate=44100\r\n"
           "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=シーン\r\nシーン=1\r\n[0.1]\r\neffect.name="
           "標準描画\r\n"
           "[1]\r\nlayer=0\r\nscene=1\r\nframe=0,29\r\n[1.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\n"
           "サイズ=16384\r\n色=00ff00\r\n[1.1]\r\neffect.name=標準描画\r\n";

    EditorProcess editor(folder.path(), {{"XDG_DATA_HOME", data.string()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    const bool shown = editor.waitUntil(EditorTest::kStartLimit, [&] {
        const Window main = EditorTest::findMainWindow(x11, kProjectTitle);
        const auto shot = main != 0 ? x11.snapshot(main) : std::nullopt;
        return shot && greenPixels(*shot) >= kWidth * kHeight * 9 / 10;
    });
    if (!shown) {
        // Ended already (a fault), or still running without the picture.
        const auto ended = editor.waitForExit(std::chrono::seconds(0));
        FAIL() << "the nested scene never showed"
               << (ended && WIFSIGNALED(*ended) ? "; the editor ended by signal " + std::to_string(WTERMSIG(*ended))
                                                : std::string())
               << "; editor said:\n"
               << editor.standardError();
    }

    const auto status = EditorTest::closeEditorWindows(editor, x11, kProjectTitle);
    ASSERT_TRUE(status) << "the editor did not end after its window was closed; editor said:\n"
                        << editor.standardError();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "; editor said:\n"
                                    << editor.standardError();
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_THAT(editor.standardError(), ::testing::Not(HasSubstr("not made")));
    // The settings are written back at exit: the services' own values join
    // those the test wrote.
    const std::string saved = EditorTest::readWholeFile(settings);
    EXPECT_THAT(saved, HasSubstr("DisplayZoom=100"));
    EXPECT_THAT(saved, HasSubstr("UndoMax="));
}

class LargeCameraSceneWindow : public EditorTest::BusyProjectWindow {};

TEST_F(LargeCameraSceneWindow, AfterPlaybackStopsTheFileMenuOpensTheExportDialogWithinSeconds)
{
    SKIP_UNDER_THREAD_SANITIZER();
    // The frame, its depth buffers and its work buffer: about 6 GiB.
    constexpr std::uint64_t kNeeded = 8ull << 30;
    if (TestSupport::systemAvailableBytes() < kNeeded)
        GTEST_SKIP() << "the machine has not the 8 GiB available that a camera's frame of 16384 x 16384 needs";
    // How long the window may take to answer (times kWaitScale): the piece
    // of work under way (the software GPU's making of one buffer of 1 or 2
    // GiB cannot be cut and takes seconds on a busy machine), the wait of
    // the stop and the menu's, with room for a busy machine. The frame
    // itself takes half a minute and more.
    constexpr std::chrono::seconds kFewSeconds{20};
    const std::string path = (data.path() / "camera.vop2").string();
    ASSERT_NO_FATAL_FAILURE(startBusy(
        "camera.vop2",
        EditorTest::sceneProjectText(path, 16384, 16384, 0,
                                     "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=カメラ制御\r\n"
                                     "[1]\r\nlayer=1\r\nframe=0,59\r\n[1.0]\r\neffect.name=図形\r\n"
                                     "図形の種類=四角形\r\nサイズ=4000\r\n[1.1]\r\neffect.name=標準描画\r\n"),
        "", [&] { return EditorTest::objectWorkerTicks(editor->pid()) >= 200; }, "the frame's work"));

    // Playback starts and stops with the space key while the frame's work
    // goes on.
    ASSERT_TRUE(EditorTest::giveInputFocus(*editor, x11, main)) << "the window did not take the focus";
    EditorTest::key(keys, "space");
    const long ticks = EditorTest::objectWorkerTicks(editor->pid());
    ASSERT_TRUE(editor->waitUntil(std::chrono::seconds(60),
                                  [&] { return EditorTest::objectWorkerTicks(editor->pid()) >= ticks + 200; }))
        << "the frame's work stopped; editor said:\n"
        << editor->standardError();
    EditorTest::key(keys, "space");
    const auto stopped = std::chrono::steady_clock::now();

    // "ファイル" → "ファイル出力" → its first writer (AVI): new, open,
    // recent, backups, save, save as, then the export list.
    std::set<Window> known;
    ASSERT_TRUE(EditorTest::openFileMenu(x11, *editor, keys, main, known)) << "the File menu did not open";
    for (int step = 0; step < 7; ++step)
        EditorTest::press(keys, {}, "Down");
    EditorTest::press(keys, {}, "Right");
    EditorTest::press(keys, {}, "Return");
    Window dialog = 0;
    const bool opened =
        editor->waitUntil(kFewSeconds, [&] { return (dialog = EditorTest::newDialog(x11, known)) != 0; });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    std::printf("the export dialog came %.1f s after playback's stop\n", seconds);
    EXPECT_TRUE(opened) << "no export dialog within seconds of playback's stop; editor said:\n"
                        << editor->standardError();
    EXPECT_LT(seconds, std::chrono::duration<double>(kFewSeconds * EditorTest::kWaitScale).count())
        << "the export dialog came late; editor said:\n"
        << editor->standardError();
    if (opened)
        EditorTest::press(keys, {}, "Escape");

    const auto status = EditorTest::closeEditorWindows(*editor, x11, "camera.vop2");
    ASSERT_TRUE(status) << "the editor did not end after its window was closed; editor said:\n"
                        << editor->standardError();
    EXPECT_EQ(*status, 0);
}

} // namespace
