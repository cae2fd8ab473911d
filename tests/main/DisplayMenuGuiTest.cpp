// The Display menu in the real program: the numpad's + and − (the menu's
// "ズームイン" and "ズームアウト") grow and shrink the preview's picture by a
// tenth, and the menu's "100%" brings it back to one window pixel per frame
// pixel; "表示" ▸ "オブジェクト設定" chosen on the bar hides the setting
// window (its place changes on screen) and chosen again shows it where it
// was. Read back from the window's pixels through Xlib; the pointer and keys
// go through XTest.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::viewableWindows;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";
// The shipped style's colour around the preview's picture.
constexpr unsigned long kOutsideDisplay = 0x101010;

void press(TestSupport::XTestPointer& keys, const char* key)
{
    keys.key(key, true);
    keys.key(key, false);
    keys.sync();
}

// The picture's extent through (x, y): the runs of pixels that are not the
// preview's outside colour along the row and the column, or (0, 0).
std::pair<int, int> pictureExtent(const X11Session::Snapshot& shot, int x, int y)
{
    if (shot.at(x, y) == kOutsideDisplay)
        return {0, 0};
    int left = x;
    while (left > 0 && shot.at(left - 1, y) != kOutsideDisplay)
        --left;
    int right = x;
    while (right + 1 < shot.width && shot.at(right + 1, y) != kOutsideDisplay)
        ++right;
    int top = y;
    while (top > 0 && shot.at(x, top - 1) != kOutsideDisplay)
        --top;
    int bottom = y;
    while (bottom + 1 < shot.height && shot.at(x, bottom + 1) != kOutsideDisplay)
        ++bottom;
    return {right - left + 1, bottom - top + 1};
}

// The number of pixels that differ between two snapshots of one size.
long differingPixels(const X11Session::Snapshot& a, const X11Session::Snapshot& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    long count = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        count += a.rgb[i] != b.rgb[i] ? 1 : 0;
    return count;
}

class DisplayMenuWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
        ASSERT_TRUE(keys.usable()) << "no XTest extension";
        ASSERT_TRUE(TestProject::make(project, {TestProject::kCursorFrame}));
        frame = TestProject::readFrame(project, TestProject::kCursorFrame);
        ASSERT_EQ(frame.width, TestProject::kWidth);
        // The picture at 100 % in an unscaled layout.
        std::filesystem::create_directories(data.path() / "vomira2");
        std::ofstream(data.path() / "vomira2" / "vomira2.ini")
            << "[Window.preview]\nDisplayZoom=100\n[Direct3D]\nHighDpiMode=0\n";
    }

    // Starts the editor with the project and waits until the frame shows
    // whole; false when it never does.
    bool start()
    {
        editor.emplace(data.path(), std::map<std::string, std::optional<std::string>>{{"XDG_DATA_HOME", data.str()}},
                       std::vector<std::string>{TestProject::projectPath(project).string()});
        if (!editor->started())
            return false;
        return editor->waitUntil(EditorTest::kStartLimit, [&] {
            main = 0;
            for (Window window : x11.findWindows(kProjectTitle))
                if (!x11.isDialog(window) && x11.isViewable(window))
                    main = window;
            if (main == 0)
                return false;
            const auto shot = x11.snapshot(main);
            if (!shot)
                return false;
            at = TestProject::find(shot->rgb, shot->width, shot->height, frame, 2);
            return at.first >= 0;
        });
    }
    // Gives the window the keyboard: a click on the bar's empty right end
    // (the first click into a window nobody activated goes no further).
    bool focus()
    {
        const auto [ox, oy] = x11.screenOrigin(main);
        const auto [width, height] = x11.size(main);
        (void)height;
        keys.click(ox + width - 10, oy + 8);
        XSetInputFocus(x11.get(), main, RevertToParent, CurrentTime);
        XSync(x11.get(), False);
        return editor->waitUntil(std::chrono::seconds(30), [&] { return x11.hasInputFocus(main); });
    }
    // Waits until the picture through the centre of the frame's first place
    // has the extent; the last extent seen.
    std::pair<int, int> waitForExtent(std::pair<int, int> wanted, int tolerance)
    {
        std::pair<int, int> seen{0, 0};
        const int cx = at.first + TestProject::kWidth / 2;
        const int cy = at.second + TestProject::kHeight / 2;
        editor->waitUntil(std::chrono::seconds(30), [&] {
            const auto shot = x11.snapshot(main);
            if (!shot)
                return false;
            seen = pictureExtent(*shot, cx, cy);
            return std::abs(seen.first - wanted.first) <= tolerance &&
                   std::abs(seen.second - wanted.second) <= tolerance;
        });
        return seen;
    }
    // Opens the bar's "表示" menu: a click on "ファイル", then three steps
    // to the left; true once a popup shows.
    bool openDisplayMenu()
    {
        const auto [ox, oy] = x11.screenOrigin(main);
        // The windows shown while no menu is open, taken at the first call.
        // A later call first waits until the last menu's popups are gone:
        // Qt shows a menu again in the same window, so a popup still
        // viewable here would count as known and never as newly shown.
        if (!restingWindows)
            restingWindows = viewableWindows(x11);
        else if (!editor->waitUntil(std::chrono::seconds(30), [&] { return viewableWindows(x11) == *restingWindows; }))
            return false;
        const std::set<Window> known = *restingWindows;
        keys.click(ox + 20, oy + 8);
        if (!editor->waitUntil(std::chrono::seconds(30), [&] { return viewableWindows(x11) != known; }))
            return false;
        // Left wraps to "その他", then "設定", then "表示" (Right would stop
        // in the Edit menu's first entry, a submenu). Each press waits until
        // the previous menu's popup has gone and the next one shows, so no
        // key reaches a menu on the way.
        std::set<Window> popups = newWindows(known);
        for (int step = 0; step < 3; ++step) {
            press(keys, "Left");
            const std::set<Window> previous = popups;
            if (!editor->waitUntil(std::chrono::seconds(30), [&] {
                    popups = newWindows(known);
                    if (popups.empty())
                        return false;
                    for (Window window : popups)
                        if (previous.count(window) != 0)
                            return false;
                    return true;
                }))
                return false;
        }
        return true;
    }
    // The viewable windows that are not among known.
    std::set<Window> newWindows(const std::set<Window>& known)
    {
        std::set<Window> found;
        for (Window window : viewableWindows(x11))
            if (known.count(window) == 0)
                found.insert(window);
        return found;
    }
    // Goes to the open menu's entry at the 0-based position from the top
    // (Home takes the first entry; separators are passed over) and presses
    // the key there.
    void choose(int position, const char* key)
    {
        press(keys, "Home");
        for (int step = 0; step < position; ++step)
            press(keys, "Down");
        press(keys, key);
    }
    // Whether the frame shows whole somewhere in the window at 100 %.
    bool frameShown()
    {
        const auto shot = x11.snapshot(main);
        return shot && TestProject::find(shot->rgb, shot->width, shot->height, frame, 2).first >= 0;
    }
    void close()
    {
        std::set<Window> closed;
        const auto status = editor->waitForExit(std::chrono::seconds(60), [&] {
            for (Window window : x11.findWindows(kProjectTitle))
                if (closed.insert(window).second)
                    x11.requestClose(window);
        });
        EXPECT_TRUE(status) << "the editor did not end after its window was closed";
    }

    X11Session x11;
    TestSupport::XTestPointer keys;
    TestSupport::TempFolder data;
    const std::filesystem::path project = data.path() / "project";
    TestProject::Picture frame;
    std::optional<EditorProcess> editor;
    Window main = 0;
    std::pair<int, int> at{-1, -1};
    std::optional<std::set<Window>> restingWindows;
};

TEST_F(DisplayMenuWindow, ZoomKeysAndEntriesChangeThePictureSize)
{
    ASSERT_TRUE(start()) << "the frame never showed; editor said:\n" << editor->standardError();
    ASSERT_TRUE(focus());
    const std::pair<int, int> full{TestProject::kWidth, TestProject::kHeight};
    ASSERT_EQ(waitForExtent(full, 0), full);

    // 100 % × 1.1 = 110 %, × 0.9 = 99 %: a pixel of rounding either way.
    press(keys, "KP_Add");
    const std::pair<int, int> grown = waitForExtent({352, 198}, 1);
    EXPECT_NEAR(grown.first, 352, 1) << editor->standardError();
    EXPECT_NEAR(grown.second, 198, 1);
    press(keys, "KP_Subtract");
    press(keys, "KP_Subtract");
    // 110 % × 0.9 = 99 %, × 0.9 = 89 %.
    const std::pair<int, int> shrunk = waitForExtent({285, 160}, 1);
    EXPECT_NEAR(shrunk.first, 285, 1);
    EXPECT_NEAR(shrunk.second, 160, 1);

    // "プレビュー編集の拡大表示" ▸ "100%" (the shipped list: WindowSize, 10,
    // 25, 33, 50, 67, 100, …): the frame shows pixel for pixel again.
    ASSERT_TRUE(openDisplayMenu()) << "the Display menu did not open";
    // Nine pane entries and the explorers' submenu come first.
    choose(10, "Right");
    choose(6, "Return");
    EXPECT_EQ(waitForExtent(full, 0), full);
    EXPECT_TRUE(frameShown());
    close();
}

TEST_F(DisplayMenuWindow, ThePaneEntryHidesAndShowsTheSettingWindow)
{
    ASSERT_TRUE(start()) << "the frame never showed; editor said:\n" << editor->standardError();
    ASSERT_TRUE(focus());
    const auto settle = [&] {
        std::optional<X11Session::Snapshot> last;
        std::optional<X11Session::Snapshot> shot;
        // Two equal snapshots in a row: the window has finished painting.
        editor->waitUntil(std::chrono::seconds(30), [&] {
            last = std::move(shot);
            shot = x11.snapshot(main);
            return shot && last && differingPixels(*shot, *last) == 0;
        });
        return shot;
    };
    const auto shown = settle();
    ASSERT_TRUE(shown);

    // "オブジェクト設定" is the second pane entry.
    ASSERT_TRUE(openDisplayMenu()) << "the Display menu did not open";
    choose(1, "Return");
    std::optional<X11Session::Snapshot> hidden;
    ASSERT_TRUE(editor->waitUntil(std::chrono::seconds(30),
                                  [&] {
                                      hidden = x11.snapshot(main);
                                      return hidden && differingPixels(*hidden, *shown) > 20000;
                                  }))
        << "the setting window did not go; editor said:\n"
        << editor->standardError();

    ASSERT_TRUE(openDisplayMenu()) << "the Display menu did not open again";
    choose(1, "Return");
    std::optional<X11Session::Snapshot> back;
    const bool restored = editor->waitUntil(std::chrono::seconds(30), [&] {
        back = x11.snapshot(main);
        return back && differingPixels(*back, *shown) < 500;
    });
    EXPECT_TRUE(restored) << (back ? differingPixels(*back, *shown) : -1) << " pixels differ from the first layout";
    close();
}

} // namespace
