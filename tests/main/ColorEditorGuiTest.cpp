// The colour editor in the real program: with its pane shown (its section
// in the main ini), a click on the white "図形" object of the shared project
// binds the editor, whose preview square turns white; the header's pick
// button and a click on a window filled with (12, 200, 34) turn the square
// that colour and put "0cc822" into the figure's "色" (read from the saved
// project with configparser); Ctrl+Z brings white back in both. Typing
// "ff0000" into the figure's colour row in the setting window turns the
// square red, and a drag on the hue circle's ring changes it again. A
// palette cell's tip goes when the editor is closed with its ×. Read
// back from the window's pixels through Xlib; pointer and keys through
// XTest.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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
using EditorTest::press;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";
// The shipped style's "Background" (the band under the colour editor's
// header) and the picked colour.
constexpr unsigned long kBackground = 0x202020;
constexpr unsigned long kPicked = 0x0cc822;
// The header's background while the pointer is over it.
constexpr unsigned long kGroupingSelect = 0x3a4654;
// The shipped layout: item height 22; the pick button's centre lies 57
// pixels left of the pane's right edge and 11 below its top.
constexpr int kItemHeight = 22;
// The buttons of the setting window's rows ("ButtonBody").
constexpr unsigned long kButtonBody = 0x383838;

// The bounding box of the pixels in the lower right quarter of the window
// (where the colour editor docks) that were black before and are white now:
// the preview square of a newly bound white item.
Box turnedWhite(const X11Session::Snapshot& before, const X11Session::Snapshot& after)
{
    Box box{after.width, after.height, -1, -1};
    for (int y = after.height / 2; y < after.height; ++y) {
        for (int x = after.width / 2; x < after.width; ++x) {
            if (before.at(x, y) != 0x000000 || after.at(x, y) != 0xffffff)
                continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

// The values of every "色" key of the project file as configparser reads
// them, joined by spaces; empty when it cannot be read.
std::string colourValues(const std::filesystem::path& path)
{
    return TestProject::readSaved(path,
                                  "print(' '.join(c.get(s, '色') for s in c.sections() if c.has_option(s, '色')))");
}

TEST(ColorEditorWindow, APickedScreenColourReachesTheFigureAndThePreviewAndUndoReturnsIt)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {}));
    const std::filesystem::path project = TestProject::projectPath(folder);
    const std::string savedBefore = colourValues(project);
    ASSERT_EQ(savedBefore.find("0cc822"), std::string::npos) << savedBefore;
    // The colour editor is hidden by default: its section shows it.
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini") << "[Window.setting.color]\nhide=0\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    EditorTest::ShownProject shown;
    ASSERT_TRUE(EditorTest::waitForTimelineObject(editor, x11, kProjectTitle, EditorTest::kStartLimit,
                                                  EditorTest::MainWindowPick::First, shown))
        << "the object never showed in the timeline; editor said:\n"
        << editor.standardError();
    const Window main = shown.main;
    const Box object = shown.object;
    const auto [ox, oy] = x11.screenOrigin(main);
    // A click into the footer only activates the window.
    ASSERT_TRUE(
        EditorTest::activateThroughFooter(editor, x11, main, *shown.shot, [&](int x, int y) { pointer.click(x, y); }));
    std::optional<X11Session::Snapshot> before = x11.snapshot(main);
    ASSERT_TRUE(before);

    // Focusing the white figure binds the editor: its preview turns white.
    pointer.click(ox + (object.left + object.right) / 2, oy + (object.top + object.bottom) / 2);
    Box preview;
    std::optional<X11Session::Snapshot> bound;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     bound = x11.snapshot(main);
                                     if (!bound)
                                         return false;
                                     preview = turnedWhite(*before, *bound);
                                     return preview.right - preview.left >= 60 && preview.bottom - preview.top >= 60;
                                 }))
        << "the colour editor's preview never turned white; editor said:\n"
        << editor.standardError();
    const int centreX = (preview.left + preview.right) / 2;
    const int centreY = (preview.top + preview.bottom) / 2;

    // The pane's top lies 30 rows above the preview (header 22, band 4,
    // margin 4); the band under the header runs to the pane's right edge.
    int bandY = -1;
    for (int y = preview.top - 1; y >= preview.top - 12 && bandY < 0; --y)
        if (bound->at(preview.left, y) == kBackground && bound->at(preview.left - 2, y) == kBackground)
            bandY = y;
    ASSERT_GE(bandY, 0) << "no separator band above the preview";
    int paneRight = preview.left;
    while (paneRight < bound->width && bound->at(paneRight, bandY) == kBackground)
        ++paneRight;
    // The band's lowest row is the pane's row 25.
    const int headerTop = bandY - (kItemHeight + 3);
    const int pickX = paneRight - 57;
    const int pickY = headerTop + kItemHeight / 2;

    // The window to pick from, over the left dock, away from the editor's
    // controls the test uses.
    const int greenX = ox + 20;
    const int greenY = oy + 80;
    ASSERT_TRUE(pointer.showColourWindow(greenX, greenY, 60, 60, kPicked));
    // The pointer over the pick button lights the header; then the press
    // changes its title once the pick (and its pointer grab) has begun, and
    // only then may the pointer leave for the window to pick from.
    pointer.moveTo(ox + pickX - 2, oy + pickY);
    pointer.sync();
    pointer.moveTo(ox + pickX, oy + pickY);
    pointer.sync();
    const int titleLeft = preview.left + 20;
    const int titleRight = paneRight - 70;
    std::vector<std::pair<int, int>> titlePoints;
    for (int y = headerTop + 3; y < headerTop + kItemHeight - 3; ++y)
        for (int x = titleLeft; x < titleRight; ++x)
            titlePoints.emplace_back(x, y);
    std::optional<std::vector<unsigned long>> lit;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        lit = x11.pixels(main, titlePoints);
        return lit && std::find(lit->begin(), lit->end(), kGroupingSelect) != lit->end();
    })) << "the header did not light up under the pointer";
    pointer.button(1, true);
    pointer.button(1, false);
    pointer.sync();
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto now = x11.pixels(main, titlePoints);
        return now && *now != *lit;
    })) << "the header's title did not change for the pick";
    pointer.click(greenX + 30, greenY + 30);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     const auto now = x11.pixels(main, {{centreX, centreY}});
                                     return now && now->front() == kPicked;
                                 }))
        << "the preview never showed the picked colour; editor said:\n"
        << editor.standardError();

    // Saved: the figure's colour is the picked one.
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    press(pointer, "Control_L", "s");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] { return colourValues(project).find("0cc822") != std::string::npos; }))
        << "saved: " << colourValues(project);

    // Undo: white again, on screen and in the saved project.
    press(pointer, "Control_L", "z");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto now = x11.pixels(main, {{centreX, centreY}});
        return now && now->front() == 0xffffff;
    })) << "undo did not bring the preview back to white";
    press(pointer, "Control_L", "s");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     const std::string now = colourValues(project);
                                     return !now.empty() && now.find("0cc822") == std::string::npos;
                                 }))
        << "saved after undo: " << colourValues(project);

    // The editor goes with the test.
}

// The square's project in a window of the whole virtual screen with the
// colour editor's pane shown (the colour row lies below the square's number
// rows); the square focused by a click on its object, which shows its colour
// in the pane: the preview's box is the area that turned white.
class ColorEditorPane : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
        ASSERT_TRUE(pointer.usable()) << "no XTest extension";
        const std::filesystem::path folder = data.path() / "project";
        ASSERT_TRUE(TestProject::make(folder, {}));
        std::filesystem::create_directories(data.path() / "vomira2");
        std::ofstream(data.path() / "vomira2" / "vomira2.ini")
            << "[Window]\nw=1600\nh=1000\n[Window.setting.color]\nhide=0\n";
        editor.emplace(data.path(), std::map<std::string, std::optional<std::string>>{{"XDG_DATA_HOME", data.str()}},
                       std::vector<std::string>{TestProject::projectPath(folder).string()});
        ASSERT_TRUE(editor->started());

        EditorTest::ShownProject shown;
        ASSERT_TRUE(EditorTest::waitForTimelineObject(*editor, x11, kProjectTitle, EditorTest::kStartLimit,
                                                      EditorTest::MainWindowPick::First, shown))
            << editor->standardError();
        main = shown.main;
        object = shown.object;
        std::tie(ox, oy) = x11.screenOrigin(main);
        ASSERT_TRUE(EditorTest::activateThroughFooter(*editor, x11, main, *shown.shot,
                                                      [&](int x, int y) { pointer.click(x, y); }));
        before = x11.snapshot(main);
        ASSERT_TRUE(before);
        pointer.click(ox + (object.left + object.right) / 2, oy + (object.top + object.bottom) / 2);
        ASSERT_TRUE(editor->waitUntil(std::chrono::seconds(30), [&] {
            shown_ = x11.snapshot(main);
            if (!shown_)
                return false;
            preview = turnedWhite(*before, *shown_);
            return preview.right - preview.left >= 60 && preview.bottom - preview.top >= 60;
        })) << editor->standardError();
    }

    X11Session x11;
    TestSupport::XTestPointer pointer;
    TestSupport::TempFolder data;
    std::optional<EditorProcess> editor;
    Window main = 0;
    // The square's object in the timeline.
    Box object;
    int ox = 0;
    int oy = 0;
    // The window before the click and once the square's colour showed.
    std::optional<X11Session::Snapshot> before;
    std::optional<X11Session::Snapshot> shown_;
    Box preview;
};

TEST_F(ColorEditorPane, TypingIntoTheColourRowAndDraggingTheRingRecolourThePreview)
{
    EditorProcess& editor = *this->editor;
    std::optional<X11Session::Snapshot> now = shown_;
    const int centreX = (preview.left + preview.right) / 2;
    const int centreY = (preview.top + preview.bottom) / 2;

    // The colour row: the first row above the colour editor, in its
    // column, with two button runs (the name and the field) and the white
    // of the square's colour in its swatch (number rows have none). Its
    // row and the field's column to click, or nothing while it is not
    // shown.
    const int left = preview.left - 5;
    const int right = std::min(now->width, left + 300);
    const auto colourRow = [&](const X11Session::Snapshot& shot) -> std::optional<std::pair<int, int>> {
        for (int y = shot.height / 4; y < preview.top - 40; ++y) {
            std::vector<std::pair<int, int>> runs;
            int start = -1;
            for (int x = left; x <= right; ++x) {
                const bool body = x < right && shot.at(x, y) == kButtonBody;
                if (body && start < 0)
                    start = x;
                if (!body && start >= 0) {
                    if (x - start >= 20)
                        runs.emplace_back(start, x);
                    start = -1;
                }
            }
            int whiteRun = 0;
            int longestWhite = 0;
            for (int x = left; x < right; ++x) {
                whiteRun = shot.at(x, y) == 0xffffff ? whiteRun + 1 : 0;
                longestWhite = std::max(longestWhite, whiteRun);
            }
            if (runs.size() >= 2 && longestWhite >= 8)
                return std::make_pair(y + 8, runs[1].first + 10);
        }
        return std::nullopt;
    };

    // The square's number rows come first: the wheel over the setting
    // window scrolls its colour row into view, a notch at a time. Each notch
    // waits until the window shows its move; the scrolling stops once the
    // row shows.
    pointer.moveTo(ox + preview.left + 100, oy + preview.top - 150);
    pointer.sync();
    std::optional<std::pair<int, int>> row = colourRow(*now);
    for (int notch = 0; notch < 6 && !row; ++notch) {
        pointer.button(5, true);
        pointer.button(5, false);
        pointer.sync();
        ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
            auto scrolled = x11.snapshot(main);
            if (!scrolled || scrolled->rgb == now->rgb)
                return false;
            now = std::move(scrolled);
            return true;
        })) << "wheel notch " << notch + 1 << " did not scroll the setting window";
        row = colourRow(*now);
    }
    ASSERT_TRUE(row) << "no colour row in the setting window";
    // The window as it rests: the same pixels for a third of a second (a
    // busy machine may still be painting a notch or a hover).
    const auto settled = [&] {
        return EditorTest::waitForRest(editor, x11, main, [](const X11Session::Snapshot& shot) { return shot.rgb; });
    };
    now = settled();
    ASSERT_TRUE(now);
    row = colourRow(*now);
    ASSERT_TRUE(row) << "the colour row went out of view";
    const auto [rowY, fieldX] = *row;

    // A press opens the field's edit; six digits make the figure red. The
    // window system takes a quick second press of the same key for a
    // repeat (and merges repeats), so "Right" (the caret stays at the end)
    // goes between the digits.
    // The keys go to the edit once it shows (a busy machine opens it late).
    const auto fieldPixels = [&](const X11Session::Snapshot& shot) {
        std::vector<unsigned long> pixels;
        for (int y = rowY - 6; y <= rowY + 6; ++y)
            for (int x = fieldX - 8; x < fieldX + 40; ++x)
                pixels.push_back(shot.at(x, y));
        return pixels;
    };
    pointer.moveTo(ox + fieldX, oy + rowY);
    pointer.sync();
    now = settled();
    ASSERT_TRUE(now);
    const std::vector<unsigned long> closedField = fieldPixels(*now);
    pointer.click(ox + fieldX, oy + rowY);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto shot = x11.snapshot(main);
        return shot && fieldPixels(*shot) != closedField;
    })) << "the press did not open the colour field's edit";
    // The press's release may reach the opened edit and put its caret at
    // the end of a full field: the digits replace the whole text.
    EditorTest::press(pointer, "Control_L", "a");
    for (const char* digit : {"f", "f", "0", "0", "0", "0"}) {
        for (const char* key : {digit, "Right"}) {
            pointer.key(key, true);
            pointer.key(key, false);
        }
    }
    pointer.sync();
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     const auto pixels = x11.pixels(main, {{centreX, centreY}});
                                     return pixels && pixels->front() == 0xff0000;
                                 }))
        << "typing did not turn the preview red; editor said:\n"
        << editor.standardError();
    pointer.key("Return", true);
    pointer.key("Return", false);
    pointer.sync();

    // The ring: its topmost pure yellow pixel (the circle angle 60 puts
    // yellow at the top), below the preview.
    now = x11.snapshot(main);
    ASSERT_TRUE(now);
    int ringX = -1;
    int ringY = -1;
    for (int y = preview.bottom + 8; y < now->height && ringY < 0; ++y)
        for (int x = left; x < right && ringY < 0; ++x)
            if (now->at(x, y) == 0xffff00) {
                ringX = x;
                ringY = y + 2;
            }
    ASSERT_GE(ringY, 0) << "no ring below the preview";
    pointer.moveTo(ox + ringX - 2, oy + ringY);
    pointer.sync();
    pointer.moveTo(ox + ringX, oy + ringY);
    pointer.sync();
    pointer.button(1, true);
    pointer.sync();
    for (int step = 1; step <= 4; ++step) {
        pointer.moveTo(ox + ringX + 6 * step, oy + ringY + 2 * step);
        pointer.sync();
    }
    pointer.button(1, false);
    pointer.sync();
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto pixels = x11.pixels(main, {{centreX, centreY}});
        return pixels && pixels->front() != 0xff0000 && pixels->front() != 0xffffff;
    })) << "the ring drag did not change the preview";
}

TEST_F(ColorEditorPane, APaletteCellsTipGoesWhenTheEditorIsClosed)
{
    EditorProcess& editor = *this->editor;
    std::optional<X11Session::Snapshot> bound = shown_;
    // The pane's right edge: where the band under its header ends.
    int bandY = -1;
    for (int y = preview.top - 1; y >= preview.top - 12 && bandY < 0; --y)
        if (bound->at(preview.left, y) == kBackground && bound->at(preview.left - 2, y) == kBackground)
            bandY = y;
    ASSERT_GE(bandY, 0) << "no separator band above the preview";
    int paneRight = preview.left;
    while (paneRight < bound->width && bound->at(paneRight, bandY) == kBackground)
        ++paneRight;
    const int headerTop = bandY - (kItemHeight + 3);

    // The palette lies right of the hue circle, whose top is the palette's,
    // just below the preview: the pointer rests on its cells from the left
    // until a tip shows beside it. A tip the object's click left on screen
    // (a busy machine hides it late, and the tool tip is one window shown
    // again and again) lies far from the palette.
    const int cellY = preview.bottom + 16;
    int pointerX = 0;
    auto newTip = [&]() -> Window {
        for (const auto& window : x11.viewableTopLevels()) {
            const int dx = std::max({window.x - (ox + pointerX), (ox + pointerX) - (window.x + window.width), 0});
            const int dy = std::max({window.y - (oy + cellY), (oy + cellY) - (window.y + window.height), 0});
            if (window.overrideRedirect && window.width > 20 && dx <= 60 && dy <= 60)
                return window.id;
        }
        return 0;
    };
    Window tip = 0;
    for (int x = preview.right + 20; x < paneRight - 10 && tip == 0; x += 16) {
        pointerX = x;
        // From the preview each time: entering the palette anew arms the
        // hover report again.
        pointer.moveTo(ox + (preview.left + preview.right) / 2, oy + (preview.top + preview.bottom) / 2);
        pointer.sync();
        pointer.moveTo(ox + x - 1, oy + cellY);
        pointer.sync();
        pointer.moveTo(ox + x, oy + cellY);
        pointer.sync();
        // The tip shows once the pointer has rested (slowly on a busy
        // machine); a place off the palette shows none.
        editor.waitUntil(std::chrono::seconds(10), [&] { return (tip = newTip()) != 0; });
    }
    ASSERT_NE(tip, 0u) << "no palette cell showed its tip";

    // The header's ×, then the pointer goes elsewhere: the tip goes with the
    // editor.
    const int closeX = paneRight - 14;
    const int closeY = headerTop + kItemHeight / 2;
    pointer.moveTo(ox + closeX - 2, oy + closeY);
    pointer.sync();
    pointer.click(ox + closeX, oy + closeY);
    pointer.moveTo(ox + (object.left + object.right) / 2, oy + object.bottom + 100);
    pointer.sync();
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto now = x11.pixels(main, {{(preview.left + preview.right) / 2, (preview.top + preview.bottom) / 2}});
        return now && now->front() != 0xffffff;
    })) << "the colour editor did not close";
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(tip); }))
        << "the palette's tip stayed on screen after the editor closed";
}

} // namespace
