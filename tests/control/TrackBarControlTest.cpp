// The track bar: its geometry from the height (mark size, thumb half width,
// track width), the band with its marks, the track, the selection and the
// thumb in their colours, empty bands and selections that leave no pixel
// (numpy on the drawn image), the clamping of ranges and values, and the
// mouse through the real dispatcher: a press asks for the frame under it and
// hands the drag to the thumb, a drag of the track's width spans the range.
#include "control/TrackBarControl.h"

#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include "control/ControlTestSupport.h"
#include "control/MouseDispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TrackBarTest : public ControlTest::ControlTest {
protected:
    TrackBarTest()
    {
        // The owner: notes each frame asked for and shows it.
        bar.changeCallback = [this](Control::TrackBarControl& changed, std::int32_t frame) {
            EXPECT_EQ(&changed, &bar);
            asked.push_back(frame);
            changed.position = frame;
            changed.updateBar();
        };
    }

    // Shows frame as the owner does, without asking.
    void show(std::int32_t frame)
    {
        bar.position = frame;
        bar.updateBar();
    }

    std::vector<std::int32_t> asked;
    Control::TrackBarControl bar{area, 0, 0, 0, 0};
};

// ---------------------------------------------------------------- geometry and painting

TEST_F(TrackBarTest, GeometryFollowsTheHeight)
{
    struct Case {
        std::int32_t height;
        float mark, halfWidth;
    };
    // m = h / 8; r = (h - 2m) / 5, at least 3.
    const Case cases[] = {{20, 2.5f, 3.0f}, {40, 5.0f, 6.0f}, {8, 1.0f, 3.0f}, {100, 12.5f, 15.0f}, {0, 0.0f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        attach(bar, 10, 5, 200, c.height);
        bar.setRange(99);
        show(50);
        EXPECT_FLOAT_EQ(bar.markSize, c.mark);
        EXPECT_FLOAT_EQ(bar.thumbHalfWidth, c.halfWidth);
        const std::int32_t thumbWidth = static_cast<std::int32_t>(2 * c.halfWidth);
        EXPECT_EQ(bar.trackWidth, 200 - thumbWidth);
        // The thumb's hit rectangle: its left edge at tw × 50 / 100.
        EXPECT_EQ(bar.thumb.rect.x, 10 + (200 - thumbWidth) / 2);
        EXPECT_EQ(bar.thumb.rect.y, 5);
        EXPECT_EQ(bar.thumb.rect.width, thumbWidth);
        EXPECT_EQ(bar.thumb.rect.height, c.height);
    }
}

TEST_F(TrackBarTest, ATwentyPixelBarDrawsTrackAndASixPixelThumbFromOneAndAHalfToEighteenAndAHalf)
{
    attach(bar, 10, 5, 200, 20);
    bar.setRange(99);
    show(50);
    // r 3: the track from 3 to w - 3, (h - r) / 2 to (h + r) / 2; the thumb
    // at p = 194 × 0.5 = 97, 2r wide, from m - 1 to h - m + 1.
    EXPECT_THAT(paint(bar), ElementsAre("fill 10 5 210 25 Background", "fill 13 13.5 207 16.5 ButtonBodyDisable",
                                        "fill 107 6.5 113 23.5 ButtonBody"));
    EXPECT_EQ(recorder.calls.at(1), "clip 10 5 210 25");
}

TEST_F(TrackBarTest, BandWithMarksAndSelectionOnTheTrack)
{
    // 128 frames over a 256-pixel track: x(v) = 2v + 3.
    attach(bar, 10, 5, 262, 20);
    bar.setRange(127);
    bar.setStart(10, 30);
    bar.setEnd(40, 60);
    EXPECT_EQ(bar.trackWidth, 256);
    const std::string mark = "ButtonBodyDisable";
    EXPECT_THAT(paint(bar), ElementsAre("fill 10 5 272 25 Background", "fill 33 6 73 24 TrackBarRange",
                                        // Each end: a line across, a triangle hanging from the
                                        // top and one standing on the bottom, m = 2.5.
                                        "line 33 5 33 25 w1 " + mark, "path 33 7.5, 30.5 5, 35.5 5 " + mark,
                                        "path 33 22.5, 30.5 25, 35.5 25 " + mark, "line 73 5 73 25 w1 " + mark,
                                        "path 73 7.5, 70.5 5, 75.5 5 " + mark, "path 73 22.5, 70.5 25, 75.5 25 " + mark,
                                        "fill 13 13.5 269 16.5 " + mark, "fill 93 13.5 133 16.5 FrameRangeSelect",
                                        "fill 10 6.5 16 23.5 ButtonBody"));

    // With a mark size of 1 (h 8) the marks are lines alone.
    attach(bar, 10, 5, 262, 8);
    for (const std::string& call : paint(bar))
        EXPECT_EQ(call.rfind("path", 0), std::string::npos) << call;
}

TEST_F(TrackBarTest, ThumbColourFollowsTheThumbPartsOwnState)
{
    struct Case {
        bool enabled, pressed, hover;
        const char* body;
    };
    const Case cases[] = {
        {true, false, false, "ButtonBody"},         {true, false, true, "ButtonBodyHover"},
        {true, true, true, "ButtonBodyPress"},      {false, true, true, "ButtonBodyDisable"},
        {false, false, false, "ButtonBodyDisable"},
    };
    attach(bar, 0, 0, 200, 20);
    // The bar's own flags do not count.
    bar.hover = true;
    bar.pressed = true;
    for (const Case& c : cases) {
        bar.thumb.enabled = c.enabled;
        bar.thumb.pressed = c.pressed;
        bar.thumb.hover = c.hover;
        EXPECT_EQ(paint(bar).back(), fmt::format("fill 0 1.5 6 18.5 {}", c.body));
    }
}

TEST_F(TrackBarTest, HiddenOrEmptyBarsDrawNothing)
{
    attach(bar, 0, 0, 200, 20);
    bar.visible = false;
    EXPECT_THAT(paint(bar), IsEmpty());
    bar.visible = true;
    attach(bar, 0, 0, 200, 0);
    EXPECT_THAT(paint(bar), IsEmpty());
}

// Background, track and thumb as numpy draws them from the rules alone
// (area coverage of each rectangle, painted in order), against the drawn
// image; a band a = b and a selection c = d must add nothing.
const char* const kTrackBarOracle = R"(
import sys
import numpy as np
import math

lines = sys.stdin.read().split()
path = lines[0]
w, h, lo, hi, pos = (int(v) for v in lines[1:6])
data = np.fromfile(path, dtype=np.uint8).reshape(h, w, 4)[:, :, :3].astype(float)

m = h * 0.125
r = max((h - 2 * m) * 0.2, 3.0)
tw = w - math.floor(2 * r + 0.5)
p = tw * (pos - lo) / (hi - lo + 1)

def cover(l, t, rr, b):
    xs = np.arange(w)
    ys = np.arange(h)
    cx = np.clip(np.minimum(rr, xs + 1) - np.maximum(l, xs), 0, 1)
    cy = np.clip(np.minimum(b, ys + 1) - np.maximum(t, ys), 0, 1)
    return np.outer(cy, cx)[:, :, None]

image = np.zeros((h, w, 3))
image[:] = (0x00, 0x00, 0x00)                       # Background
for rect, color in (((r, (h - r) / 2, w - r, (h + r) / 2), (0x30, 0x30, 0x00)),   # track
                    ((p, m - 1, p + 2 * r, h - m + 1), (0x30, 0x00, 0x00))):       # thumb
    c = cover(*rect)
    image = image * (1 - c) + np.array(color, float) * c
print(np.abs(image - data).max(), data[:, :, 2].max())
)";

TEST_F(TrackBarTest, AnEmptyBandAndAnEmptySelectionLeaveOnlyBackgroundTrackAndThumb)
{
    Platform::ImageDrawTarget image(70, 20, Platform::ImageFormat::Rgba8Premultiplied);
    root.target = &image;
    attach(bar, 0, 0, 70, 20, &image);
    bar.setRange(63);
    bar.setStart(20, 20);
    bar.setEnd(30, 30);
    show(17);
    ASSERT_EQ(bar.bandStart, bar.bandEnd);
    ASSERT_EQ(bar.selectStart, bar.selectEnd);
    bar.procPaint();

    TestSupport::TempFolder folder;
    const auto path = folder.path() / "bar.bin";
    {
        std::ofstream out(path, std::ios::binary);
        for (std::uint32_t y = 0; y < 20; ++y)
            out.write(reinterpret_cast<const char*>(image.bits() + y * image.stride()), 70 * 4);
    }
    const std::vector<float> result =
        TestSupport::parseFloats(TestSupport::runPython(kTrackBarOracle, path.string() + " 70 20 0 63 17"));
    ASSERT_EQ(result.size(), 2u);
    // One step of 8 bits for the edges' blending; no blue at all (the band
    // and the selection colours are blue).
    EXPECT_LE(result[0], 1.0f);
    EXPECT_EQ(result[1], 0.0f);
}

// ---------------------------------------------------------------- ranges and values

TEST_F(TrackBarTest, BandAndSelectionAreClampedIntoTheRange)
{
    attach(bar, 0, 0, 200, 20);
    bar.setRange(99);
    struct Case {
        std::int32_t a, b, expectedA, expectedB;
    };
    const Case cases[] = {
        {10, 30, 10, 30},  {-5, 30, 0, 30}, {150, 200, 99, 99}, {50, 20, 50, 50},
        {50, 150, 50, 99}, {-10, -5, 0, 0}, {99, 99, 99, 99},   {100, -3, 99, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}, {}", c.a, c.b));
        bar.setStart(c.a, c.b);
        EXPECT_EQ(bar.bandStart, c.expectedA);
        EXPECT_EQ(bar.bandEnd, c.expectedB);
        bar.setEnd(c.a, c.b);
        EXPECT_EQ(bar.selectStart, c.expectedA);
        EXPECT_EQ(bar.selectEnd, c.expectedB);
        // Both places follow at once.
        EXPECT_FLOAT_EQ(bar.bandStartX, 194.0f * static_cast<float>(c.expectedA) / 100.0f + 3.0f);
        EXPECT_FLOAT_EQ(bar.selectEndX, 194.0f * static_cast<float>(c.expectedB) / 100.0f + 3.0f);
    }
}

TEST_F(TrackBarTest, SetRangeClampsPositionBandAndSelectionAgain)
{
    attach(bar, 0, 0, 200, 20);
    bar.setRange(99);
    show(80);
    bar.setStart(60, 90);
    bar.setEnd(70, 95);

    bar.setRange(75);
    EXPECT_EQ(bar.minimum, 0);
    EXPECT_EQ(bar.maximum, 75);
    EXPECT_EQ(bar.position, 75);
    EXPECT_EQ(bar.bandStart, 60);
    EXPECT_EQ(bar.bandEnd, 75);
    EXPECT_EQ(bar.selectStart, 70);
    EXPECT_EQ(bar.selectEnd, 75);
    EXPECT_FLOAT_EQ(bar.thumbLeft, 194.0f * 75.0f / 76.0f);

    // A negative last frame: the range last to 0.
    bar.setRange(-20);
    EXPECT_EQ(bar.minimum, -20);
    EXPECT_EQ(bar.maximum, 0);
    EXPECT_EQ(bar.position, 0);
    EXPECT_EQ(bar.bandStart, 0);
    EXPECT_EQ(bar.bandEnd, 0);
    EXPECT_EQ(bar.selectStart, 0);
    EXPECT_FLOAT_EQ(bar.thumbLeft, 194.0f * 20.0f / 21.0f);
    // Setting the range asks the owner for nothing.
    EXPECT_THAT(asked, IsEmpty());
}

TEST_F(TrackBarTest, SetValueAsksOnlyForAClampedFrameOtherThanThePosition)
{
    attach(bar, 0, 0, 200, 20);
    bar.setRange(99);
    bar.setValue(0);
    bar.setValue(40);
    bar.setValue(40);
    bar.setValue(150);
    bar.setValue(150);
    bar.setValue(-3);
    EXPECT_THAT(asked, ElementsAre(40, 99, 0));
    // The bar never moves by itself.
    bar.changeCallback = [this](Control::TrackBarControl&, std::int32_t frame) { asked.push_back(frame); };
    bar.setValue(12);
    EXPECT_EQ(bar.position, 0);
}

// ---------------------------------------------------------------- mouse

class TrackBarMouseTest : public ControlTest::ControlTest {
protected:
    TrackBarMouseTest()
    {
        bar.changeCallback = [this](Control::TrackBarControl& changed, std::int32_t frame) {
            asked.push_back(frame);
            changed.position = frame;
            changed.updateBar();
        };
        // r 3, tw 194.
        attach(bar, 10, 5, 200, 20);
    }
    // A click: press and release at the same place.
    void click(std::int32_t x, std::int32_t y)
    {
        mouse.press(x, y);
        mouse.release(x, y);
    }

    ::ControlTest::MouseDispatch mouse; // made first: the bar and its thumb enter it
    std::vector<std::int32_t> asked;
    Control::TrackBarControl bar{area, 0, 0, 0, 0};
};

TEST_F(TrackBarMouseTest, APressAsksForTheFrameUnderThePointer)
{
    bar.setRange(99);
    bar.position = 50;
    bar.updateBar();
    // x = r asks for frame 0, x = r + tw for 99; half way for
    // trunc(99 × 97 / 194) = 49; the last pixel beyond is clamped to 99.
    click(10 + 3, 15);
    click(10 + 3 + 194, 15);
    click(10 + 3 + 97, 15);
    click(10 + 199, 15);
    click(10 + 0, 15); // left of r: trunc(-99 × 3 / 194) = -1, clamped to 0
    EXPECT_THAT(asked, ElementsAre(0, 99, 49, 99, 0));

    // A negative range maps from last to 0.
    asked.clear();
    bar.setRange(-50);
    click(10 + 3, 15);
    click(10 + 3 + 194, 15);
    EXPECT_THAT(asked, ElementsAre(-50, 0));
}

TEST_F(TrackBarMouseTest, TheLongestRangesMapBothEndsWithoutOverflow)
{
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    bar.setRange(lowest);
    click(10 + 3, 15);
    click(10 + 3 + 194, 15);
    bar.setRange(highest);
    click(10 + 3 + 194, 15);
    click(10 + 3, 15);
    // A drag three times the track's width: far past the end, kept at it.
    mouse.press(10 + 3, 15);
    mouse.move(10 + 3 + 600, 15);
    mouse.release(10 + 3 + 600, 15);
    EXPECT_THAT(asked, ElementsAre(lowest, 0, highest, 0, highest));
}

TEST_F(TrackBarMouseTest, APressOnTheTrackHandsTheDragToTheThumbAtTheClickedPlace)
{
    bar.setRange(99);
    bar.position = 50;
    bar.updateBar();
    mouse.press(10 + 3, 15);
    EXPECT_THAT(asked, ElementsAre(0));
    // The thumb, moved to frame 0, holds the press and drags.
    EXPECT_EQ(bar.thumb.rect.x, 10);
    EXPECT_EQ(mouse.service.getPress(), &bar.thumb);
    EXPECT_TRUE(bar.thumb.pressed);
    EXPECT_TRUE(mouse.service.isDragging(&bar.thumb));
    EXPECT_EQ(bar.dragStart, 0);
    // Half the track's width: half the range; the whole width: all of it,
    // counted from the drag start.
    mouse.move(10 + 3 + 97, 40);
    mouse.move(10 + 3 + 194, 15);
    mouse.move(10 + 3 + 300, 15);
    EXPECT_THAT(asked, ElementsAre(0, 49, 99));
    mouse.release(10 + 3 + 300, 15);
    EXPECT_EQ(mouse.service.getPress(), nullptr);
    EXPECT_FALSE(bar.thumb.pressed);
}

TEST_F(TrackBarMouseTest, DraggingTheThumbItselfStartsFromThePosition)
{
    bar.setRange(99);
    bar.position = 50;
    bar.updateBar();
    const std::int32_t thumbX = bar.thumb.rect.x + 3;
    recorder.calls.clear();
    mouse.move(thumbX, 15);
    EXPECT_TRUE(bar.thumb.hover);
    EXPECT_EQ(paints(), 1u); // the thumb's enter redraws the bar
    EXPECT_EQ(recorder.drawing().back(),
              fmt::format("fill {} 6.5 {} 23.5 ButtonBodyHover", bar.thumb.rect.x, bar.thumb.rect.x + 6));
    mouse.press(thumbX, 15);
    EXPECT_THAT(asked, IsEmpty()); // a press on the thumb asks for nothing
    EXPECT_EQ(bar.dragStart, 50);
    mouse.move(thumbX - 97, 15);
    EXPECT_THAT(asked, ElementsAre(1)); // 50 - trunc(99 × 97 / 194) = 50 - 49
    recorder.calls.clear();
    mouse.release(thumbX - 97, 15);
    EXPECT_GE(paints(), 1u); // the release redraws
}

TEST_F(TrackBarMouseTest, WithoutTrackWidthNothingIsAsked)
{
    attach(bar, 10, 5, 6, 20); // 2r = 6: tw 0
    bar.setRange(99);
    EXPECT_EQ(bar.trackWidth, 0);
    click(10 + 3, 15);
    bar.thumb.procMouseDrag(50, 0);
    EXPECT_THAT(asked, IsEmpty());
    EXPECT_FALSE(bar.wheel); // the bar takes no wheel
}

} // namespace
