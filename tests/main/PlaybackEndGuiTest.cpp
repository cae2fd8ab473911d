// The real program after playback, on SDL's dummy audio driver: the shared
// test project, its tone object lengthened to a minute so that playback
// never ends by itself, is played for a moment with the player bar's button
// and stopped with it. Then "ファイル" → "終了" ends the program within
// seconds with exit code 0 and the main ini written, also when the scene's
// sampling rate is 1 or 8 Hz (the device's blocks of 1024 frames made its
// close wait for minutes at 8 Hz and most of an hour at 1 Hz); and SIGTERM
// or SIGINT ends it at once by that signal, as before any playback (SDL's
// handlers had taken both signals once the audio device was started).

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Replaces the one place of from in text with to; false when from is not
// there exactly once.
bool replaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

// How many times the text holds what.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++found;
    return found;
}

// Starts the editor on the shared project at the scene's sampling rate,
// plays it with the player bar's button until the audio device plays, and
// stops it with the same button.
class PlaybackEndWindow : public testing::Test {
protected:
    void playAndStop(int samplingRate)
    {
        ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
        ASSERT_TRUE(pointer.usable()) << "no XTest extension";
        const std::filesystem::path project = data.path() / "project";
        ASSERT_TRUE(TestProject::make(project, {TestProject::kCursorFrame}));
        const TestProject::Picture frame = TestProject::readFrame(project, TestProject::kCursorFrame);
        ASSERT_EQ(frame.width, TestProject::kWidth);
        // The tone object (layer 1) lasts a minute, which the scene does
        // then too; the square's frames, and so the picture, stay.
        std::string text = EditorTest::readWholeFile(TestProject::projectPath(project));
        ASSERT_TRUE(
            replaceOnce(text, "\r\n[1]\r\nlayer=1\r\nframe=0,59\r\n", "\r\n[1]\r\nlayer=1\r\nframe=0,1799\r\n"));
        ASSERT_TRUE(
            replaceOnce(text, "\r\naudio.rate=48000\r\n", "\r\naudio.rate=" + std::to_string(samplingRate) + "\r\n"));
        std::ofstream(TestProject::projectPath(project), std::ios::binary) << text;

        std::filesystem::create_directories(appData);
        // Unscaled layout (the virtual screen reports 100 dpi), and the
        // player's INFO lines on the standard error the test reads.
        std::ofstream(appData / "vomira2.ini", std::ios::binary)
            << "[Window.preview]\nDisplayZoom=100\n[Direct3D]\nHighDpiMode=0\n[Logger]\nDebuggerLogLevel=2\n";

        editor = std::make_unique<EditorProcess>(
            data.path(),
            std::map<std::string, std::optional<std::string>>{{"XDG_DATA_HOME", data.str()},
                                                              {"SDL_AUDIODRIVER", std::string("dummy")},
                                                              {"SDL_NO_SIGNAL_HANDLERS", std::nullopt}},
            std::vector<std::string>{TestProject::projectPath(project).string()});
        ASSERT_TRUE(editor->started());

        std::pair<int, int> at{-1, -1};
        std::optional<X11Session::Snapshot> shot;
        editor->waitUntil(EditorTest::kStartLimit, [&] {
            main = EditorTest::findMainWindow(x11, kProjectTitle);
            if (main == 0 || !(shot = x11.snapshot(main)))
                return false;
            at = TestProject::find(shot->rgb, shot->width, shot->height, frame, 2);
            return at.first >= 0;
        });
        ASSERT_GE(at.first, 0) << "the picture never showed; editor said:\n" << editor->standardError();
        const std::optional<EditorTest::PlayerBar> bar =
            EditorTest::findPlayerBar(*shot, at, TestProject::kWidth, TestProject::kHeight);
        ASSERT_TRUE(bar) << "no player bar";
        ASSERT_TRUE(EditorTest::activateThroughFooter(*editor, x11, main, *shot, [&](int x, int y) {
            pointer.click(x, y);
        })) << "the window did not take the focus";

        // Playing: the audio device plays (the player starts it once the
        // clock reaches the start).
        const auto [ox, oy] = x11.screenOrigin(main);
        pointer.click(ox + bar->playX, oy + bar->playY);
        ASSERT_TRUE(editor->waitUntil(std::chrono::seconds(60),
                                      [&] { return count(editor->standardError(), "start audio player") > 0; }))
            << "playback did not start with sound; editor said:\n"
            << editor->standardError();

        // Stopped: the device stops, and the counter and the track bar left
        // of the buttons, which move with every frame played, rest.
        const std::size_t stops = count(editor->standardError(), "stop audio player");
        pointer.click(ox + bar->playX, oy + bar->playY);
        pointer.moveTo(ox + shot->width / 2, oy + shot->height - 12);
        pointer.sync();
        ASSERT_TRUE(editor->waitUntil(std::chrono::seconds(60),
                                      [&] { return count(editor->standardError(), "stop audio player") > stops; }))
            << "the audio device did not stop; editor said:\n"
            << editor->standardError();
        const auto counterPixels = [&, bar = *bar](const X11Session::Snapshot& snapshot) {
            std::vector<unsigned long> pixels;
            for (int y = bar.top; y < bar.top + bar.height; ++y)
                for (int x = 0; x < bar.trackEnd; ++x)
                    pixels.push_back(snapshot.at(x, y));
            return pixels;
        };
        std::vector<unsigned long> counter;
        auto since = std::chrono::steady_clock::now();
        ASSERT_TRUE(editor->waitUntil(std::chrono::seconds(60),
                                      [&] {
                                          const auto now = x11.snapshot(main);
                                          if (!now)
                                              return false;
                                          if (std::vector<unsigned long> pixels = counterPixels(*now);
                                              pixels != counter) {
                                              counter = std::move(pixels);
                                              since = std::chrono::steady_clock::now();
                                              return false;
                                          }
                                          return std::chrono::steady_clock::now() - since >= std::chrono::seconds(1);
                                      }))
            << "playback did not stop; editor said:\n"
            << editor->standardError();
    }

    X11Session x11;
    TestSupport::XTestPointer pointer;
    TestSupport::TempFolder data;
    const std::filesystem::path appData = data.path() / "vomira2";
    std::unique_ptr<EditorProcess> editor;
    Window main = 0;
};

class PlaybackExitWindow : public PlaybackEndWindow, public testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(SamplingRates, PlaybackExitWindow, testing::Values(1, 8),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Hz"; });

TEST_P(PlaybackExitWindow, ExitAfterPlaybackEndsTheProgramAndWritesTheMainIni)
{
    ASSERT_NO_FATAL_FAILURE(playAndStop(GetParam()));

    ASSERT_TRUE(EditorTest::chooseExitFromFileMenu(x11, *editor, pointer, main)) << "the File menu did not open";
    // A few seconds; the device's close took minutes at 8 Hz (killed at the
    // end).
    const auto status = editor->waitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the program did not end; editor said:\n" << editor->standardError();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // The ini the test wrote had no such section: the editor wrote it.
    const std::string ini = EditorTest::readWholeFile(appData / "vomira2.ini");
    EXPECT_NE(ini.find("[Render.video]"), std::string::npos) << ini;
}

class PlaybackSignalWindow : public PlaybackEndWindow, public testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, PlaybackSignalWindow, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST_P(PlaybackSignalWindow, SignalAfterPlaybackEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(playAndStop(48000));

    ASSERT_EQ(::kill(editor->pid(), GetParam()), 0);
    // At once, as before any playback; SDL's handlers only queued a quit
    // event nobody reads (killed at the end).
    const auto status = editor->waitForExit(std::chrono::seconds(15));
    ASSERT_TRUE(status) << "the program did not end; editor said:\n" << editor->standardError();
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam()) << *status;
}

} // namespace
