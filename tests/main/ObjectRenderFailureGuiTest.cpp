// The real program given an exception backup, as the editor writes one,
// whose figure names an SVG file that is gone (a moved project): the figure
// is left out of the preview with a line naming it, the rest of the frame
// shows, no exception box comes, no new exception backup is written, and
// closing the window ends the editor with status 0. Run under xvfb-run; the
// log lines are read from standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"

// Last: Xlib's macros.
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kBackupName = "ExceptionBackup_2024-05-01_12-00-00-000.vop2";
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Pixels of the preview's pure green frame in the window.
int greenPixels(const X11Session::Snapshot& shot)
{
    int count = 0;
    for (const unsigned long pixel : shot.rgb)
        count += pixel == 0x00FF00;
    return count;
}

std::vector<std::string> exceptionBackups(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("ExceptionBackup"))
                names.push_back(entry.path().filename().string());
    return names;
}

TEST(ObjectRenderFailureWindow, AnExceptionBackupWithAMissingSvgFigureOpensAndTheEditorRunsOn)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder folder;
    const std::filesystem::path dataHome = folder.makeFolder("xdg");
    const std::filesystem::path backups = dataHome / "vomira2" / "Backup";
    std::filesystem::create_directories(backups);
    // Error lines go to standard error too; the preview at 100 %, one window
    // pixel per frame pixel.
    folder.write("xdg/vomira2/vomira2.ini",
                 "[Logger]\r\nDebuggerLogLevel=4\r\n[Window.preview]\r\nDisplayZoom=100\r\n"
                 "[Direct3D]\r\nHighDpiMode=0\r\n");
    // The project was saved in work/, its figure came from figures/, which
    // is gone.
    const std::string original = (folder.path() / "work" / "project.vop2").string();
    const std::string figure = (folder.path() / "figures" / "star.svg").string();
    const std::filesystem::path backup =
        folder.write("xdg/vomira2/Backup/" + std::string(kBackupName),
                     "[project]\r\nfile=" + original +
                         "\r\ndisplay.scene=0\r\n"
                         "[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=" +
                         std::to_string(kWidth) + "\r\nvideo.height=" + std::to_string(kHeight) +
                         "\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=48000\r\ncursor.frame=0\r\n"
                         "display.frame=0\r\ndisplay.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n"
                         // Green over the whole frame.
                         "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\n"
                         "サイズ=64\r\n色=00ff00\r\n[0.1]\r\neffect.name=標準描画\r\n"
                         // The figure whose file is gone.
                         "[1]\r\nlayer=1\r\nframe=0,59\r\n[1.0]\r\neffect.name=図形\r\n図形の種類=" +
                         figure + "\r\nサイズ=20\r\n色=ff0000\r\n[1.1]\r\neffect.name=標準描画\r\n");

    EditorProcess editor(folder.path(), {{"XDG_DATA_HOME", dataHome.string()}}, {backup.string()});
    ASSERT_TRUE(editor.started());

    // The frame shows, without the figure, once the figure's failure is
    // logged; an exception box would come before it.
    Window main = 0;
    bool boxShown = false;
    const bool shown = editor.waitUntil(EditorTest::kStartLimit, [&] {
        if (!x11.findWindows(EditorTest::kExceptionTitle).empty()) {
            boxShown = true;
            return true;
        }
        if (editor.standardError().find("object not drawn [図形] scene=0 layer=1 frame=0") == std::string::npos)
            return false;
        main = EditorTest::findMainWindow(x11, kBackupName);
        const auto shot = main != 0 ? x11.snapshot(main) : std::nullopt;
        return shot && greenPixels(*shot) >= kWidth * kHeight * 9 / 10;
    });
    ASSERT_FALSE(boxShown) << "an exception box came; editor said:\n" << editor.standardError();
    ASSERT_TRUE(shown) << "the frame never showed; editor said:\n" << editor.standardError();
    const std::string said = editor.standardError();
    EXPECT_THAT(said, HasSubstr("SHCreateStreamOnFileEx() failed in Media::SvgDocument::SvgDocument()"));
    EXPECT_THAT(said, Not(HasSubstr("show exception dialog.")));
    EXPECT_THAT(said, Not(HasSubstr("exception backup")));

    const auto status = EditorTest::closeEditorWindows(editor, x11, kBackupName);
    ASSERT_TRUE(status) << "the editor did not end after its window was closed; editor said:\n"
                        << editor.standardError();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(x11.findWindows(EditorTest::kExceptionTitle).empty());
    EXPECT_THAT(exceptionBackups(backups), ::testing::ElementsAre(kBackupName));
    EXPECT_THAT(editor.standardError(), Not(HasSubstr("プロジェクトをバックアップしてアプリケーションを終了します")));
}

} // namespace
