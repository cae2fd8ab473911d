// The text editor pane in the real program: with the shared project holding
// an empty "テキスト" object and the pane shown, a click on the object binds
// the editor; "abc" typed into it through XTest draws the text in the preview
// as the PNG writer renders a project holding "abc" headless (the anchors
// drawn over the focused text left out), the undo key takes back the last
// character only (the preview shows "ab"), and the saved project holds "ab".
// Pixels are read back through Xlib.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"
#include "main/TimelineObjectOnScreen.h"

namespace {

using EditorTest::Box;
using EditorTest::EditorProcess;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";
constexpr unsigned long kGrouping = 0x2a2a2a;

// The lowest run of 40 timeline-object pixels in a row, grown up and down:
// the text object on layer 2, below the square (layer 0) and the sound.
Box findLowestVideoObject(const X11Session::Snapshot& shot)
{
    for (int y = shot.height - 1; y >= 0; --y) {
        int run = 0;
        for (int x = 0; x <= shot.width; ++x) {
            if (x < shot.width && EditorTest::isVideoObject(shot.at(x, y))) {
                ++run;
                continue;
            }
            if (run >= 40) {
                Box box{x - run, y, x - 1, y};
                while (box.top > 0 && EditorTest::isVideoObject(shot.at(box.left + 1, box.top - 1)))
                    --box.top;
                return box;
            }
            run = 0;
        }
    }
    return {};
}

// The text editor's title bar: in its dock place (the bottom dock from 50 %
// to 80 % of the width), the first row below the middle of the window whose
// middle part is mostly "Grouping"; the bar's last such row, or -1.
int findTitleBarBottom(const X11Session::Snapshot& shot)
{
    const int left = shot.width * 55 / 100;
    const int right = shot.width * 75 / 100;
    auto isBarRow = [&](int y) {
        int grouping = 0;
        for (int x = left; x < right; ++x)
            grouping += shot.at(x, y) == kGrouping;
        return grouping * 2 > right - left;
    };
    for (int y = shot.height / 2; y < shot.height; ++y) {
        if (!isBarRow(y))
            continue;
        while (y + 1 < shot.height && isBarRow(y + 1))
            ++y;
        return y;
    }
    return -1;
}

// Whether the preview at origin shows picture, leaving out the pixels near
// the focused object's anchors (orange lines over the text's box, which the
// headless render has not): every other pixel within 2 levels, and at least
// 80 % of the pixels where picture differs from other compared.
bool showsBesideAnchors(const X11Session::Snapshot& shot, std::pair<int, int> origin,
                        const TestProject::Picture& picture, const TestProject::Picture& other)
{
    auto isAnchor = [&](int x, int y) {
        const unsigned long p = shot.at(x, y);
        const int r = static_cast<int>((p >> 16) & 0xFF);
        const int b = static_cast<int>(p & 0xFF);
        return r - b > 30;
    };
    int differing = 0;
    int differingCompared = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const int sx = origin.first + x;
            const int sy = origin.second + y;
            bool nearAnchor = false;
            for (int dy = -2; dy <= 2 && !nearAnchor; ++dy)
                for (int dx = -2; dx <= 2 && !nearAnchor; ++dx)
                    nearAnchor = isAnchor(sx + dx, sy + dy);
            const bool differs = !TestProject::near(picture.at(x, y), other.at(x, y), 2);
            differing += differs;
            if (nearAnchor)
                continue;
            if (!TestProject::near(static_cast<std::uint32_t>(shot.at(sx, sy)), picture.at(x, y), 2))
                return false;
            differingCompared += differs;
        }
    return differing > 0 && differingCompared * 5 >= differing * 4;
}

void typeKey(TestSupport::XTestPointer& pointer, const char* key, bool control = false)
{
    if (control)
        pointer.key("Control_L", true);
    pointer.key(key, true);
    pointer.key(key, false);
    if (control)
        pointer.key("Control_L", false);
    pointer.sync();
}

TEST(TextEditorWindow, TypedTextShowsInThePreviewAsRenderedAndTheUndoKeyTakesBackOneCharacter)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path project = data.path() / "project";
    const std::filesystem::path typed = data.path() / "abc";
    const std::filesystem::path undone = data.path() / "ab";
    ASSERT_TRUE(TestProject::makeWithText(project, "", {TestProject::kCursorFrame}));
    ASSERT_TRUE(TestProject::makeWithText(typed, "abc", {TestProject::kCursorFrame}));
    ASSERT_TRUE(TestProject::makeWithText(undone, "ab", {TestProject::kCursorFrame}));
    const TestProject::Picture empty = TestProject::readFrame(project, TestProject::kCursorFrame);
    const TestProject::Picture abc = TestProject::readFrame(typed, TestProject::kCursorFrame);
    const TestProject::Picture ab = TestProject::readFrame(undone, TestProject::kCursorFrame);
    ASSERT_EQ(abc.width, TestProject::kWidth);
    ASSERT_NE(abc.rgb, empty.rgb) << "the text draws nothing";
    ASSERT_NE(abc.rgb, ab.rgb) << "the last letter draws nothing";

    // The picture at 100 % and the text editor shown at its place.
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini")
        << "[Window.preview]\nDisplayZoom=100\n[Direct3D]\nHighDpiMode=0\n[Window.setting.text]\nhide=0\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {TestProject::projectPath(project).string()});
    ASSERT_TRUE(editor.started());
    Window main = 0;
    std::optional<X11Session::Snapshot> shot;
    auto showsPicture = [&](const TestProject::Picture& picture) {
        return editor.waitUntil(EditorTest::kStartLimit, [&] {
            main = 0;
            for (Window window : x11.findWindows(kProjectTitle))
                if (!x11.isDialog(window) && x11.isViewable(window))
                    main = window;
            if (main == 0)
                return false;
            shot = x11.snapshot(main);
            return shot && TestProject::find(shot->rgb, shot->width, shot->height, picture, 2).first >= 0;
        });
    };
    ASSERT_TRUE(showsPicture(empty)) << "the project never showed; editor said:\n" << editor.standardError();
    const std::pair<int, int> origin = TestProject::find(shot->rgb, shot->width, shot->height, empty, 2);
    auto showsText = [&](const TestProject::Picture& picture, const TestProject::Picture& other) {
        return editor.waitUntil(std::chrono::seconds(120), [&] {
            shot = x11.snapshot(main);
            return shot && showsBesideAnchors(*shot, origin, picture, other);
        });
    };
    Box object;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        shot = x11.snapshot(main);
        object = shot ? findLowestVideoObject(*shot) : Box{};
        return !object.empty() && shot && findTitleBarBottom(*shot) > 0;
    })) << "the text object or the text editor is not on screen";

    // Activate the window (a click into the footer), focus the text object,
    // then click into the editor below its title bar.
    const auto [ox, oy] = x11.screenOrigin(main);
    ASSERT_TRUE(
        EditorTest::activateThroughFooter(editor, x11, main, *shot, [&](int x, int y) { pointer.click(x, y); }));
    pointer.click(ox + (object.left + object.right) / 2, oy + (object.top + object.bottom) / 2);
    const int barBottom = findTitleBarBottom(*shot);
    pointer.click(ox + shot->width * 55 / 100 + 20, oy + barBottom + 30);

    typeKey(pointer, "a");
    typeKey(pointer, "b");
    typeKey(pointer, "c");
    EXPECT_TRUE(showsText(abc, ab)) << "the typed text never showed as rendered; editor said:\n"
                                    << editor.standardError();

    // The undo key in the editor: the last letter only.
    typeKey(pointer, "z", true);
    EXPECT_TRUE(showsText(ab, abc)) << "after the undo key the preview does not show \"ab\"";

    // Saved, the project holds "ab". The focused editor keeps its keys: a
    // click into the footer takes the focus from it first.
    pointer.click(ox + shot->width / 2, oy + shot->height - 12);
    typeKey(pointer, "s", true);
    auto savedText = [&] {
        std::ifstream in(TestProject::projectPath(project), std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("テキスト=", 0) == 0) {
                const std::string value = line.substr(std::string("テキスト=").size());
                return value.substr(0, value.find_last_not_of('\r') + 1);
            }
        return std::string("(none)");
    };
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return savedText() == "ab"; }))
        << "the saved text is " << savedText();

    std::set<Window> closed;
    const auto status = editor.waitForExit(std::chrono::seconds(60), [&] {
        for (Window window : x11.findWindows(kProjectTitle))
            if (closed.insert(window).second)
                x11.requestClose(window);
    });
    EXPECT_TRUE(status) << "the editor did not end after its window was closed";
}

} // namespace
