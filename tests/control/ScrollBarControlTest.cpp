// The scroll bar: the clamping of the visible part and of the asked start,
// centring by ratio, the layout of arrows and track for each orientation,
// the bar's place and colours (recorded calls, and the back buffer against
// numpy), and the user's roads through the real dispatcher: paging on the
// track, the arrows, the bar drag after the drag distance and the wheel.
#include "control/ScrollBarControl.h"

#include "control/VectorIcon.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "window/ControlArea.h"
#include "window/StyleBrushList.h"

#include "control/ControlTestSupport.h"
#include "control/ScrollTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using Control::ScrollBarControl;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Rect = Window::WindowMouse::Rect;

std::string barRect(const Rect& r)
{
    return fmt::format("{} {} {} {}", r.x, r.y, r.width, r.height);
}

// The last drawing call, or "" when nothing was drawn.
std::string lastCall(const std::vector<std::string>& calls)
{
    return calls.empty() ? std::string() : calls.back();
}

// The owner's side of the protocol: what the bar asked for, and (when
// following) the answer an owner gives, moving the visible part there.
struct Owner {
    void own(ScrollBarControl& bar)
    {
        bar.changeCallback = [this](ScrollBarControl& asking, int newStart) {
            asked.push_back(newStart);
            if (follow)
                asking.setPosition(newStart, newStart + (asking.end - asking.start));
        };
    }
    std::vector<int> asked;
    bool follow = false;
};

class ScrollBarTest : public ControlTest::ControlTest {
protected:
    ScrollBarTest() { recorder.name(brushes.get(Window::StyleBrushList::Background), "Background"); }

    // Draws the bar and its arrows into the recorder.
    void bind(ScrollBarControl& bar)
    {
        using Drawing = Window::WindowControlRenderTarget*;
        for (Drawing control : std::initializer_list<Drawing>{&bar, &bar.firstArrow, &bar.secondArrow}) {
            control->target = &recorder;
            control->root = &root;
            control->styleBrushList = &brushes;
        }
        owner.own(bar);
    }

    Rect pane{0, 0, 400, 300};
    Window::ControlArea paneArea{&pane, &pane};
    Owner owner;
};

// ---------------------------------------------------------------- position and value

TEST_F(ScrollBarTest, PositionIsClampedIntoTheRangeAndPlacesTheBarWithoutCallback)
{
    // 16 wide, 232 high: arrows of 16, a 200-pixel track.
    ScrollBarControl bar(paneArea, 10, 20, 16, 232);
    bind(bar);
    bar.procMove();
    ASSERT_EQ(bar.trackLength, 200);
    bar.max = 99;
    bar.setPosition(0, 9);
    EXPECT_FLOAT_EQ(bar.startFraction, 0.0f);
    EXPECT_FLOAT_EQ(bar.endFraction, 0.1f);
    // 3 pixels beyond the exact span at each end; the hit rectangle from the
    // first arrow's end, one pixel longer than the rounded span.
    EXPECT_FLOAT_EQ(bar.barStart, -3.0f);
    EXPECT_FLOAT_EQ(bar.barEnd, 23.0f);
    EXPECT_EQ(barRect(bar.barMouse.rect), "10 33 16 27");

    struct Case {
        int start, end, wantStart, wantEnd;
    };
    for (const Case& c : {Case{50, 40, 50, 50}, Case{-5, 3, 0, 3}, Case{120, 150, 99, 99}, Case{10, 200, 10, 99},
                          Case{-20, -10, 0, 0}}) {
        bar.setPosition(c.start, c.end);
        EXPECT_EQ(bar.start, c.wantStart) << c.start << "," << c.end;
        EXPECT_EQ(bar.end, c.wantEnd) << c.start << "," << c.end;
    }
    EXPECT_THAT(owner.asked, IsEmpty());

    // A range of one unit shifted off zero: fractions count from min.
    bar.min = 100;
    bar.max = 103;
    bar.setPosition(101, 102);
    EXPECT_FLOAT_EQ(bar.startFraction, 0.25f);
    EXPECT_FLOAT_EQ(bar.endFraction, 0.75f);
    // An empty range (max below min) leaves the bar over the whole track
    // instead of dividing by zero.
    bar.min = 5;
    bar.max = 3;
    bar.setPosition(4, 4);
    EXPECT_FLOAT_EQ(bar.startFraction, 0.0f);
    EXPECT_FLOAT_EQ(bar.endFraction, 1.0f);
}

TEST_F(ScrollBarTest, ValueIsClampedToTheLastFullPageAndTheCurrentStartAsksNothing)
{
    ScrollBarControl bar(paneArea, 0, 0, 16);
    bind(bar);
    bar.max = 99;
    bar.setPosition(10, 20);
    for (int v : {95, -4, 10, 30, 89, 0})
        bar.setValue(v);
    EXPECT_THAT(owner.asked, ElementsAre(89, 0, 30, 89, 0));

    // A visible part over the whole range: every start clamps to 0, the
    // current one, so nothing is asked.
    owner.asked.clear();
    bar.setPosition(0, 99);
    bar.setValue(5);
    bar.setValue(-5);
    EXPECT_THAT(owner.asked, IsEmpty());
    // The position stays where it was: the owner moves it.
    EXPECT_EQ(bar.start, 0);
}

TEST_F(ScrollBarTest, RatioCentresTheVisiblePartWithinTheRangeWithoutCallback)
{
    ScrollBarControl bar(paneArea, 0, 0, 16);
    bind(bar);
    struct Case {
        int min, max, start, end;
        double ratio;
        int wantStart, wantEnd;
    };
    const Case cases[] = {
        {0, 99, 0, 10, 0.5, 45, 55},
        // 99 × 0.5 − 5 = 44.5: halves round away from zero.
        {0, 98, 0, 10, 0.5, 45, 55},
        {0, 99, 0, 10, 1.0, 89, 99}, // past the end: the last page
        {0, 99, 30, 40, 0.0, 0, 10}, // before the start: the first
        {100, 199, 100, 110, 0.25, 120, 130},
        {0, 9, 0, 9, 0.5, 0, 9}, // covers the range: nothing
        {0, 9, 0, 3, 0.5, 4, 7}, // 10 × 0.5 − 1.5 = 3.5 → 4
    };
    for (const Case& c : cases) {
        bar.min = c.min;
        bar.max = c.max;
        bar.setPosition(c.start, c.end);
        bar.setRatio(c.ratio);
        EXPECT_EQ(bar.start, c.wantStart) << c.min << ".." << c.max << " r " << c.ratio;
        EXPECT_EQ(bar.end, c.wantEnd) << c.min << ".." << c.max << " r " << c.ratio;
    }
    EXPECT_THAT(owner.asked, IsEmpty());
}

// ---------------------------------------------------------------- layout

TEST_F(ScrollBarTest, OrientationIconsArrowsAndTrackFollowTheSize)
{
    struct Case {
        const char* name;
        std::int32_t w, h; // relative size; h == -100 marks the area-only form with size w
        bool vertical;
        const Control::VectorIcon* first;
        const Control::VectorIcon* second;
        std::int32_t arrow, track;
        const char* firstRect;
        const char* secondRect;
    };
    // The pane is 400 × 300; each bar sits at (10, 20).
    const Case cases[] = {
        {"16 x 30", 16, 30, true, nullptr, nullptr, 12, 6, "10 20 16 12", "10 38 16 12"},
        {"area only", 16, -100, true, &Control::IconTriangleUp, &Control::IconTriangleDown, 16, 248, "10 20 16 16",
         "10 284 16 16"},
        {"h below 1", 16, 0, true, &Control::IconTriangleUp, &Control::IconTriangleDown, 16, 248, "10 20 16 16",
         "10 284 16 16"},
        {"w below 1", -300, 16, false, &Control::IconTriangleLeft, &Control::IconTriangleRight, 16, 58, "10 20 16 16",
         "84 20 16 16"},
        {"wide", 100, 16, false, nullptr, nullptr, 16, 68, "10 20 16 16", "94 20 16 16"},
        {"30 x 16", 30, 16, false, nullptr, nullptr, 12, 6, "10 20 12 16", "28 20 12 16"},
        {"square", 16, 16, false, nullptr, nullptr, 5, 6, "10 20 5 16", "21 20 5 16"},
        // h / 2 − 3 = 0: no arrows (empty, at the far corner); the whole
        // bar is track.
        {"tiny", 5, 7, true, nullptr, nullptr, 0, 7, "14 26 0 0", "14 26 0 0"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ScrollBarControl> bar = c.h == -100
                                                    ? std::make_unique<ScrollBarControl>(paneArea, 10, 20, c.w)
                                                    : std::make_unique<ScrollBarControl>(paneArea, 10, 20, c.w, c.h);
        bar->procMove();
        EXPECT_EQ(bar->vertical, c.vertical) << c.name;
        EXPECT_EQ(bar->firstArrow.icon, c.first) << c.name;
        EXPECT_EQ(bar->secondArrow.icon, c.second) << c.name;
        EXPECT_EQ(bar->arrowSize, c.arrow) << c.name;
        EXPECT_EQ(bar->trackLength, c.track) << c.name;
        EXPECT_EQ(barRect(bar->firstArrow.unclippedRect), c.firstRect) << c.name;
        EXPECT_EQ(barRect(bar->secondArrow.unclippedRect), c.secondRect) << c.name;
        // Flat arrows, one deeper than the bar; the bar part above both; the
        // bar takes the wheel.
        EXPECT_FALSE(bar->firstArrow.framed) << c.name;
        EXPECT_EQ(bar->firstArrow.depth, bar->depth + 1) << c.name;
        EXPECT_EQ(bar->barMouse.depth, 300) << c.name;
        EXPECT_TRUE(bar->wheel) << c.name;
    }
}

// ---------------------------------------------------------------- painting

TEST_F(ScrollBarTest, PaintsBackgroundArrowsThenTheBarClippedToTheTrackInItsPartsStateColour)
{
    // 16 × 232 at (10, 20): arrows of 16, track (10, 36)-(26, 236); margin
    // 3.2; over 0..99 the visible part 0..9 spans −3 to 23 on the track.
    ScrollBarControl bar(paneArea, 10, 20, 16);
    pane.height = 252;
    paneArea.updateLayout();
    bind(bar);
    bar.max = 99;
    bar.setPosition(0, 9);
    bar.procMove();
    recorder.calls.clear();
    bar.procPaint();
    EXPECT_THAT(recorder.calls, ::testing::Contains("clip 10 36 26 236"));
    const std::vector<std::string> calls = recorder.drawing();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "fill 10 20 26 252 Background");
    EXPECT_THAT(calls[1], ::testing::StartsWith("path ")); // the up triangle
    EXPECT_THAT(calls[1], ::testing::EndsWith(" ButtonBody"));
    EXPECT_THAT(calls[2], ::testing::StartsWith("path ")); // the down triangle
    EXPECT_EQ(calls[3], "fill 13.2 33 22.8 59 ButtonBody");

    struct Case {
        bool enabled, pressed, hover;
        const char* colour;
    };
    for (const Case& c : {Case{true, false, true, "ButtonBodyHover"}, Case{true, true, true, "ButtonBodyPress"},
                          Case{false, true, false, "ButtonBodyDisable"}}) {
        bar.barMouse.enabled = c.enabled;
        bar.barMouse.pressed = c.pressed;
        bar.barMouse.hover = c.hover;
        EXPECT_EQ(lastCall(paint(bar)), fmt::format("fill 13.2 33 22.8 59 {}", c.colour));
        // The scroll bar's own flags do not colour the bar.
        EXPECT_THAT(paint(bar), ::testing::Contains("fill 10 20 26 252 Background"));
    }

    // Horizontal: margin from the height, at least half a pixel.
    ScrollBarControl flat(paneArea, 0, 230, 200, 2);
    bind(flat);
    flat.max = 9;
    flat.setPosition(5, 9);
    flat.procMove();
    // 2 high: arrows of 2 (2 < 97), track 196 from x 2; bar 95 to 199.
    EXPECT_EQ(lastCall(paint(flat)), "fill 97 230.5 201 231.5 ButtonBody");

    // Hidden or clipped away: nothing at all.
    bar.visible = false;
    recorder.calls.clear();
    bar.procPaint();
    EXPECT_THAT(recorder.calls, IsEmpty());
}

// The bars as numpy draws them from the rules on its own: "Background" over
// the whole bar, and the bar rectangle (margin 0.2 × the thickness, at least
// 0.5; 3 pixels past the span at each end) clipped to the track, with the
// coverage of fractional edges.
const char* const kBarOracle = R"(
import sys
import numpy as np
lines = sys.stdin.read().split('\n')
path, W, H, stride = lines[0].split()
W, H, stride = int(W), int(H), int(stride)
image = np.fromfile(path, np.uint8).reshape(H, stride)[:, :W * 4].reshape(H, W, 4)[:, :, :3].astype(float)
for line in lines[1:]:
    if not line.strip():
        continue
    v = line.split()
    x, y, w, h, lo, hi, s, e = map(int, v[:8])
    bg = np.array(list(map(float, v[8:11])))
    bar = np.array(list(map(float, v[11:14])))
    vertical = w < h
    along, across = (h, w) if vertical else (w, h)
    a = across if across < along // 2 - 3 else max(along // 2 - 3, 0)
    track = along - 2 * a
    units = np.float32(hi - lo + 1)
    b0 = np.float32(track) * (np.float32(s - lo) / units) - np.float32(3)
    b1 = np.float32(track) * (np.float32(e - lo + 1) / units) + np.float32(3)
    margin = max(0.2 * across, 0.5)
    if vertical:
        l, t, r, b = x + margin, y + a + b0, x + w - margin, y + a + b1
        t, b = max(t, y + a), min(b, y + h - a)
    else:
        l, t, r, b = x + a + b0, y + margin, x + a + b1, y + h - margin
        l, r = max(l, x + a), min(r, x + w - a)
    xs = np.arange(x, x + w, dtype=float)
    ys = np.arange(y, y + h, dtype=float)
    cx = np.clip(np.minimum(xs + 1, r) - np.maximum(xs, l), 0, 1)
    cy = np.clip(np.minimum(ys + 1, b) - np.maximum(ys, t), 0, 1)
    cov = np.outer(cy, cx)[..., None]
    expected = bg * (1 - cov) + bar * cov
    actual = image[y:y + h, x:x + w]
    print(int(np.abs(actual - expected).max()), int((cov[..., 0] > 0.99).sum()))
)";

class ScrollBarWindowTest : public ControlTest::WindowFixture {
protected:
    Rect pane{0, 0, 480, 400};
    Window::ControlArea paneArea{&pane, &pane};
    Owner owner;
};

TEST_F(ScrollBarWindowTest, BarPixelsMatchNumpyOnTheBackBuffer)
{
    // Vertical 17 × 100 (margin 3.4, arrows 17, track 66) over 0..99 showing
    // 20..49 (bar 10.2 to 36 on the track), hovered; horizontal 120 × 13
    // (margin 2.6, arrows 13, track 94) over 0..9 showing 7..9, its bar
    // running past the track's end. Neither has arrow icons.
    ScrollBarControl up(paneArea, 10, 20, 17, 100);
    ScrollBarControl across(paneArea, 40, 150, 120, 13);
    up.max = 99;
    up.setPosition(20, 49);
    up.barMouse.hover = true;
    across.max = 9;
    across.setPosition(7, 9);
    up.procMove();
    across.procMove();

    // Something else under them first, so that the "Background" fill shows.
    Platform::ImageDrawTarget& buffer = hwnd().getBackBuffer();
    Platform::SolidColorBrush red{Platform::ColorF{1, 0, 0, 1}};
    buffer.beginDraw();
    buffer.fillRectangle(Platform::RectF{0, 0, 400, 300}, red);
    buffer.endDraw();
    up.procPaint();
    across.procPaint();

    auto rgb = [](Platform::Brush* brush) {
        const auto* solid = dynamic_cast<const Platform::SolidColorBrush*>(brush);
        return fmt::format("{} {} {}", std::lround(solid->color.r * 255), std::lround(solid->color.g * 255),
                           std::lround(solid->color.b * 255));
    };
    Window::StyleBrushList& styles = window->styleBrushList;
    const std::string background = rgb(styles.get(Window::StyleBrushList::Background));
    TestSupport::TempFolder folder;
    const auto raw = folder.path() / "buffer.raw";
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(buffer.bits()),
                  static_cast<std::streamsize>(buffer.stride() * buffer.height()));
    }
    const std::string input =
        fmt::format("{} {} {} {}\n", raw.string(), buffer.width(), buffer.height(), buffer.stride()) +
        fmt::format("10 20 17 100 0 99 20 49 {} {}\n", background,
                    rgb(styles.get(Window::StyleBrushList::ButtonBodyHover))) +
        fmt::format("40 150 120 13 0 9 7 9 {} {}\n", background, rgb(styles.get(Window::StyleBrushList::ButtonBody)));
    const std::vector<float> result = TestSupport::parseFloats(TestSupport::runPython(kBarOracle, input));
    ASSERT_EQ(result.size(), 4u);
    // Within 3 levels of 255 at the anti-aliased edges, exact elsewhere; the
    // fully covered pixels: 9 columns × 25 rows, and 31 × 7.
    EXPECT_LE(result[0], 3.0f);
    EXPECT_EQ(result[1], 225.0f);
    EXPECT_LE(result[2], 3.0f);
    EXPECT_EQ(result[3], 217.0f);
}

// ---------------------------------------------------------------- the user's roads

TEST_F(ScrollBarWindowTest, PagingOnTheTrackAndTheArrowsAskThroughSetValue)
{
    // 16 × 200 at (20, 10): arrows of 16, track 168. Over 0..99 showing
    // 10..20 the bar spans 13.8 to 38.28: its part covers y 40 to 64, its
    // midpoint is 26 on the track (y 52).
    ScrollBarControl bar(paneArea, 20, 10, 16, 200);
    owner.own(bar);
    bar.max = 99;
    bar.step = 3;
    bar.procMove();
    bar.setPosition(10, 20);
    ASSERT_EQ(barRect(bar.barMouse.rect), "20 40 16 25");

    struct Case {
        std::int32_t y;
        std::vector<int> asked;
    };
    const Case cases[] = {
        {150, {20}}, // past the midpoint: one page forward, the old end
        {30, {0}},   // before it: one page back, 2 × start − end
        {50, {}},    // on the bar: no paging
        {15, {7}},   // the first arrow: start − step
        {200, {13}}, // the second: start + step
    };
    for (const Case& c : cases) {
        owner.asked.clear();
        move(28, c.y);
        press(28, c.y);
        release(28, c.y);
        EXPECT_EQ(owner.asked, c.asked) << "y " << c.y;
    }

    // Horizontal paging along x.
    ScrollBarControl flat(paneArea, 20, 250, 200, 16);
    owner.own(flat);
    flat.max = 99;
    flat.procMove();
    flat.setPosition(10, 20);
    owner.asked.clear();
    for (std::int32_t x : {150, 40}) {
        move(x, 255);
        press(x, 255);
        release(x, 255);
    }
    EXPECT_THAT(owner.asked, ElementsAre(20, 0));
}

TEST_F(ScrollBarWindowTest, BarDragStartsAfterTheDragDistanceAndScalesFromTheDragStart)
{
    // 16 × 332: arrows of 16, a 300-pixel track over 0..1000.
    ScrollBarControl bar(paneArea, 20, 10, 16, 332);
    owner.own(bar);
    owner.follow = true;
    bar.max = 1000;
    bar.procMove();
    ASSERT_EQ(bar.trackLength, 300);
    bar.setPosition(100, 199);
    // The bar spans 26.97 to 62.94 on the track: its part starts at the
    // nearest pixel, 27, and is lround(35.97) + 1 long.
    ASSERT_EQ(barRect(bar.barMouse.rect), "20 53 16 37");
    const std::int32_t y = bar.barMouse.rect.y + 5;
    move(28, y);
    EXPECT_EQ(mouse.getHover(), &bar.barMouse);
    press(28, y);
    EXPECT_TRUE(bar.barMouse.pressed);
    EXPECT_TRUE(mouse.isDragging(&bar.barMouse));
    EXPECT_EQ(bar.dragStart, 100);

    dragTo(28, y + 2); // within the drag distance: nothing yet
    EXPECT_THAT(owner.asked, IsEmpty());
    dragTo(28, y + 30);   // 1000 × 30 / 300
    dragTo(28, y + 90);   // from the drag start, not from the last answer
    dragTo(31, y - 7);    // −23.3 truncates toward zero
    dragTo(28, y + 2000); // clamped to the last page
    EXPECT_THAT(owner.asked, ElementsAre(200, 400, 77, 901));
    release(28, y);
    EXPECT_FALSE(bar.barMouse.pressed);

    // A horizontal bar follows x only.
    ScrollBarControl flat(paneArea, 50, 250, 332, 16);
    owner.own(flat);
    owner.asked.clear();
    flat.max = 1000;
    flat.procMove();
    flat.setPosition(0, 99);
    const std::int32_t x = flat.barMouse.rect.x + 10;
    move(x, 255);
    press(x, 255);
    dragTo(x, 295);
    dragTo(x + 60, 295);
    release(x + 60, 295);
    EXPECT_THAT(owner.asked, ElementsAre(200));
}

TEST_F(ScrollBarWindowTest, ABarDestroyedDuringItsDragLeavesTheDispatcherWithoutReferences)
{
    auto bar = std::make_unique<ScrollBarControl>(paneArea, 20, 10, 16, 200);
    owner.own(*bar);
    bar->max = 99;
    bar->procMove();
    bar->setPosition(10, 20);
    const std::int32_t y = bar->barMouse.rect.y + 2;
    move(28, y);
    press(28, y);
    dragTo(28, y + 40);
    ASSERT_EQ(owner.asked.size(), 1u);
    const Window::WindowMouse* part = &bar->barMouse;
    bar.reset();
    EXPECT_EQ(mouse.getPress(), nullptr);
    EXPECT_EQ(mouse.getHover(), nullptr);
    EXPECT_EQ(std::count(mouse.getTargets().begin(), mouse.getTargets().end(), part), 0);
    // The drag goes on into nothing.
    dragTo(28, y + 80);
    release(28, y + 80);
    EXPECT_EQ(owner.asked.size(), 1u);
}

TEST_F(ScrollBarWindowTest, WheelDownAsksForTheNextStepAndUpForThePrevious)
{
    ScrollBarControl bar(paneArea, 20, 10, 16, 200);
    owner.own(bar);
    owner.follow = true;
    bar.max = 99;
    bar.step = 7;
    bar.procMove();
    bar.setPosition(10, 20);
    move(28, 150);
    wheel(28, 150, -120);
    wheel(28, 150, -240); // one call per message, whatever its size
    wheel(28, 150, 120);
    EXPECT_THAT(owner.asked, ElementsAre(17, 24, 17));
}

} // namespace
