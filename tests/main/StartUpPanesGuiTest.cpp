// A start that opens nothing in the real program still sets its panes up:
// started with a project file that does not exist, the editor shows the box
// "指定のファイルが存在しません" naming the file, and once Enter closed it
// the scene list (with its root scene) and the footer (the scene's size and
// rate) show, pixel for pixel, what a start without a project shows there.
// The same with "EditResume" on and no resume file written yet. The keys go
// through XTest; the panes are read from the window's pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

// A rectangle of window pixels; right and bottom exclusive.
struct Region {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The regions that show the scene list and the footer in the default
// layout of a window width × height: the lower part of the left column
// (below the explorer's middle, above the footer) and the footer's rows.
std::vector<Region> sceneListAndFooter(int width, int height)
{
    return {{0, height / 2, width / 5, height - 30}, {0, height - 20, width, height}};
}

// The pixels of the regions in which two snapshots differ, and the rectangle
// around them; -1 when the sizes differ.
struct Difference {
    int count = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
};
Difference differ(const X11Session::Snapshot& a, const X11Session::Snapshot& b)
{
    Difference result;
    if (a.width != b.width || a.height != b.height) {
        result.count = -1;
        return result;
    }
    for (const Region& region : sceneListAndFooter(a.width, a.height))
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x) {
                if (a.at(x, y) == b.at(x, y))
                    continue;
                if (result.count++ == 0) {
                    result.left = result.right = x;
                    result.top = result.bottom = y;
                }
                result.left = std::min(result.left, x);
                result.right = std::max(result.right, x);
                result.top = std::min(result.top, y);
                result.bottom = std::max(result.bottom, y);
            }
    return result;
}

// The editor's main window (not a box), once viewable; 0 when none came.
Window waitForMainWindow(const X11Session& x11, EditorProcess& editor)
{
    Window main = 0;
    editor.waitUntil(EditorTest::kStartLimit, [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle))
            if (!x11.isDialog(window) && x11.isViewable(window))
                main = window;
        return main != 0;
    });
    return main;
}

// Closes the window as a window manager would and waits for the editor to
// end.
void closeEditor(const X11Session& x11, EditorProcess& editor, Window main)
{
    x11.requestClose(main);
    EXPECT_TRUE(editor.waitForExit(std::chrono::seconds(60))) << "the editor did not end after its window was closed";
}

class StartUpPanesWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
        ASSERT_TRUE(keys.usable()) << "no XTest extension";
    }

    // A start with this main ini (written anew; the user folder is the same
    // for every start, so the panes that show folders show the same) and
    // these arguments, which shows boxCount boxes (closed with Enter). Then the window's
    // snapshot once it has the keyboard and its scene list and footer equal
    // expected's, or, without one, have stayed the same for a second;
    // nothing when the window never came. said: what the editor wrote to its standard error.
    std::optional<X11Session::Snapshot> settled(const std::string& mainIni, const std::vector<std::string>& arguments,
                                                std::size_t boxCount, std::string& said,
                                                const std::optional<X11Session::Snapshot>& expected = std::nullopt)
    {
        const std::filesystem::path root = data.path() / "user";
        std::filesystem::create_directories(root / "vomira2");
        std::ofstream(root / "vomira2" / "vomira2.ini", std::ios::binary) << mainIni;
        EditorProcess editor(root, {{"XDG_DATA_HOME", root.string()}}, arguments);
        if (!editor.started())
            return std::nullopt;
        const Window main = waitForMainWindow(x11, editor);
        if (main == 0) {
            said = editor.standardError();
            return std::nullopt;
        }
        while (boxes.size() < boxCount) {
            Window box = 0;
            editor.waitUntil(std::chrono::seconds(60), [&] {
                for (Window window : x11.findWindows(EditorTest::kMainTitle))
                    if (x11.isDialog(window) && x11.isViewable(window))
                        box = window;
                return box != 0;
            });
            if (box == 0)
                break;
            boxes.push_back(box);
            if (EditorTest::giveInputFocus(editor, x11, box))
                EditorTest::key(keys, "Return");
            editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(box); });
        }
        std::optional<X11Session::Snapshot> last;
        if (EditorTest::giveInputFocus(editor, x11, main)) {
            int same = 0;
            editor.waitUntil(std::chrono::seconds(60), [&] {
                std::optional<X11Session::Snapshot> shot = x11.snapshot(main);
                if (!shot)
                    return false;
                const bool done = expected ? differ(*shot, *expected).count == 0
                                           : (same = last && differ(*shot, *last).count == 0 ? same + 1 : 0) >= 10;
                last = std::move(shot);
                return done;
            });
        }
        said = editor.standardError();
        closeEditor(x11, editor, main);
        return last;
    }

    X11Session x11;
    TestSupport::XTestPointer keys;
    TestSupport::TempFolder data;
    std::vector<Window> boxes;
};

TEST_F(StartUpPanesWindow, AMissingProjectOrResumeFileLeavesThePanesAsAStartWithoutOne)
{
    // Error lines reach the standard error the test reads.
    const std::string logged = "[Logger]\nDebuggerLogLevel=4\n";
    std::string said;
    const std::optional<X11Session::Snapshot> plain = settled(logged, {}, 0, said);
    ASSERT_TRUE(plain) << "the start without a project never settled; editor said:\n" << said;
    ASSERT_TRUE(boxes.empty());

    const std::string missing = (data.path() / "nothere.vop2").string();
    struct Case {
        const char* name;
        std::string mainIni;
        std::vector<std::string> arguments;
        std::optional<std::string> error; // none: no box
    };
    const Case cases[] = {
        {"missing", logged, {missing}, "show error dialog.\n指定のファイルが存在しません\n\n" + missing},
        {"resume", logged + "[Edit]\nEditResume=1\n", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        const std::size_t expectedBoxes = c.error ? 1u : 0u;
        const std::optional<X11Session::Snapshot> shown = settled(c.mainIni, c.arguments, expectedBoxes, said, plain);
        ASSERT_TRUE(shown) << said;
        EXPECT_EQ(boxes.size(), expectedBoxes);
        if (c.error) {
            EXPECT_NE(said.find(*c.error), std::string::npos) << said;
        }
        const Difference difference = differ(*shown, *plain);
        EXPECT_EQ(difference.count, 0) << "differs from the plain start in (" << difference.left << ", "
                                       << difference.top << ") to (" << difference.right << ", " << difference.bottom
                                       << ")";
    }
}

} // namespace
