// The anchor list's add operations (visibility, clipping, snap points, runs
// of polylines, handles and buttons) and the event's cursor unprojection,
// checked against numpy.
#include "anchor/AnchorControl.h"
#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"

#include "anchor/AnchorTestSupport.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

using Anchor::AnchorList;
using Anchor::Float2;
using Anchor::Float4;
using Anchor::AnchorFlag::Resize;
using Anchor::AnchorFlag::SideBottom;
using Anchor::AnchorFlag::SideLeft;
using Anchor::AnchorFlag::SideRight;
using Anchor::AnchorFlag::SideTop;
using Anchor::AnchorFlag::Snap;
using Anchor::AnchorFlag::ToolTip;
using AnchorTest::depthMatrix;

// GoogleTest builds a new fixture for each TEST_F, so every test here starts with an empty list
// and its own effect and object. The effect and object are shared pointers because the add calls
// take them that way; items are later compared against the same pointers to prove that they carry
// the caller's instances.
class AnchorListTest : public ::testing::Test {
protected:
    AnchorList list;
    std::shared_ptr<AnchorTest::TestEffect> effect = std::make_shared<AnchorTest::TestEffect>();
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
};

// The rule under test hides a clip point when w / z − 1 is zero or less. A NaN quotient compares
// false with everything, so it must count as visible: a test written as "greater than 0 passes"
// would flip the last two cases, while "not at most 0" keeps them. x and y play no part, since
// these cases leave them at 0.
TEST_F(AnchorListTest, VisibilityTestFollowsTheDepthQuotient)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Float4 clip;
        bool visible;
    };
    for (const Case& test : {
             Case{{0, 0, 1, 2}, true},   // 2 / 1 − 1 = 1
             Case{{0, 0, 2, 2}, false},  // exactly 0 fails
             Case{{0, 0, 3, 2}, false},  // beyond
             Case{{0, 0, -1, 2}, false}, // behind
             Case{{0, 0, 0, 2}, true},   // +inf passes
             Case{{0, 0, 0, -2}, false}, // −inf fails
             Case{{0, 0, 0, 0}, true},   // 0 / 0 is no number: passes
             Case{{0, 0, nan, 1}, true}, // NaN passes
         })
        EXPECT_EQ(AnchorList::isVisible(test.clip), test.visible)
            << test.clip[0] << " " << test.clip[1] << " " << test.clip[2] << " " << test.clip[3];
}

TEST_F(AnchorListTest, HiddenPointAddsNothingAndGivesTheScratchItem)
{
    // Depth 2 with the default w of 2 gives 2 / 2 − 1 = 0, the exact boundary, which is already
    // hidden.
    Anchor::AnchorItem& item = list.addPoint(object, effect, 3, {0.5f, 0.5f, 0.0f}, depthMatrix(2.0f), 0);
    EXPECT_TRUE(list.items.empty());
    // The add functions return a reference, so a refused add still has to hand back something
    // writable. Comparing addresses shows that it is the shared scratch item and not an element of
    // the list.
    EXPECT_EQ(&item, &AnchorList::getScratchItem());
    item.matrix = Media::Matrix4::identity(); // callers write unchecked
    item.startPoint = {1, 2, 3, 1};
    EXPECT_TRUE(list.items.empty());

    // A NaN quotient passes: clip depth and w both 0.
    Media::Matrix4 flat = depthMatrix(0.0f, 0.0f);
    // Clearing this entry keeps local z out of the clip depth, so depth and w are both 0 and the
    // quotient is 0 / 0. Only the count and type are checked afterwards, because a position
    // divided by w = 0 has no useful value.
    flat.at(2, 2) = 0.0f;
    list.addSmallPoint(object, effect, 1, {0.5f, 0.25f, 0.0f}, flat, 0);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].type, Anchor::AnchorType::SmallPoint);
}

// Callers write to the scratch item without checking whether their add succeeded. If threads
// shared one item, two refused adds running at the same time would write to the same memory.
TEST_F(AnchorListTest, ScratchItemBelongsToItsThread)
{
    Anchor::AnchorItem* other = nullptr;
    // The join must come before the comparison: it guarantees that the assignment to other has
    // finished and is visible here. Only the address is used afterwards, never the item behind it.
    std::thread([&] { other = &AnchorList::getScratchItem(); }).join();
    EXPECT_NE(other, &AnchorList::getScratchItem());
}

TEST_F(AnchorListTest, VisiblePointsCarryTheirTypeToolTipAndDividedPosition)
{
    // The quotient 4 / 1 − 1 = 3 makes the points visible, and w = 4 makes a forgotten division
    // obvious: (2, −1) must be stored as (0.5, −0.25).
    const Media::Matrix4 m = depthMatrix(1.0f, 4.0f); // clip (x, y, 1, 4)
    list.addPoint(object, effect, 7, {2.0f, -1.0f, 0.0f}, m, 0x1);
    list.addMediumPoint(object, effect, 8, {2.0f, -1.0f, 0.0f}, m, 0);
    list.addSmallPoint(object, effect, 9, {2.0f, -1.0f, 0.0f}, m, 0);
    ASSERT_EQ(list.items.size(), 3u);
    const std::int32_t types[] = {Anchor::AnchorType::Point, Anchor::AnchorType::MediumPoint,
                                  Anchor::AnchorType::SmallPoint};
    for (std::size_t i = 0; i < 3; ++i) {
        const Anchor::AnchorItem& item = list.items[i];
        EXPECT_EQ(item.type, types[i]);
        EXPECT_EQ(item.flags & ToolTip, ToolTip);
        EXPECT_EQ(item.owner, effect.get());
        EXPECT_EQ(item.object, object);
        ASSERT_EQ(item.points.size(), 1u);
        EXPECT_FLOAT_EQ(item.points[0][0], 0.5f);
        EXPECT_FLOAT_EQ(item.points[0][1], -0.25f);
        // A new item is zero elsewhere.
        EXPECT_EQ(item.radius, 0.0f);
        EXPECT_TRUE(item.name.empty());
        EXPECT_EQ(item.index, 0);
        EXPECT_EQ(item.auxPoint, (Float4{}));
        EXPECT_EQ(item.startPoint, (Float4{}));
    }
    // The caller's own bit 0x1 must survive; the tool tip flag is added to the flags passed in and
    // does not replace them.
    EXPECT_EQ(list.items[0].flags, 0x1u | ToolTip);
}

TEST_F(AnchorListTest, AreaPartlyBehindTheCameraIsClipped)
{
    // Clip depth 1.5 + y and w = 2: the top corners (y = +1) lie at depth
    // 2.5 (d = 2 / z − 1 = −0.2, hidden), the bottom ones at 0.5 (d = 3).
    // Each crossing lies at t = −0.2 / (−0.2 − 3) from the hidden corner,
    // interpolated in d as the clipping walks it: y = 1 − 2t = 0.875.
    const Media::Matrix4 m = depthMatrix(1.5f, 2.0f, 1.0f);
    // A 4 by 2 area is centred on the origin, so its corners are (±2, ±1) before the matrix and
    // (±1, ±0.5) after division by w = 2.
    Anchor::AnchorItem& item = list.addArea(object, effect, 100000000, 4, 2, m, 0);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(item.type, Anchor::AnchorType::Area);
    EXPECT_EQ(item.flags, ToolTip);
    // The outline starts at the top left corner and runs down the left side. Each hidden top
    // corner is replaced by the crossing on its vertical edge, y = 0.875 / 2 = 0.4375, and the top
    // edge adds nothing because both its ends are hidden. Interpolating in clip depth instead
    // would cross at depth 2, where y = 0.5, and store 0.25, so these numbers pin down the choice
    // of d.
    const std::vector<Float2> expected{{-1.0f, 0.4375f}, {-1.0f, -0.5f}, {1.0f, -0.5f}, {1.0f, 0.4375f}};
    ASSERT_EQ(item.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(item.points[i][0], expected[i][0], 1e-6) << i;
        EXPECT_NEAR(item.points[i][1], expected[i][1], 1e-6) << i;
    }
    EXPECT_TRUE(item.snapPoints.empty()); // no Snap flag

    // Wholly beyond: nothing, and the scratch item.
    EXPECT_EQ(&list.addArea(object, effect, 0, 4, 2, depthMatrix(3.0f), 0), &AnchorList::getScratchItem());
    EXPECT_EQ(list.items.size(), 1u);
}

TEST_F(AnchorListTest, AreaWithAlternatingCornersGetsTwoCrossingsPerHiddenCorner)
{
    // Clip depth 1.5 + x − y: corner depths (−1, 1) −0.5, (−1, −1) 1.5,
    // (1, −1) 3.5, (1, 1) 1.5, so visible and hidden corners alternate and
    // every edge crosses the boundary once.
    Media::Matrix4 m = depthMatrix(1.5f, 2.0f);
    // Matrices here act on row vectors, so at(0, 2) is the share of x in the clip depth and at(1,
    // 2) the share of y.
    m.at(0, 2) = 1.0f;
    m.at(1, 2) = -1.0f;
    Anchor::AnchorItem& item = list.addArea(object, effect, 0, 2, 2, m, 0);
    ASSERT_EQ(list.items.size(), 1u);
    // With w = 2 the four corners give d = −5, 1/3, −3/7 and 1/3. Two corners stay and each of the
    // four edges adds one crossing, which makes 2 + 4 = 6 points. The first corner is hidden
    // because it lies behind the camera, the third because it is too far away.
    EXPECT_EQ(item.points.size(), 6u);
    EXPECT_EQ(item.points[1], (Float2{-0.5f, -0.5f})); // the first visible corner, after one crossing
}

TEST_F(AnchorListTest, SnapPointsAreTheCornersAtTheCentreDepth)
{
    // Facing, and turned about the view axis: all four corners.
    for (const Media::Matrix4& m :
         {depthMatrix(1.0f), Media::multiply(Media::Matrix4::rotationZ(30.0f), depthMatrix(1.0f))}) {
        // A fresh list for each matrix keeps the two orientations from affecting each other.
        AnchorList snapping;
        Anchor::AnchorItem& item = snapping.addArea(object, effect, 0, 4, 2, m, Snap);
        ASSERT_EQ(item.snapPoints.size(), 4u);
        // The first snap point belongs to the local corner (−2, 1), the same corner the outline
        // starts from. The expected value is computed through the matrix so that the check holds
        // for the turned area as well.
        const Float4 corner = Media::transform({-2.0f, 1.0f, 0.0f, 1.0f}, m);
        EXPECT_FLOAT_EQ(item.snapPoints[0][0], corner[0] / corner[3]);
        EXPECT_FLOAT_EQ(item.snapPoints[0][1], corner[1] / corner[3]);
    }
    // Tilted away: the corners lie at other depths than the centre.
    AnchorList tilted;
    // The tilt gives clip depth 1 + 0.25y, so the corners lie at 1.25 and 0.75 while the centre
    // lies at 1. With w = 2 both depths are visible, so the area itself is added whole and only
    // the snap points are affected.
    Anchor::AnchorItem& item =
        tilted.addArea(object, effect, 0, 4, 2, depthMatrix(1.0f, 2.0f, 0.25f), Anchor::AnchorFlag::SnapTarget);
    ASSERT_EQ(tilted.items.size(), 1u);
    EXPECT_LT(item.snapPoints.size(), 4u);
}

TEST_F(AnchorListTest, PolylineSplitsIntoRunsOfVisiblePoints)
{
    // These points are already in clip space, as addPolyline takes no matrix. Depth 1 gives d = 1
    // and is shown; depth 3 gives d = −1/3 and is hidden.
    const Float4 shown{0.5f, 0.5f, 1.0f, 2.0f};
    const Float4 hidden{0.5f, 0.5f, 3.0f, 2.0f};
    const Float4 colour{1.0f, 0.0f, 0.0f, 1.0f};
    const Float4 run[] = {shown, shown, hidden, shown, shown, shown};
    // The hidden third point ends the first run and belongs to neither, leaving runs of 2 and 3
    // points as separate items. Passing a colour selects the coloured type.
    list.addPolyline(effect.get(), run, 6, &colour);
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].points.size(), 2u);
    EXPECT_EQ(list.items[1].points.size(), 3u);
    for (const Anchor::AnchorItem& item : list.items) {
        EXPECT_EQ(item.type, Anchor::AnchorType::ColorPolyline);
        EXPECT_EQ(item.colour, colour);
        EXPECT_EQ(item.owner, effect.get());
        // The call receives only a raw pointer, so the item can name its owner but holds no effect
        // of its own.
        EXPECT_FALSE(item.effect);
        EXPECT_EQ(item.flags, 0u);
        EXPECT_FLOAT_EQ(item.points[0][0], 0.25f);
    }

    AnchorList lonely;
    // Each visible point stands alone between hidden ones. A run needs at least two points to form
    // a line, so both are dropped.
    const Float4 broken[] = {shown, hidden, shown};
    lonely.addPolyline(effect.get(), broken, 3, nullptr);
    EXPECT_TRUE(lonely.items.empty());
    // A count of zero or less adds nothing, so callers may pass an empty or negative count.
    lonely.addPolyline(effect.get(), broken, 0, nullptr);
    lonely.addPolyline(effect.get(), broken, -2, nullptr);
    EXPECT_TRUE(lonely.items.empty());
    // The last three points are all visible and no hidden point follows them, so the run has to be
    // closed by the end of the input. Without a colour it becomes a plain polyline.
    lonely.addPolyline(effect.get(), run + 3, 3, nullptr);
    ASSERT_EQ(lonely.items.size(), 1u);
    EXPECT_EQ(lonely.items[0].type, Anchor::AnchorType::Polyline);
}

TEST_F(AnchorListTest, MarksAndButtons)
{
    const Float4 shown{0.5f, -0.5f, 1.0f, 2.0f};
    const Float4 hidden{0.5f, 0.5f, 3.0f, 2.0f};
    const Float4 colour{0.0f, 1.0f, 0.0f, 1.0f};
    list.addCross(effect.get(), shown, nullptr);
    // The colour pointer decides the type as well as the colour: the same call gives a cross
    // without it and a ring with it.
    list.addCross(effect.get(), shown, &colour);
    list.addPathPoint(effect.get(), shown);
    list.addCross(effect.get(), hidden, nullptr);
    list.addPathPoint(effect.get(), hidden);
    // Five calls leave three items, because both hidden marks are refused.
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].type, Anchor::AnchorType::Cross);
    EXPECT_EQ(list.items[1].type, Anchor::AnchorType::ColorRing);
    EXPECT_EQ(list.items[1].colour, colour);
    EXPECT_EQ(list.items[2].type, Anchor::AnchorType::PathPoint);
    for (const Anchor::AnchorItem& item : list.items) {
        EXPECT_EQ(item.points, (std::vector<Float2>{{0.25f, -0.25f}}));
        EXPECT_EQ(item.owner, effect.get());
        EXPECT_EQ(item.id, 0);
    }

    Anchor::AnchorItem& button = list.addButton(object, effect, 200000000, nullptr);
    EXPECT_EQ(button.type, Anchor::AnchorType::Button);
    // No flags are passed to addButton, so the whole value is set by the list itself.
    EXPECT_EQ(button.flags, 0x68000u);
    // The two points are opposite corners of a 32 by 32 box at the origin, not a divided clip
    // position as for the marks above.
    EXPECT_EQ(button.points, (std::vector<Float2>{{0.0f, 0.0f}, {32.0f, 32.0f}}));
    EXPECT_EQ(button.id, 200000000);
}

TEST_F(AnchorListTest, AxisHandleKeepsUnitReferenceAndRefusesADegenerateArrow)
{
    const Media::Matrix4 m = depthMatrix(1.0f);
    const Float4 origin{1.0f, 0.5f, 1.0f, 2.0f};
    const Float4 tip{1.6f, 0.5f, 1.0f, 2.0f};
    list.addAxisHandle(origin, tip, object, effect, 4, {10.0f, 20.0f, 30.0f}, m, 0x100004);
    ASSERT_EQ(list.items.size(), 1u);
    const Anchor::AnchorItem& item = list.items[0];
    EXPECT_EQ(item.type, Anchor::AnchorType::AxisHandle);
    EXPECT_EQ(item.flags, 0x100004u); // no tool tip added
    // The first two points are the origin and tip divided by w = 2. The third lies one clip unit
    // from the origin along the arrow: the direction (0.6, 0) is normalised to (1, 0), giving (2,
    // 0.5) in clip space and (1, 0.25) after division. It therefore does not depend on the arrow's
    // length.
    EXPECT_EQ(item.points, (std::vector<Float2>{{0.5f, 0.25f}, {0.8f, 0.25f}, {1.0f, 0.25f}}));
    EXPECT_EQ(item.startPoint, (Float4{10.0f, 20.0f, 30.0f, 1.0f}));
    EXPECT_EQ(item.currentPoint, item.startPoint);
    EXPECT_EQ(item.matrix, m);

    // Same clip x and y (whatever w): nothing. A hidden end: nothing.
    list.addAxisHandle(origin, Float4{1.0f, 0.5f, 1.0f, 1.5f}, object, effect, 4, {}, m, 0);
    // The call before this one has a visible tip, 1.5 / 1 − 1 = 0.5, so it is refused only because
    // a direction of zero length cannot be normalised. Here the direction is sound, but the tip at
    // depth 3 is hidden.
    list.addAxisHandle(origin, Float4{1.6f, 0.5f, 3.0f, 2.0f}, object, effect, 4, {}, m, 0);
    EXPECT_EQ(list.items.size(), 1u);
}

TEST_F(AnchorListTest, ResizeHandlesCarrySidesAndOppositeCorners)
{
    // The three matrices differ on purpose, so that mixing them up fails the test: the projection
    // places the screen points, the reference gives the start and opposite points, and the last
    // one is only kept in the item.
    const Media::Matrix4 projection = depthMatrix(1.0f);
    const Media::Matrix4 reference = Media::Matrix4::translation(100.0f, 200.0f, 0.0f);
    const Media::Matrix4 stored = Media::Matrix4::scaling(2.0f, 2.0f, 2.0f);
    list.addResizeHandles(object, effect, 100000000, 4, 2, {5.0f, 6.0f, 7.0f}, {1, 2, 3, 4}, reference, projection,
                          stored, 0);
    ASSERT_EQ(list.items.size(), 4u);
    // Handles run left top, right top, right bottom, left bottom. In this order i + 1 and i + 3
    // modulo 4 are the neighbours and i + 2 is the opposite corner. Top goes with negative local
    // y, as the corner table below shows.
    const std::uint32_t sides[4] = {SideLeft | SideTop, SideRight | SideTop, SideRight | SideBottom,
                                    SideLeft | SideBottom};
    EXPECT_EQ(sides[0], 0x20u | 0x80u);
    EXPECT_EQ(sides[2], 0x40u | 0x100u);
    const Float2 corners[4] = {{-1.0f, -0.5f}, {1.0f, -0.5f}, {1.0f, 0.5f}, {-1.0f, 0.5f}}; // / w = 2
    for (int i = 0; i < 4; ++i) {
        const Anchor::AnchorItem& item = list.items[static_cast<std::size_t>(i)];
        EXPECT_EQ(item.type, Anchor::AnchorType::CornerHandle);
        EXPECT_EQ(item.flags, sides[i] | Resize | ToolTip) << i;
        EXPECT_EQ(item.flags & 0x208000u, 0x208000u);
        ASSERT_EQ(item.points.size(), 3u);
        EXPECT_EQ(item.points[0], corners[i]);
        // Each handle stores its own corner, then the previous and the next one. For i = 0 these
        // are corners 3 and 1.
        EXPECT_EQ(item.points[1], corners[(i + 3) % 4]);
        EXPECT_EQ(item.points[2], corners[(i + 1) % 4]);
        const Float2 c = corners[i];
        const Float2 o = corners[(i + 2) % 4];
        // Multiplying by 2 undoes the division by w and gives back the local corner, which the
        // reference matrix then moves by (100, 200). For i = 0 the local corner (−2, −1) becomes
        // (98, 199), and its opposite (2, 1) becomes (102, 201).
        EXPECT_EQ(item.startPoint, (Float4{c[0] * 2 + 100.0f, c[1] * 2 + 200.0f, 0.0f, 1.0f}));
        EXPECT_EQ(item.currentPoint, item.startPoint);
        EXPECT_EQ(item.auxPoint, (Float4{o[0] * 2 + 100.0f, o[1] * 2 + 200.0f, 0.0f, 1.0f}));
        EXPECT_EQ(item.basePoint, (Float4{5.0f, 6.0f, 7.0f, 1.0f}));
        EXPECT_EQ(item.auxVector, (Float4{1, 2, 3, 4}));
        EXPECT_EQ(item.matrix, stored);
    }
}

TEST_F(AnchorListTest, CornerHandleOnItsNeighbourAddsNothing)
{
    const Media::Matrix4 m = depthMatrix(1.0f);
    const Float4 a{1.0f, 1.0f, 1.0f, 2.0f};
    const Float4 b{-1.0f, 1.0f, 1.0f, 2.0f};
    // Either neighbour can cause the refusal. Here the first one coincides with the corner. In the
    // next call the second has the same clip x and y, and its different w does not help although
    // it is visible. In the last call the second neighbour is hidden, with 2 / 5 − 1 = −0.6.
    list.addCornerHandle(a, a, b, object, effect, 0, {}, {}, {}, {}, m, 0);
    list.addCornerHandle(a, b, Float4{1.0f, 1.0f, 1.0f, 3.0f}, object, effect, 0, {}, {}, {}, {}, m, 0);
    list.addCornerHandle(a, b, Float4{1.0f, -1.0f, 5.0f, 2.0f}, object, effect, 0, {}, {}, {}, {}, m, 0);
    EXPECT_TRUE(list.items.empty());
}

// ---------------------------------------------------------------- unprojectCursor

TEST(AnchorEventTest, UnprojectCursorMovesTheScreenPointLikeNumpy)
{
    // numpy makes the cases: random matrices with condition number ≤ 100,
    // reference points with (r × M).w ≥ 1, pixel offsets; and the expected
    // result c' × M⁻¹ in double precision.
    const std::string script = R"(
import sys
import numpy as np
left, top, right, bottom = 40.0, 30.0, 680.0, 390.0
rng = np.random.default_rng(20261214)
cases = 0
while cases < 200:
    M = rng.uniform(-2, 2, (4, 4)).astype(np.float32)
    if np.linalg.cond(M.astype(np.float64)) > 100:
        continue
    r = np.append(rng.uniform(-3, 3, 3), 1.0).astype(np.float32)
    c = r.astype(np.float64) @ M.astype(np.float64)
    if c[3] < 1:
        continue
    dx, dy = rng.integers(-300, 300, 2)
    w = max(abs(c[3]), 1.0)
    moved = c.copy()
    moved[0] += 2 * dx * w / max(1.0, right - left)
    moved[1] -= 2 * dy * w / max(1.0, bottom - top)
    expected = moved @ np.linalg.inv(M.astype(np.float64))
    print(' '.join(repr(float(v)) for v in list(M.flatten()) + list(r) + [dx, dy] + list(expected)))
    cases += 1
)";
    const std::vector<float> numbers = TestSupport::parseFloats(TestSupport::runPython(script, ""));
    // Each case has 26 numbers: 16 for the matrix, 4 for the reference point, 2 for the pixel
    // offset and 4 for the expected result. The loop below indexes by this layout, so a short or
    // failed script run has to stop the test here.
    ASSERT_EQ(numbers.size(), 200u * 26u);

    AnchorTest::TestAnchorControl control;
    // This must match the left, top, right and bottom values in the script, since both sides scale
    // the offset by the 640 by 360 size.
    control.videoRect = {40.0f, 30.0f, 680.0f, 390.0f};
    Anchor::AnchorEvent event;
    event.control = &control;
    // Maps a clip point to pixels: the centre is (360, 210), the half sizes are 320 and 180, and y
    // is flipped because pixels grow downwards while clip y grows upwards.
    auto screen = [&](const Float4& clip) {
        const float cx = (40.0f + 680.0f) / 2, cy = (30.0f + 390.0f) / 2;
        return Float2{cx + clip[0] / clip[3] * 320.0f, cy - clip[1] / clip[3] * 180.0f};
    };
    for (std::size_t k = 0; k < 200; ++k) {
        const float* n = &numbers[k * 26];
        Media::Matrix4 m;
        for (std::size_t i = 0; i < 16; ++i)
            m.m[i] = n[i];
        const Float4 r{n[16], n[17], n[18], n[19]};
        const float dx = n[20], dy = n[21];
        const std::optional<Float4> result = event.unprojectCursor(r, m, dx, dy);
        ASSERT_TRUE(result) << "case " << k;
        // The tolerance has a fixed part for results near zero and a relative part for large ones.
        // Inverting in single precision loses digits as the condition number grows, which is why
        // the script limits it to 100.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR((*result)[i], n[22 + i], 2e-3 * (1.0f + std::fabs(n[22 + i]))) << "case " << k << " " << i;
        // This check does not rely on numpy's formula: projecting the result again must move the
        // point by exactly the requested pixels. It holds because the cases keep w at 1 or more,
        // so the offset scaled by w cancels in the division: 2 · dx / 640 · 320 = dx.
        const Float2 before = screen(Media::transform(r, m));
        const Float2 after = screen(Media::transform(*result, m));
        EXPECT_NEAR(after[0], before[0] + dx, 0.05f) << "case " << k;
        EXPECT_NEAR(after[1], before[1] + dy, 0.05f) << "case " << k;
    }
}

TEST(AnchorEventTest, UnprojectCursorWithoutAnInverseReportsNoPosition)
{
    AnchorTest::TestAnchorControl control;
    control.videoRect = {0.0f, 0.0f, 640.0f, 360.0f};
    Anchor::AnchorEvent event;
    event.control = &control;
    const Float4 r{1.0f, 2.0f, 0.0f, 1.0f};
    // A group zoomed to 0 flattens everything onto a point.
    EXPECT_FALSE(event.unprojectCursor(r, Media::Matrix4::scaling(0.0f, 0.0f, 0.0f), 10, 5));
    // Only the depth axis is flattened here; x and y could still be recovered, but the matrix as a
    // whole has no inverse, so no position is reported.
    Media::Matrix4 singular = Media::Matrix4::identity();
    singular.at(2, 2) = 0.0f;
    EXPECT_FALSE(event.unprojectCursor(r, singular, 10, 5));
    // A matrix with a NaN, and a result that overflows.
    Media::Matrix4 broken = Media::Matrix4::identity();
    broken.at(1, 1) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(event.unprojectCursor(r, broken, 10, 5));
    // The identity inverts without trouble, so only the size of the result can fail: 2 · 1e12 ·
    // 1e30 / 640 is about 3e39, beyond the largest float of about 3.4e38.
    EXPECT_FALSE(event.unprojectCursor(Float4{0, 0, 0, 1e30f}, Media::Matrix4::identity(), 1e12f, 0));
    // No control to measure the video with.
    Anchor::AnchorEvent detached;
    EXPECT_FALSE(detached.unprojectCursor(r, Media::Matrix4::identity(), 1, 1));
    // And the identity moves by the pixel scale: 2 · 64 / 640 clip units.
    const std::optional<Float4> moved = event.unprojectCursor(r, Media::Matrix4::identity(), 64, -36);
    ASSERT_TRUE(moved);
    EXPECT_FLOAT_EQ((*moved)[0], 1.2f);
    // The reference point has w = 1, so x becomes 1 + 0.2. An offset of −36 pixels points up the
    // screen and therefore raises clip y: 2 + 2 · 36 / 360 = 2.2.
    EXPECT_FLOAT_EQ((*moved)[1], 2.2f);
}

} // namespace
