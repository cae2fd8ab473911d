// The preview pane in the real program: the picture at the cursor frame of
// the shared test project equals that frame as the PNG writer renders it
// headless, and a wheel notch over the preview shows the frame before; a
// text object in the default font shows an emoji that font lacks in the
// emoji font's colours, in the export and in the preview alike; a large
// scene shows and leaves only what its shown frame needs resident.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "support/ProcessMemory.h"
#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

// The editor names its window after the project file it opened.
const char* const kProjectTitle = "project.vop2";

// Polls snapshots of the main window until the picture shows whole (within
// 2 levels per channel); its place in the window, or (-1, -1).
std::pair<int, int> waitForPicture(X11Session& x11, EditorProcess& editor, Window& main,
                                   const TestProject::Picture& picture)
{
    std::pair<int, int> found{-1, -1};
    editor.waitUntil(EditorTest::kStartLimit, [&] {
        main = EditorTest::findMainWindow(x11, kProjectTitle);
        if (main == 0)
            return false;
        const auto shot = x11.snapshot(main);
        if (!shot)
            return false;
        found = TestProject::find(shot->rgb, shot->width, shot->height, picture, 2);
        return found.first >= 0;
    });
    return found;
}

// The picture at 100 % in an unscaled layout (the virtual screen reports
// 100 dpi): one window pixel per frame pixel.
void showAtFullSize(const TestSupport::TempFolder& data)
{
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini")
        << "[Window.preview]\nDisplayZoom=100\n[Direct3D]\nHighDpiMode=0\n";
}

TEST(PreviewWindow, ShowsTheCursorFrameAsRenderedAndAWheelNotchStepsBack)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path project = data.path() / "project";
    ASSERT_TRUE(TestProject::make(project, {14, 15}));
    const TestProject::Picture frame15 = TestProject::readFrame(project, 15);
    const TestProject::Picture frame14 = TestProject::readFrame(project, 14);
    ASSERT_EQ(frame15.width, TestProject::kWidth);
    ASSERT_EQ(frame15.height, TestProject::kHeight);
    ASSERT_NE(frame14.rgb, frame15.rgb) << "the square does not move";

    showAtFullSize(data);

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {TestProject::projectPath(project).string()});
    ASSERT_TRUE(editor.started());
    Window main = 0;
    const auto at15 = waitForPicture(x11, editor, main, frame15);
    ASSERT_GE(at15.first, 0) << "frame 15 never showed; editor said:\n" << editor.standardError();

    // One notch up over the middle of the picture: the frame before.
    const auto [ox, oy] = x11.screenOrigin(main);
    pointer.moveTo(ox + at15.first + TestProject::kWidth / 2, oy + at15.second + TestProject::kHeight / 2);
    pointer.sync();
    pointer.button(4, true);
    pointer.button(4, false);
    pointer.sync();
    const auto at14 = waitForPicture(x11, editor, main, frame14);
    EXPECT_EQ(at14, at15) << "frame 14 did not replace frame 15 in place";

    ASSERT_TRUE(EditorTest::closeEditorWindows(editor, x11, kProjectTitle))
        << "the editor did not end after its window was closed";
}

// Pixels of the emoji's yellow face: no white, grey or black of the rest.
int yellowPixels(const TestProject::Picture& picture)
{
    int count = 0;
    for (const std::uint32_t pixel : picture.rgb) {
        const int r = static_cast<int>(pixel >> 16 & 0xFF);
        const int g = static_cast<int>(pixel >> 8 & 0xFF);
        const int b = static_cast<int>(pixel & 0xFF);
        count += r > 200 && g > 140 && b < 100;
    }
    return count;
}

TEST(PreviewWindow, AnEmojiTheTextFontLacksShowsInTheEmojiFontsColours)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder data;
    const std::filesystem::path project = data.path() / "project";
    // The text object's default font has the kana and the letters only. The
    // text starts at the frame's middle: the emoji first, so it lies inside.
    ASSERT_TRUE(TestProject::makeWithText(project, "😀 Hello こんにちは", {TestProject::kCursorFrame}));
    const TestProject::Picture frame = TestProject::readFrame(project, TestProject::kCursorFrame);
    ASSERT_EQ(frame.width, TestProject::kWidth);
    EXPECT_GT(yellowPixels(frame), 50) << "the export draws no colour emoji";

    showAtFullSize(data);
    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {TestProject::projectPath(project).string()});
    ASSERT_TRUE(editor.started());
    Window main = 0;
    const auto at = waitForPicture(x11, editor, main, frame);
    ASSERT_GE(at.first, 0) << "the frame with the emoji never showed; editor said:\n" << editor.standardError();
    // The preview's own pixels: the emoji in colour there too.
    const auto shot = x11.snapshot(main);
    ASSERT_TRUE(shot);
    TestProject::Picture shown;
    shown.width = TestProject::kWidth;
    shown.height = TestProject::kHeight;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            shown.rgb.push_back(static_cast<std::uint32_t>(shot->at(at.first + x, at.second + y) & 0xFFFFFF));
    EXPECT_GT(yellowPixels(shown), 50) << "the preview draws no colour emoji";

    ASSERT_TRUE(EditorTest::closeEditorWindows(editor, x11, kProjectTitle))
        << "the editor did not end after its window was closed";
}

// A project of one scene side x side with a red square of a quarter of the
// side in the middle, written as a project file in the folder.
std::filesystem::path writeSquareProject(const std::filesystem::path& folder, int side)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path project = folder / "square.vop2";
    std::ofstream(project, std::ios::binary)
        << "[project]\r\nfile=" << project.string() << "\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
        << "video.width=" << side << "\r\nvideo.height=" << side
        << "\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=44100\r\ncursor.frame=0\r\ndisplay.frame=0\r\n"
           "display.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n"
           "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\nサイズ="
        << side / 4 << "\r\n色=ff0000\r\n[0.1]\r\neffect.name=標準描画\r\n";
    return project;
}

// The editor with the square project of the side until its picture shows
// (red pixels in the main window), then until its resident set is at most
// bound bytes, which it returns; 0 when the picture never showed. The
// editor is closed after.
std::uint64_t residentAfterPicture(X11Session& x11, const std::filesystem::path& folder, int side, std::uint64_t bound)
{
    const std::filesystem::path project = writeSquareProject(folder / "project", side);
    EditorProcess editor(folder, {{"XDG_DATA_HOME", folder.string()}}, {project.string()});
    if (!editor.started())
        return 0;
    const bool shown = editor.waitUntil(EditorTest::kStartLimit, [&] {
        const Window main = EditorTest::findMainWindow(x11, "square.vop2");
        const auto shot = main != 0 ? x11.snapshot(main) : std::nullopt;
        if (!shot)
            return false;
        int red = 0;
        for (const unsigned long pixel : shot->rgb)
            red += (pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) < 50 && (pixel & 0xFF) < 50;
        return red >= 100;
    });
    std::uint64_t resident = 0;
    if (shown) {
        // Frames asked for as the editor started may still be under way:
        // the resident set settles once they are done.
        editor.waitUntil(std::chrono::seconds(60),
                         [&] { return (resident = TestSupport::processMemoryBytes("VmRSS", editor.pid())) <= bound; });
        resident = TestSupport::processMemoryBytes("VmRSS", editor.pid());
    }
    EXPECT_TRUE(EditorTest::closeEditorWindows(editor, x11, "square.vop2"));
    EXPECT_TRUE(shown) << "the picture of the " << side << " x " << side << " project never showed; editor said:\n"
                       << editor.standardError();
    return shown ? resident : 0;
}

// A project of a large scene shows its picture, and once the frames of the
// start are done the editor holds about what the shown frame needs: the
// pane's 8-bit copy and its picture, beside storage kept for reuse within the
// cache limits; a frame whose storage stayed with the software GPU after it
// ended (288 MiB at a side of 6144, and its 8-bit read-back) would be
// resident beside them. Measured against the same project at a side of 64.
TEST(PreviewWindow, ALargeSceneShowsItsPictureAndHoldsOnlyWhatTheShownFrameNeeds)
{
    SKIP_UNDER_ADDRESS_OR_THREAD_SANITIZER();
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder small;
    const std::uint64_t base = residentAfterPicture(x11, small.path(), 64, std::uint64_t{1} << 40);
    ASSERT_GT(base, 0u);

    constexpr std::uint64_t kSide = 6144;
    constexpr std::uint64_t kEightBit = kSide * kSide * 4;
    constexpr std::uint64_t kKept = 128ull << 20; // the kept-texture limit at the default cache size
    constexpr std::uint64_t kSlack = 96ull << 20;
    const std::uint64_t bound = base + 2 * kEightBit + kKept + kSlack;
    TestSupport::TempFolder large;
    const std::uint64_t resident = residentAfterPicture(x11, large.path(), static_cast<int>(kSide), bound);
    ASSERT_GT(resident, 0u);
    EXPECT_LE(resident, bound) << (resident - base) / (1 << 20) << " MiB above the small project's";
}

} // namespace
