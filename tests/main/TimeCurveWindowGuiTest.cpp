// The time-curve window in the real program: the shared project's square
// moves its "X" by "直線移動(時間制御)"; with the window shown, a click on
// the object focuses it and the window draws the default curve in the
// style's "Anchor" colour along its plot's diagonal; dragging the first
// point's out-handle upwards bends the curve and, saved with Ctrl+S, the
// item holds a 4-value time curve (the two corner handles). Read back from
// the window's pixels through Xlib; the pointer and keys go through XTest.
#include <gtest/gtest.h>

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
#include "main/TestProject.h"
#include "main/TimelineObjectOnScreen.h"

namespace {

using EditorTest::Box;
using EditorTest::EditorProcess;
using EditorTest::press;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";

// The shipped "Anchor" (ff8000) at half coverage or more over the plot's
// "Grouping" (2a2a2a): the antialiased curve's pixels. The frame cursor
// (ff5050) and the white handle rings are not.
bool isAnchor(unsigned long rgb)
{
    const int r = static_cast<int>((rgb >> 16) & 0xFF);
    const int g = static_cast<int>((rgb >> 8) & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    return r >= 0x90 && g >= 0x50 && g <= 0x90 && b <= 0x20 && r > g;
}

// "Anchor" pixels of the bottom dock area (below 70 % of the window, where
// the time-curve window docks beside the timeline).
std::vector<std::pair<int, int>> anchorPixels(const X11Session::Snapshot& shot)
{
    std::vector<std::pair<int, int>> found;
    for (int y = shot.height * 7 / 10; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (isAnchor(shot.at(x, y)))
                found.emplace_back(x, y);
    return found;
}

Box boundsOf(const std::vector<std::pair<int, int>>& pixels)
{
    Box box{1 << 30, 1 << 30, -1, -1};
    for (const auto& [x, y] : pixels) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
    }
    return box;
}

// The largest distance (in fractions of the box) of a pixel from the box's
// rising diagonal, bottom left to top right.
double offDiagonal(const std::vector<std::pair<int, int>>& pixels, const Box& box)
{
    double worst = 0.0;
    const double w = std::max(box.right - box.left, 1);
    const double h = std::max(box.bottom - box.top, 1);
    for (const auto& [x, y] : pixels)
        worst = std::max(worst, std::abs((x - box.left) / w - (box.bottom - y) / h));
    return worst;
}

// The saved "X" of the square's output: its time curve (the part after the
// last "|" when the line has one after its settings), or empty.
std::vector<double> savedTimeCurve(const std::filesystem::path& project)
{
    std::ifstream in(project, std::ios::binary);
    std::string line;
    bool output = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "effect.name=標準描画")
            output = true;
        if (!output || line.rfind("X=", 0) != 0)
            continue;
        std::vector<std::string> parts;
        std::stringstream split(line);
        for (std::string part; std::getline(split, part, '|');)
            parts.push_back(part);
        if (parts.size() < 2)
            return {};
        std::vector<double> values;
        std::stringstream numbers(parts.back());
        for (std::string number; std::getline(numbers, number, ',');)
            values.push_back(std::stod(number));
        return values;
    }
    return {};
}

TEST(TimeCurveWindow, ShowsTheDiagonalAndAHandleDragStoresFourValues)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {}));
    const std::filesystem::path project = TestProject::projectPath(folder);
    {
        // The square's X moves with time control.
        std::ifstream in(project, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string from = "X=-100.00,100.00,直線移動,0";
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), "X=-100.00,100.00,直線移動(時間制御),0");
        std::ofstream(project, std::ios::binary) << text;
    }
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini", std::ios::binary) << "[Window.setting.time]\r\nhide=0\r\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    EditorTest::ShownProject shown;
    ASSERT_TRUE(EditorTest::waitForTimelineObject(editor, x11, kProjectTitle, EditorTest::kStartLimit,
                                                  EditorTest::MainWindowPick::LastViewableNotDialog, shown))
        << "the object never showed in the timeline; editor said:\n"
        << editor.standardError();
    const Window main = shown.main;
    const Box object = shown.object;
    std::optional<X11Session::Snapshot> shot = shown.shot;
    ASSERT_TRUE(anchorPixels(*shot).empty()) << "a curve shows before the object has the focus";

    // A click into the footer only activates the window.
    const auto [ox, oy] = x11.screenOrigin(main);
    ASSERT_TRUE(EditorTest::activateThroughFooter(editor, x11, main, *shot, [&](int x, int y) {
        pointer.moveTo(x, y);
        pointer.sync();
        pointer.button(1, true);
        pointer.button(1, false);
        pointer.sync();
    }));

    // A click on the object focuses it: the window draws its curve.
    const int objectX = ox + (object.left + object.right) / 2;
    const int objectY = oy + (object.top + object.bottom) / 2;
    pointer.moveTo(objectX - 2, objectY);
    pointer.sync();
    pointer.moveTo(objectX, objectY);
    pointer.sync();
    pointer.button(1, true);
    pointer.button(1, false);
    pointer.sync();
    std::vector<std::pair<int, int>> curve;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     shot = x11.snapshot(main);
                                     if (!shot)
                                         return false;
                                     curve = anchorPixels(*shot);
                                     return curve.size() >= 100;
                                 }))
        << "no curve appeared (" << curve.size() << " pixels); editor said:\n"
        << editor.standardError();
    const Box plot = boundsOf(curve);
    ASSERT_GT(plot.right - plot.left, 60);
    ASSERT_GT(plot.bottom - plot.top, 60);
    // Points, handles and curve all lie on the diagonal (the end points'
    // discs stand a few pixels beyond it).
    EXPECT_LT(offDiagonal(curve, plot), 0.06);

    // The first point's out-handle ends a quarter along the diagonal: drag
    // it 40 pixels up.
    const int handleX = ox + plot.left + (plot.right - plot.left) / 4;
    const int handleY = oy + plot.bottom - (plot.bottom - plot.top) / 4;
    pointer.moveTo(handleX - 2, handleY);
    pointer.sync();
    pointer.moveTo(handleX, handleY);
    pointer.sync();
    pointer.button(1, true);
    pointer.sync();
    for (int step = 1; step <= 4; ++step) {
        pointer.moveTo(handleX, handleY - 10 * step);
        pointer.sync();
    }
    pointer.button(1, false);
    pointer.sync();
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30),
                                 [&] {
                                     shot = x11.snapshot(main);
                                     return shot && offDiagonal(anchorPixels(*shot), plot) > 0.15;
                                 }))
        << "the curve did not bend; editor said:\n"
        << editor.standardError();

    // Saved, the item holds the two corner handles: the first one raised.
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, main));
    press(pointer, {"Control_L"}, "s");
    std::vector<double> stored;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     stored = savedTimeCurve(project);
                                     return !stored.empty();
                                 }))
        << "the saved X holds no time curve; editor said:\n"
        << editor.standardError();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_NEAR(stored[0], 0.25, 0.03); // the handle moved straight up
    EXPECT_GT(stored[1], 0.4);
    EXPECT_DOUBLE_EQ(stored[2], 0.25);
    EXPECT_DOUBLE_EQ(stored[3], 0.25);

    // The editor goes with the test.
}

} // namespace
