// The real program while work that nobody wants any more would keep it
// running for minutes after "終了": a single long GPU pass of a frame (a
// border of size 500 blurred 100 around a square of 4000 in 1920 x 1080, a
// directional blur of range 1000, twenty of them in one chain), the clear
// of a texture of 16384 x 16384 (a scene object showing a scene of that
// size, a root scene of that size with a camera control), or the close of a
// Lua state holding gigabytes. "ファイル" → "終了" during that work ends the
// program within seconds with exit code 0 and its settings written: the
// main ini with the services' groups, the explorer's bookmarks and the list
// of recent projects, which names the project opened. The pointer and keys
// go through XTest.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "support/ProcessMemory.h"

// Last: Xlib's macros.
#include "main/BusyProjectWindow.h"

namespace {

// How long the end may take once "終了" is chosen (times kWaitScale): the
// settings written and the rest given a couple of seconds, with room for a
// busy machine. The work itself goes on for tens of seconds to minutes.
constexpr std::chrono::seconds kEndLimit{5};

struct BackstopProject {
    const char* name;
    int width;
    int height;
    // The objects, and the sections of further scenes, in the project
    // file's form.
    std::string objects;
    // What tells that the long work is under way: the process has used that
    // many seconds of CPU time (its start takes a few), or, at 0, the script
    // said it has filled its memory ("memory filled" in the log).
    int busyCpuSeconds;
    // The memory the machine must have available for the editor; 0 for an
    // ordinary project. Such projects take the large-memory lock.
    std::uint64_t neededBytes;
};

void PrintTo(const BackstopProject& project, std::ostream* out)
{
    *out << project.name;
}

std::string squareWithFilters(const std::string& filters, int count)
{
    std::string objects =
        "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\nサイズ=4000\r\n";
    int index = 1;
    for (int copy = 0; copy < count; ++copy, ++index)
        objects += "[0." + std::to_string(index) + "]\r\n" + filters;
    return objects + "[0." + std::to_string(index) + "]\r\neffect.name=標準描画\r\n";
}

const std::string kBorder = "effect.name=縁取り\r\nサイズ=500\r\nぼかし=100\r\n";
const std::string kDirectionalBlur = "effect.name=方向ブラー\r\n範囲=1000\r\n";

// A root scene showing scene 1 of 16384 x 16384, filled with a green square.
const std::string kNestedScene =
    "[scene.1]\r\nscene=1\r\nvideo.width=16384\r\nvideo.height=16384\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
    "audio.rate=44100\r\n"
    "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=シーン\r\nシーン=1\r\n[0.1]\r\neffect.name=標準描画\r\n"
    "[1]\r\nlayer=0\r\nscene=1\r\nframe=0,29\r\n[1.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\n"
    "サイズ=16384\r\n色=00ff00\r\n[1.1]\r\neffect.name=標準描画\r\n";

// A camera control over a square, in the root scene.
const std::string kCameraControl =
    "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=カメラ制御\r\n"
    "[1]\r\nlayer=1\r\nframe=0,29\r\n[1.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\nサイズ=400\r\n"
    "[1.1]\r\neffect.name=標準描画\r\n";

// A text whose script keeps fifty million short strings, each of its own,
// in a global of the engine's state, which outlives the run: the state holds
// about 2 GiB until it is closed at the end of the program, and closing it
// frees every string of its string table, in no order the memory favours
// (seconds to tens of seconds). The collector is stopped so that filling
// takes no longer than it must.
const std::string kScriptMemory =
    "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=テキスト\r\n"
    "テキスト=<?if not kept then collectgarbage(\"stop\") kept = {} for i = 1, 25000000 do "
    "kept[i] = tostring(i) .. \"x\" end debug_print(\"memory filled\") end?>\r\n"
    "[0.1]\r\neffect.name=標準描画\r\n";

class ExitBackstopWindow : public EditorTest::BusyProjectWindow, public testing::WithParamInterface<BackstopProject> {
protected:
    void SetUp() override
    {
        if (GetParam().neededBytes == 0)
            return;
        SKIP_UNDER_THREAD_SANITIZER();
        if (TestSupport::systemAvailableBytes() < GetParam().neededBytes)
            GTEST_SKIP() << "the machine has not the " << (GetParam().neededBytes >> 30)
                         << " GiB available that this project needs";
    }

    // Starts the editor with the parameter's project, the preview at 100 %,
    // and waits until its long work is under way.
    void startLongWork()
    {
        const BackstopProject& project = GetParam();
        const std::string path = (data.path() / "long.vop2").string();
        const std::function<bool()> busy = [&] {
            if (project.busyCpuSeconds == 0)
                return editor->standardError().find("] memory filled") != std::string::npos;
            return EditorTest::processTicks(editor->pid()) >= project.busyCpuSeconds * 100L;
        };
        startBusy("long.vop2", EditorTest::sceneProjectText(path, project.width, project.height, 0, project.objects),
                  "[Window.preview]\nDisplayZoom=100\n[Direct3D]\nHighDpiMode=0\n", busy, "the long work");
    }
};

const BackstopProject kProjects[] = {
    {"Border", 1920, 1080, squareWithFilters(kBorder, 1), 20, 0},
    {"DirectionalBlur", 1920, 1080, squareWithFilters(kDirectionalBlur, 1), 20, 0},
    {"DirectionalBlurChain", 1920, 1080, squareWithFilters(kDirectionalBlur, 20), 20, 0},
};

// A frame of 2 GiB (and its copies) in the editor, or a Lua state of 2 GiB.
// The nested scene's frame clears its texture and then reads it back, neither
// of which stops for an abandoned frame, for about the first twenty seconds
// of CPU time; later pieces stop.
const BackstopProject kLargeProjects[] = {
    {"NestedScene", 320, 240, kNestedScene, 10, 6ull << 30},
    {"CameraRoot", 16384, 16384, kCameraControl, 20, 6ull << 30},
    {"ScriptMemory", 320, 180, kScriptMemory, 0, 4ull << 30},
};

std::string projectName(const testing::TestParamInfo<BackstopProject>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Projects, ExitBackstopWindow, testing::ValuesIn(kProjects), projectName);
INSTANTIATE_TEST_SUITE_P(LargeProjects, ExitBackstopWindow, testing::ValuesIn(kLargeProjects), projectName);

TEST_P(ExitBackstopWindow, ExitDuringTheLongWorkEndsTheProgramWithinSecondsWithItsSettingsWritten)
{
    ASSERT_NO_FATAL_FAILURE(startLongWork());

    ASSERT_TRUE(EditorTest::chooseExitFromFileMenu(x11, *editor, keys, main)) << "the File menu did not open";
    const auto status = editor->waitForExit(kEndLimit);
    ASSERT_TRUE(status) << "the program did not end within seconds; editor said:\n" << editor->standardError();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

    EXPECT_TRUE(mainIniWritten()) << EditorTest::readWholeFile(appData / "vomira2.ini");
    EXPECT_TRUE(std::filesystem::exists(appData / "explorer.ini"));
    EXPECT_NE(EditorTest::readWholeFile(appData / "history.ini").find(project.string()), std::string::npos)
        << EditorTest::readWholeFile(appData / "history.ini");
}

} // namespace
