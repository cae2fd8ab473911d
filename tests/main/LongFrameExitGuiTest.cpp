// The real program while one object's native work keeps a frame rendering
// for a minute: a 1920 x 1080 project whose particle output draws 10000
// copies of the largest circle enlarged 100 times, and one whose circle
// goes through 64 blurs of the largest range, opened from the command line
// at the heavy frame. Once the software GPU has worked on that frame for
// seconds, "ファイル" → "終了" ends the program within seconds with exit
// code 0 and the main ini written, the frame logged as abandoned; and
// "ファイル" → "プロジェクトを開く" opens another project whose picture
// (a red frame) then shows within seconds. The pointer and keys go through
// XTest.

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
};

INSTANTIATE_TEST_SUITE_P(
    Projects, LongFrameExitWindow,
    testing::Values(HeavyProject{"Particles",
                                 "[0]\r\nlayer=0\r\nframe=0,1999\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=円\r\n"
                                 "サイズ=4000\r\n[0.1]\r\neffect.name=パーティクル出力\r\n出力頻度=500\r\n"
                                 "生存時間=600\r\n拡大率=10000\r\n",
                                 1800},
                    HeavyProject{"Blurs", blurredCircle(64), 0}),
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
    // Red over the whole of a 160 x 90 frame.
    const std::filesystem::path next = data.path() / "next.vop2";
    std::ofstream(next, std::ios::binary) << EditorTest::sceneProjectText(
        next.string(), 160, 90, 0,
        "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\n"
        "サイズ=400\r\n色=ff0000\r\n[0.1]\r\neffect.name=標準描画\r\n");
    ASSERT_NO_FATAL_FAILURE(startHeavy());

    // "ファイル" → "プロジェクトを開く", the other project's path in the dialog.
    const Window dialog = EditorTest::chooseFromFileMenu(x11, *editor, keys, main, 2);
    ASSERT_NE(dialog, 0u) << "no open dialog; editor said:\n" << editor->standardError();
    ASSERT_TRUE(EditorTest::answerFileDialog(x11, *editor, keys, dialog, next))
        << "the open dialog did not take the path";
    const bool shown = editor->waitUntil(kFewSeconds, [&] {
        const Window window = EditorTest::findMainWindow(x11, "next.vop2");
        const auto shot = window != 0 ? x11.snapshot(window) : std::nullopt;
        if (!shot)
            return false;
        int red = 0;
        for (const unsigned long pixel : shot->rgb)
            red += (pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) < 50 && (pixel & 0xFF) < 50;
        return red >= 160 * 90 * 9 / 10;
    });
    EXPECT_TRUE(shown) << "the picture of the project opened did not show within seconds; editor said:\n"
                       << editor->standardError();
    const std::string log = editor->standardError();
    EXPECT_NE(log.find("abandoned video frame [" + std::to_string(GetParam().frame) + "]"), std::string::npos) << log;

    const auto status = EditorTest::closeEditorWindows(*editor, x11, "next.vop2");
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_EQ(*status, 0);
}

} // namespace
