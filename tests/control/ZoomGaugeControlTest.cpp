// The zoom gauge: its cells from the width, which cells are lit and in which
// colours, the zoom a press, a slide and the wheel ask for through the real
// dispatcher (the owner stores it and the lit count, as the timeline does),
// the tooltip, and the table steps of Edit::FrameZoom::step it relies on.
#include "control/ZoomGaugeControl.h"

#include "system/StaticTables.h"
#include "window/ToolTips.h"

#include "control/ControlTestSupport.h"
#include "control/MouseDispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::Not;

// The index of zoom in the table, -1 when it is not in it.
std::int32_t tableIndex(std::int32_t zoom)
{
    const auto found = std::find(System::frameZoomTable.begin(), System::frameZoomTable.end(), zoom);
    return found == System::frameZoomTable.end() ? -1
                                                 : static_cast<std::int32_t>(found - System::frameZoomTable.begin());
}

// Without a window, or with the dispatcher on one (the window needs the
// application object, under which no tooltip may be shown: the tip window
// would outlive it).
struct NoWindow {};

template <typename Mouse>
class GaugeTest : public ControlTest::ControlTest {
protected:
    GaugeTest()
    {
        // The owner: notes each zoom asked for, stores it and lights up to
        // its index.
        gauge.changeCallback = [this](Control::ZoomGaugeControl& changed, Edit::FrameZoom& zoom) {
            EXPECT_EQ(&changed, &gauge);
            asked.push_back(zoom.get());
            changed.zoom = zoom;
            changed.litCount = tableIndex(zoom.get());
        };
        Window::ToolTips::hide();
    }
    void show(std::int32_t zoom)
    {
        gauge.zoom.set(zoom);
        gauge.litCount = tableIndex(zoom);
    }

    Mouse mouse; // made first: the gauge enters its dispatcher
    std::vector<std::int32_t> asked;
    Control::ZoomGaugeControl gauge{area, 0, 0, 0, 0};
};

using ZoomGaugeTest = GaugeTest<NoWindow>;
using ZoomGaugeMouseTest = GaugeTest<::ControlTest::MouseDispatch>;

TEST_F(ZoomGaugeTest, StartsAtTheHundredPercentZoomWithOneCellPerTableStep)
{
    EXPECT_EQ(gauge.zoom.get(), 10000);
    EXPECT_EQ(gauge.cellCount, 26);
    EXPECT_EQ(gauge.litCount, 0);
    EXPECT_TRUE(gauge.wheel);
    // The owner's callback is there to be replaced: the default one is
    // callable.
    Control::ZoomGaugeControl plain(area, 0, 0, 0, 0);
    EXPECT_NO_THROW(plain.setZoomAt(5));
}

TEST_F(ZoomGaugeTest, CellsShareTheWidthAndTheRestIsSplitIntoMargins)
{
    struct Case {
        std::int32_t width, cellWidth, margin;
    };
    const Case cases[] = {{260, 10, 0}, {270, 10, 5}, {285, 10, 12}, {26, 1, 0}, {20, 1, -3}, {0, 1, -13}};
    for (const Case& c : cases) {
        attach(gauge, 0, 0, c.width, 20);
        EXPECT_EQ(gauge.cellWidth, c.cellWidth) << c.width;
        EXPECT_EQ(gauge.leftMargin, c.margin) << c.width;
    }
}

TEST_F(ZoomGaugeTest, CellsBelowTheLitCountAreLitAndHoverShowsTheHoverColours)
{
    attach(gauge, 10, 5, 270, 20);
    show(10000);
    EXPECT_EQ(gauge.litCount, 19);
    auto expected = [](bool hover) {
        std::vector<std::string> calls = {"fill 10 5 280 25 Background"};
        for (std::int32_t i = 0; i < 26; ++i) {
            const std::int32_t x = 10 + 5 + i * 10;
            const char* color =
                i < 19 ? (hover ? "ZoomGaugeHover" : "ZoomGauge") : (hover ? "ZoomGaugeOffHover" : "ZoomGaugeOff");
            calls.push_back(fmt::format("fill {} 7 {} 23 {}", x, x + 9, color));
        }
        return calls;
    };
    EXPECT_EQ(paint(gauge), expected(false));
    gauge.hover = true;
    EXPECT_EQ(paint(gauge), expected(true));

    // Off the table: nothing lit.
    gauge.hover = false;
    show(12345);
    for (const std::string& call : paint(gauge))
        EXPECT_THAT(call, Not(EndsWith(" ZoomGauge")));
}

TEST_F(ZoomGaugeMouseTest, EnteringAndLeavingRedrawInTheHoverColours)
{
    attach(gauge, 10, 5, 260, 20);
    recorder.calls.clear();
    mouse.move(50, 15);
    EXPECT_TRUE(gauge.hover);
    EXPECT_EQ(paints(), 1u);
    EXPECT_EQ(recorder.drawing().at(1), "fill 10 7 19 23 ZoomGaugeOffHover");
    recorder.calls.clear();
    mouse.move(400, 15);
    EXPECT_FALSE(gauge.hover);
    EXPECT_EQ(paints(), 1u);
    EXPECT_EQ(recorder.drawing().at(1), "fill 10 7 19 23 ZoomGaugeOff");
}

TEST_F(ZoomGaugeMouseTest, APressAsksForTheZoomOfTheCellUnderItAndSlidingAsksOnTheWay)
{
    attach(gauge, 10, 5, 260, 20);
    // x 5 lies in cell 0: index 1, 30; x 255 in cell 25: index 26, 100000.
    mouse.press(10 + 5, 15);
    mouse.release(10 + 5, 15);
    mouse.press(10 + 255, 15);
    EXPECT_THAT(asked, ElementsAre(30, 100000));
    EXPECT_EQ(gauge.litCount, 26);
    // Held: every move asks for the cell under it, also beyond the gauge's
    // ends (the first and last table values).
    EXPECT_TRUE(gauge.pressed);
    mouse.move(10 + 195, 40);
    mouse.move(10 + 185, 15);
    mouse.move(10 + 186, 15); // the same cell: nothing new
    mouse.move(10 - 30, 15);
    mouse.move(10 + 400, 15);
    EXPECT_THAT(asked, ElementsAre(30, 100000, 15000, 10000, 20, 100000));
    mouse.release(10 + 400, 15);
    EXPECT_FALSE(gauge.pressed);
    // Released: moves ask for nothing.
    asked.clear();
    mouse.move(10 + 5, 15);
    mouse.move(10 + 100, 15);
    EXPECT_THAT(asked, IsEmpty());
}

TEST_F(ZoomGaugeTest, SetZoomAtCutsTowardZeroAndKeepsToTheTable)
{
    attach(gauge, 0, 0, 270, 20); // cells of 10 from a margin of 5
    struct Case {
        std::int32_t x, zoom;
    };
    // (x - 5) / 10 + 1, limited to 0..26; at x -4, -9 / 10 is 0, not -1.
    const Case cases[] = {{5, 30},  {4, 30},  {-4, 30},      {-5, 20},      {-6, 20},
                          {14, 30}, {15, 40}, {264, 100000}, {1000, 100000}};
    for (const Case& c : cases) {
        asked.clear();
        show(50); // neither of the expected zooms: each asks
        gauge.setZoomAt(c.x);
        EXPECT_THAT(asked, ElementsAre(c.zoom)) << c.x;
    }
}

TEST_F(ZoomGaugeMouseTest, TheWheelStepsThroughTheTableAndStaysAtItsEnds)
{
    attach(gauge, 10, 5, 260, 20);
    show(10000);
    mouse.wheel(50, 15, 120);
    mouse.wheel(50, 15, 120);
    mouse.wheel(50, 15, -120);
    EXPECT_THAT(asked, ElementsAre(15000, 20000, 15000));
    // At the top the zoom stays and nothing is asked; likewise at the bottom.
    asked.clear();
    show(100000);
    mouse.wheel(50, 15, 120);
    show(20);
    mouse.wheel(50, 15, -1);
    EXPECT_THAT(asked, IsEmpty());
    // A zoom off the table counts as position -1: one step up is the first
    // value.
    show(12345);
    mouse.wheel(50, 15, 1);
    EXPECT_THAT(asked, ElementsAre(20));
}

TEST_F(ZoomGaugeTest, RestingShowsTheTooltipBelowTheCursorUntilTheNextMove)
{
    attach(gauge, 10, 5, 260, 20);
    gauge.procMouseHover();
    const Window::ToolTips::Tip& tip = Window::ToolTips::current();
    ASSERT_TRUE(tip.visible);
    EXPECT_EQ(tip.text, L"レイヤー表示の拡大率を変更");
    EXPECT_EQ(tip.timeout, -1);
    Window::ToolTips::hideOnMouseMove();
    EXPECT_FALSE(Window::ToolTips::current().visible);
}

TEST(FrameZoomStep, WalksTheZoomTableFromTheCurrentPosition)
{
    struct Case {
        std::int32_t zoom, steps, expected;
    };
    const Case cases[] = {{10000, 1, 15000}, {12345, 3, 40},  {10000, -1, 7500}, {100000, 1, 100000},
                          {20, -1, 20},      {12345, -1, 20}, {30, 0, 30},       {75, 100, 100000}};
    for (const Case& c : cases) {
        Edit::FrameZoom zoom;
        zoom.set(c.zoom);
        const Edit::FrameZoom stepped = zoom.step(c.steps);
        EXPECT_EQ(stepped.get(), c.expected) << c.zoom << " + " << c.steps;
        EXPECT_EQ(zoom.get(), c.zoom); // a copy: the zoom itself stays
    }
}

} // namespace
