// The real program given a project whose picture, movie and model files are
// FIFOs: it shows its window, asks its readers for the files (which refuse
// them at once), and closing the window ends it promptly with status 0, its
// settings written to vomira2.ini. Run under xvfb-run; that the readers were
// asked is read from the lines the editor writes to standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;
using ::testing::HasSubstr;

// The editor names its window after the project file it opened.
const char* const kProjectTitle = "project.vop2";

TEST(NotRegularFileWindow, AProjectOfFifosShowsAndClosingEndsTheEditorWithItsSettingsSaved)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder folder;
    const std::filesystem::path data = folder.makeFolder("data");
    std::filesystem::create_directories(data / "vomira2");
    // Information lines go to standard error too.
    const std::filesystem::path settings =
        folder.write("data/vomira2/vomira2.ini", "[Logger]\r\nDebuggerLogLevel=2\r\n");

    const std::filesystem::path picture = folder.path() / "picture.png";
    const std::filesystem::path movie = folder.path() / "movie.avi";
    const std::filesystem::path model = folder.path() / "model.obj";
    for (const std::filesystem::path& fifo : {picture, movie, model})
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << fifo;
    const std::filesystem::path project = folder.path() / kProjectTitle;
    std::ofstream(project, std::ios::binary)
        << "[project]\r\nfile=" << project.string() << "\r\ndisplay.scene=0\r\n"
        << "[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=64\r\nvideo.height=64\r\nvideo.rate=30\r\n"
           "video.scale=1\r\naudio.rate=44100\r\ncursor.frame=0\r\ndisplay.frame=0\r\ndisplay.layer=0\r\n"
           "display.zoom=10000\r\ndisplay.order=0\r\n"
        << "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=画像ファイル\r\nファイル=" << picture.string()
        << "\r\n[0.1]\r\neffect.name=標準描画\r\n"
        << "[1]\r\nlayer=1\r\nframe=0,29\r\n[1.0]\r\neffect.name=動画ファイル\r\nファイル=" << movie.string()
        << "\r\n[1.1]\r\neffect.name=標準描画\r\n"
        << "[2]\r\nlayer=2\r\nframe=0,29\r\n[2.0]\r\neffect.name=モデルファイル\r\nファイル=" << model.string()
        << "\r\n[2.1]\r\neffect.name=標準描画\r\n";

    EditorProcess editor(folder.path(), {{"XDG_DATA_HOME", data.string()}}, {project.string()});
    ASSERT_TRUE(editor.started());

    // The first reader is asked for its FIFO as the preview draws; the
    // others follow at once unless a reader blocks. Whatever they do, the
    // window is closed then.
    const std::string asked = "open media file [";
    ASSERT_TRUE(editor.waitUntil(EditorTest::kStartLimit,
                                 [&] {
                                     return EditorTest::findMainWindow(x11, kProjectTitle) != 0 &&
                                            editor.standardError().find(asked) != std::string::npos;
                                 }))
        << "no main window, or no file was asked for; editor said:\n"
        << editor.standardError();
    // The picture's and the movie's readers say they were asked, the
    // model's reports its failure.
    const std::vector<std::string> allAsked = {asked + picture.string() + "]", asked + movie.string() + "]",
                                               "obj file read failed"};
    auto everyReaderAsked = [&] {
        const std::string said = editor.standardError();
        return std::all_of(allAsked.begin(), allAsked.end(),
                           [&](const std::string& line) { return said.find(line) != std::string::npos; });
    };
    editor.waitUntil(std::chrono::seconds(60), everyReaderAsked);

    const auto status = EditorTest::closeEditorWindows(editor, x11, kProjectTitle);
    ASSERT_TRUE(status) << "the editor did not end after its window was closed; editor said:\n"
                        << editor.standardError();
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(everyReaderAsked()) << editor.standardError();
    // The settings are written back at exit: the services' own values join
    // the one the test wrote.
    const std::string saved = EditorTest::readWholeFile(settings);
    EXPECT_THAT(saved, HasSubstr("DebuggerLogLevel=2"));
    EXPECT_THAT(saved, HasSubstr("UndoMax="));
}

} // namespace
