// The real program while one object's native work keeps a frame rendering
// for a minute: a 1920 x 1080 project whose particle output draws 10000
// copies of the largest circle enlarged 100 times, one whose circle goes
// through 64 blurs of the largest range, and squares of サイズ 4000 through
// 方向ブラー of 範囲 1000 (a pass of 1999 reads a texel) and through 縁取り
// of サイズ 500 and ぼかし 100 (6241 reads a texel), opened from the command
// line at the heavy frame. Once the software GPU has worked on that frame
// for seconds, "ファイル" → "終了" ends the program within seconds with
// exit code 0 and the main ini written, the frame logged as abandoned; and
// "ファイル" → "プロジェクトを開く" opens another project whose picture (a
// red frame) then shows within seconds, also when playback, started with
// the space key, has been working on the heavy frame and is stopped with it
// first. The pointer and keys go through XTest.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

// Last: Xlib's macros.
#include "main/BusyProjectWindow.h"

namespace {

// How long the end of the heavy frame may take (times kWaitScale): the
// piece of work under way and the teardown, with room for a busy machine.
// The frames themselves take a minute and more.
constexpr std::chrono::seconds kFewSeconds{20};

struct HeavyProject {
    const char* name;
    std::string objects;
    // The frame that takes long; the cursor stands there.
    int frame;
};

std::string blurredCircle(int blurs)
{
    std::string objects =
        "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=円\r\nサイズ=4000\r\n";
    for (int index = 1; index <= blurs; ++index)
        objects += "[0." + std::to_string(index) + "]\r\neffect.name=ぼかし\r\n範囲=500\r\nサイズ固定=1\r\n";
    return objects + "[0." + std::to_string(blurs + 1) + "]\r\neffect.name=標準描画\r\n";
}

// A square of サイズ 4000 through filter (its items in the project file's
// form) on frames 0 to 59.
std::string filteredSquare(const std::string& filter)
{
    return "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\nサイズ=4000\r\n"
           "[0.1]\r\neffect.name=" +
           filter + "[0.2]\r\neffect.name=標準描画\r\n";
}

// Starts the editor with the parameter's project in 1920 x 1080, the
// preview at 100 %, and waits until the software GPU works on its heavy
// frame: the process has used twenty seconds of CPU time (its start takes a
// few).
class LongFrameExitWindow : public EditorTest::BusyProjectWindow, public testing::WithParamInterface<HeavyProject> {
protected:
    void startHeavy()
    {
        const std::string path = (data.path() / "heavy.vop2").string();
        startBusy(
            "heavy.vop2", EditorTest::sceneProjectText(path, 1920, 1080, GetParam().frame, GetParam().objects),
            "[Window.preview]\nDisplayZoom=100\n[Direct3D]\nHighDpiMode=0\n",
            [&] { return EditorTest::processTicks(editor->pid()) >= 2000; }, "the frame's work");
    }

    // Writes the project opened next: red over the whole of a 160 x 90
    // frame.
    std::filesystem::path writeNextProject()
    {
        const std::filesystem::path next = data.path() / "next.vop2";
        std::ofstream(next, std::ios::binary) << EditorTest::sceneProjectText(
            next.string(), 160, 90, 0,
            "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\n"
            "サイズ=400\r\n色=ff0000\r\n[0.1]\r\neffect.name=標準描画\r\n");
        return next;
    }

    // "ファイル" → "プロジェクトを開く", next's path in the dialog; then waits
    // up to kFewSeconds for its picture. True when it showed.
    void openAndWaitForPicture(const std::filesystem::path& next, bool& shown)
    {
        const Window dialog = EditorTest::chooseFromFileMenu(x11, *editor, keys, main, 2);
        ASSERT_NE(dialog, 0u) << "no open dialog; editor said:\n" << editor->standardError();
        ASSERT_TRUE(EditorTest::answerFileDialog(x11, *editor, keys, dialog, next))
            << "the open dialog did not take the path";
        shown = editor->waitUntil(kFewSeconds, [&] {
            const Window window = EditorTest::findMainWindow(x11, "next.vop2");
            const auto shot = window != 0 ? x11.snapshot(window) : std::nullopt;
            if (!shot)
                return false;
            int red = 0;
            for (const unsigned long pixel : shot->rgb)
                red += (pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) < 50 && (pixel & 0xFF) < 50;
            return red >= 160 * 90 * 9 / 10;
        });
    }
};

INSTANTIATE_TEST_SUITE_P(
    Projects, LongFrameExitWindow,
    testing::Values(HeavyProject{"Particles",
                                 "[0]\r\nlayer=0\r\nframe=0,1999\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=円\r\n"
                                 "サイズ=4000\r\n[0.1]\r\neffect.name=パーティクル出力\r\n出力頻度=500\r\n"
                                 "生存時間=600\r\n拡大率=10000\r\n",
                                 1800},
                    HeavyProject{"Blurs", blurredCircle(64), 0},
                    HeavyProject{"DirectionBlur", filteredSquare("方向ブラー\r\n範囲=1000\r\n"), 0},
                    HeavyProject{"Border", filteredSquare("縁取り\r\nサイズ=500\r\nぼかし=100\r\n"), 0}),
    [](const testing::TestParamInfo<HeavyProject>& info) { return std::string(info.param.name); });

TEST_P(LongFrameExitWindow, ExitEndsTheProgramWithinSecondsAndWritesTheMainIni)
{
    ASSERT_NO_FATAL_FAILURE(startHeavy());

    ASSERT_TRUE(EditorTest::chooseExitFromFileMenu(x11, *editor, keys, main)) << "the File menu did not open";
    const auto status = editor->waitForExit(kFewSeconds);
    ASSERT_TRUE(status) << "the program did not end within seconds; editor said:\n" << editor->standardError();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

    EXPECT_TRUE(mainIniWritten());
    const std::string log = editor->standardError();
    EXPECT_NE(log.find("abandoned video frame [" + std::to_string(GetParam().frame) + "]"), std::string::npos) << log;
}

TEST_P(LongFrameExitWindow, OpeningAnotherProjectShowsItsPictureWithinSeconds)
{
    const std::filesystem::path next = writeNextProject();
    ASSERT_NO_FATAL_FAILURE(startHeavy());

    bool shown = false;
    ASSERT_NO_FATAL_FAILURE(openAndWaitForPicture(next, shown));
    EXPECT_TRUE(shown) << "the picture of the project opened did not show within seconds; editor said:\n"
                       << editor->standardError();
    const std::string log = editor->standardError();
    EXPECT_NE(log.find("abandoned video frame [" + std::to_string(GetParam().frame) + "]"), std::string::npos) << log;

    const auto status = EditorTest::closeEditorWindows(*editor, x11, "next.vop2");
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_EQ(*status, 0);
}

} // namespace

namespace {

// How many times the text holds what.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++found;
    return found;
}

TEST_P(LongFrameExitWindow, StoppingPlaybackThenOpeningAnotherProjectShowsItsPictureWithinSeconds)
{
    const std::filesystem::path next = writeNextProject();
    ASSERT_NO_FATAL_FAILURE(startHeavy());

    // Playing from the heavy frame: the player's clock reaches the start,
    // which starts the audio device; the playback's frame then works for
    // seconds more of the process's CPU time.
    ASSERT_TRUE(EditorTest::giveInputFocus(*editor, x11, main)) << "the window did not take the focus";
    EditorTest::key(keys, "space");
    ASSERT_TRUE(editor->waitUntil(std::chrono::seconds(60),
                                  [&] { return count(editor->standardError(), "start audio player") > 0; }))
        << "playback did not start; editor said:\n"
        << editor->standardError();
    const long playing = EditorTest::processTicks(editor->pid());
    ASSERT_TRUE(editor->waitUntil(std::chrono::seconds(60),
                                  [&] { return EditorTest::processTicks(editor->pid()) >= playing + 500; }));

    // Stopped with the same key, then the other project opened: the window
    // answers within seconds.
    const auto stopped = std::chrono::steady_clock::now();
    EditorTest::key(keys, "space");
    bool shown = false;
    ASSERT_NO_FATAL_FAILURE(openAndWaitForPicture(next, shown));
    EXPECT_TRUE(shown) << "the picture of the project opened did not show within seconds; editor said:\n"
                       << editor->standardError();
    EXPECT_LE(std::chrono::steady_clock::now() - stopped, kFewSeconds * EditorTest::kWaitScale)
        << "the stop and the opening took too long";
    EXPECT_GT(count(editor->standardError(), "stop audio player"), 0u) << editor->standardError();

    const auto status = EditorTest::closeEditorWindows(*editor, x11, "next.vop2");
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_EQ(*status, 0);
}

} // namespace
