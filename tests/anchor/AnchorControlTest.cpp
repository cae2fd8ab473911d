// The anchor control's screen mapping, hit test, choice of the item under
// the mouse, hover across lists, and tool tips.
#include "anchor/AnchorControl.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "system/FindItem.h"
#include "window/ToolTips.h"

#include "anchor/AnchorTestSupport.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using Anchor::AnchorItem;
using Anchor::Float2;
using Anchor::AnchorFlag::NoHit;
using Anchor::AnchorFlag::Resize;
using Anchor::AnchorFlag::ResizeSize;
using Anchor::AnchorFlag::SideList;
using Anchor::AnchorFlag::ToolTip;
using namespace Anchor::AnchorType;

// Gives each test a control with an empty anchor list and one effect and object to share. Most
// tests add items in pixels, call updateAnchorList to fill the screen points and the hit list, and
// then query the control. Tests of hitTest alone set screenPoints by hand and skip that step.
class AnchorControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        control.videoRect = {0.0f, 0.0f, 200.0f, 200.0f}; // centre (100, 100), 100 px per clip unit
        // References returned by add() stay valid while items are added.
        control.anchors.items.reserve(32);
        // The tool tip is reached through static calls and outlives the fixture, so one left by an
        // earlier test has to go first.
        Window::ToolTips::hide();
    }

    // An item at control pixels: points are mapped back through the video
    // rectangle (0, 0)–(200, 200).
    AnchorItem& add(std::int32_t type, std::vector<Float2> pixels, std::uint32_t flags = 0,
                    std::shared_ptr<Effect::EffectBase> itemEffect = nullptr, std::int32_t id = 0,
                    std::shared_ptr<Edit::Object> itemObject = nullptr)
    {
        // A null object or effect is replaced by the fixture's own, so add() cannot build an item
        // that lacks one. Tests that need such an item construct it directly.
        AnchorItem& item = control.anchors.items.emplace_back(type, flags, itemObject ? itemObject : object,
                                                              itemEffect ? itemEffect : effect, id);
        // The y axis flips: pixel (150, 50) becomes clip point (0.5, 0.5). This undoes the
        // control's mapping only for the rectangle set in SetUp, so a test that changes videoRect
        // must not place items with add().
        for (const Float2& p : pixels)
            item.points.push_back(Float2{(p[0] - 100.0f) / 100.0f, (100.0f - p[1]) / 100.0f});
        return item;
    }

    // The control is never handed this service, yet the focus object set through it decides
    // findAnchor's ties.
    Edit::EditService edit;
    AnchorTest::TestAnchorControl control;
    std::shared_ptr<AnchorTest::TestEffect> effect = std::make_shared<AnchorTest::TestEffect>(L"Blur");
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
};

// ---------------------------------------------------------------- mapping

TEST_F(AnchorControlTest, EmptyListStillOffersTheFrameCorners)
{
    control.updateAnchorList();
    // Two opposite corners are enough to carry both extreme x values and both extreme y values of
    // the frame.
    ASSERT_EQ(control.snapPoints.size(), 2u);
    EXPECT_EQ(control.snapPoints[0].object, nullptr);
    EXPECT_EQ(control.snapPoints[0].x, 1.0f);
    EXPECT_EQ(control.snapPoints[0].y, 1.0f);
    EXPECT_EQ(control.snapPoints[1].x, -1.0f);
    EXPECT_EQ(control.snapPoints[1].y, -1.0f);
    EXPECT_TRUE(control.hitItems.empty());
}

TEST_F(AnchorControlTest, PointsMapWithClipYUpwardAndOnlyEffectItemsAreHit)
{
    // The rectangle is 640 by 360 with its centre at (330, 200), so one clip unit is 320 px across
    // and 180 px down. Point (0.5, 0.5) lands at 330 + 160 = 490 and 200 − 90 = 110.
    control.videoRect = {10.0f, 20.0f, 650.0f, 380.0f};
    AnchorItem& item = control.anchors.items.emplace_back(Point, 0u, object, effect, 0);
    item.points = {{0.5f, 0.5f}};
    AnchorItem& mark = control.anchors.items.emplace_back(Cross, 0u, nullptr, nullptr, 0);
    mark.points = {{-1.0f, -1.0f}};
    AnchorItem& grid =
        control.anchors.items.emplace_back(GridLine, Anchor::AnchorFlag::SnapTarget, nullptr, nullptr, 0);
    // Snap points stay in clip units: the line's y of 0.25 is expected back unchanged below, while
    // screenPoints are in pixels.
    grid.points = grid.snapPoints = {{-1.0f, 0.25f}, {1.0f, 0.25f}};
    control.updateAnchorList();
    EXPECT_EQ(control.anchors.items[0].screenPoints, (std::vector<Float2>{{490.0f, 110.0f}}));
    EXPECT_EQ(control.anchors.items[0].centre, (Float2{490.0f, 110.0f}));
    EXPECT_EQ(control.anchors.items[1].screenPoints, (std::vector<Float2>{{10.0f, 380.0f}}));
    ASSERT_EQ(control.hitItems.size(), 1u);
    EXPECT_EQ(control.hitItems[0], &control.anchors.items[0]);
    ASSERT_EQ(control.snapPoints.size(), 4u); // the grid line's two, then the corners
    EXPECT_EQ(control.snapPoints[0].x, -1.0f);
    EXPECT_EQ(control.snapPoints[0].y, 0.25f);
}

TEST_F(AnchorControlTest, ButtonsStackAtTheRightEdgeFromTheVideoTopOrZero)
{
    control.videoRect = {10.0f, -20.0f, 500.0f, 300.0f}; // the video starts above the control
    control.anchors.addButton(object, effect, 200000001, nullptr);
    control.anchors.addButton(object, effect, 200000000, nullptr);
    control.updateAnchorList();
    const auto& first = control.anchors.items[0].screenPoints;
    const auto& second = control.anchors.items[1].screenPoints;
    // A button is 32 px square and stored as two opposite corners. Its right edge is the video's,
    // 500, so its left is 468; the top is 0 because the video's own top, −20, lies outside the
    // control.
    EXPECT_EQ(first, (std::vector<Float2>{{468.0f, 0.0f}, {500.0f, 32.0f}}));
    EXPECT_EQ(second, (std::vector<Float2>{{468.0f, 32.0f}, {500.0f, 64.0f}}));
    // On the shared row both are hit; with equal (zero) centres the lower id
    // wins.
    EXPECT_TRUE(control.anchors.items[0].hitTest(480.0f, 32.0f));
    EXPECT_TRUE(control.anchors.items[1].hitTest(480.0f, 32.0f));
    // The second button was added later but has the lower id, 200000000, so the order in the list
    // does not decide.
    EXPECT_EQ(control.findAnchor(480, 32), &control.anchors.items[1]);
    EXPECT_EQ(control.findAnchor(480, 10), &control.anchors.items[0]);
    EXPECT_EQ(control.findAnchor(467, 10), nullptr);

    // A video wider than the control: the column sits at the control's edge.
    control.videoRect = {-100.0f, 40.0f, 900.0f, 400.0f};
    control.updateAnchorList();
    // The video's right edge, 900, lies beyond the control's, 800, so the column spans 768 to 800.
    // The top follows the video again, since 40 is not negative.
    EXPECT_EQ(control.anchors.items[0].screenPoints, (std::vector<Float2>{{768.0f, 40.0f}, {800.0f, 72.0f}}));
}

TEST_F(AnchorControlTest, ThinAreaIsGrabbedWithinASixteenPixelBand)
{
    // The outline is only 2 px high, from y = 99 to 101. It is widened about its centre line to
    // 100 ± 8, that is 92 to 108, while its length stays 100 px.
    AnchorItem& area = add(Area, {{50, 99}, {50, 101}, {150, 101}, {150, 99}}, 0, nullptr, 100000000);
    control.updateAnchorList();
    ASSERT_EQ(area.screenPoints.size(), 4u);
    float minY = 1e9f, maxY = -1e9f, minX = 1e9f, maxX = -1e9f;
    // Only the bounds are compared, so the test does not depend on which corner the widened
    // outline starts from.
    for (const Float2& p : area.screenPoints) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    EXPECT_NEAR(minX, 50.0f, 1e-3);
    EXPECT_NEAR(maxX, 150.0f, 1e-3);
    EXPECT_NEAR(minY, 92.0f, 1e-3);
    EXPECT_NEAR(maxY, 108.0f, 1e-3);
    EXPECT_EQ(area.centre, (Float2{100.0f, 100.0f}));
    // The radius is the distance from the centre to a corner of the widened band, about 50.6, not
    // of the 2 px outline.
    EXPECT_NEAR(area.radius, std::sqrt(50.0f * 50.0f + 8.0f * 8.0f), 1e-3);
    EXPECT_EQ(control.findAnchor(100, 107), &area);
    EXPECT_EQ(control.findAnchor(100, 109), nullptr);

    // A slanted thin area: the band follows its longest edge.
    AnchorItem& slanted = add(Area, {{40, 40}, {41, 39}, {161, 159}, {160, 160}});
    control.updateAnchorList();
    ASSERT_EQ(slanted.screenPoints.size(), 4u);
    // The short side grows from about 1.4 px to 16 and the long one stays about 169.7 px. Taking
    // the smaller and larger of two adjacent sides again leaves the starting corner open.
    const float side1 = std::hypot(slanted.screenPoints[1][0] - slanted.screenPoints[0][0],
                                   slanted.screenPoints[1][1] - slanted.screenPoints[0][1]);
    const float side2 = std::hypot(slanted.screenPoints[2][0] - slanted.screenPoints[1][0],
                                   slanted.screenPoints[2][1] - slanted.screenPoints[1][1]);
    EXPECT_NEAR(std::min(side1, side2), 16.0f, 1e-3);
    EXPECT_NEAR(std::max(side1, side2), std::hypot(120.0f, 120.0f), 1e-2);

    // Collapsed to a point: a 16-pixel square around the centre.
    AnchorItem& dot = add(Area, {{30, 30}, {30, 30}, {30, 30}});
    control.updateAnchorList();
    const std::vector<Float2> square{{22, 22}, {38, 22}, {38, 38}, {22, 38}};
    ASSERT_EQ(dot.screenPoints.size(), square.size());
    // Here the order of the corners is fixed as well: from the top left, clockwise on the screen.
    for (std::size_t i = 0; i < square.size(); ++i) {
        EXPECT_NEAR(dot.screenPoints[i][0], square[i][0], 1e-4);
        EXPECT_NEAR(dot.screenPoints[i][1], square[i][1], 1e-4);
    }
}

TEST_F(AnchorControlTest, LargeAreaKeepsItsOutline)
{
    AnchorItem& area = add(Area, {{50, 50}, {50, 150}, {150, 150}, {150, 50}});
    control.updateAnchorList();
    ASSERT_EQ(area.screenPoints.size(), 4u);
    EXPECT_NEAR(area.screenPoints[2][0], 150.0f, 1e-4);
    EXPECT_NEAR(area.screenPoints[2][1], 150.0f, 1e-4);
    // Half the diagonal of the 100 px square: √(50² + 50²) = √5000, about 70.7.
    EXPECT_NEAR(area.radius, std::sqrt(5000.0f), 1e-3);
}

TEST_F(AnchorControlTest, SmallRectangleCornersArePushedApart)
{
    // Corner (100, 100) with its previous corner 10 px below and its next
    // corner 5 px to the right: moved 3 px up and 5.5 px left.
    AnchorItem& corner = add(CornerHandle, {{100, 100}, {100, 110}, {105, 100}});
    // Sides of 30 and 40 px leave the corner where it is. The shifts expected for the small one
    // equal half of what each side lacks to 16 px: (16 − 10) / 2 = 3 and (16 − 5) / 2 = 5.5.
    AnchorItem& roomy = add(CornerHandle, {{100, 100}, {100, 130}, {140, 100}});
    control.updateAnchorList();
    EXPECT_NEAR(corner.screenPoints[0][0], 94.5f, 1e-4);
    EXPECT_NEAR(corner.screenPoints[0][1], 97.0f, 1e-4);
    EXPECT_NEAR(corner.screenPoints[1][1], 110.0f, 1e-4); // only the corner moves
    EXPECT_NEAR(roomy.screenPoints[0][0], 100.0f, 1e-4);
    EXPECT_NEAR(roomy.screenPoints[0][1], 100.0f, 1e-4);
}

TEST_F(AnchorControlTest, AxisHandleTipIsRescaledAndGivesUnitsPerPixel)
{
    // Unit reference 25 px right of the origin; tip (30, −40) px away: the
    // new tip lies (1.2, −1.6) from the origin, L = 2, auxPoint.x = 40 / 2.
    AnchorItem& axis = add(AxisHandle, {{100, 100}, {130, 60}, {125, 100}});
    // A unit reference on the origin: the tip collapses; no infinite factor.
    AnchorItem& flat = add(AxisHandle, {{100, 100}, {130, 60}, {100, 100}});
    control.updateAnchorList();
    // The tip is 50 px from the origin and the unit reference 25 px, so the new length is 50 / 25
    // = 2. Along the unchanged direction (0.6, −0.8) that gives the offset (1.2, −1.6).
    EXPECT_NEAR(axis.screenPoints[1][0], 101.2f, 1e-4);
    EXPECT_NEAR(axis.screenPoints[1][1], 98.4f, 1e-4);
    EXPECT_NEAR(axis.auxPoint[0], 20.0f, 1e-3);
    // With the reference on the origin the unit is 0 px long, so both the new length and the
    // factor would divide by zero. The expected result is a tip on the origin and a factor of 0.
    EXPECT_EQ(flat.screenPoints[1], flat.screenPoints[0]);
    EXPECT_EQ(flat.auxPoint[0], 0.0f);
}

// ---------------------------------------------------------------- hit test

TEST_F(AnchorControlTest, HitRadiiIncludeTheirEdge)
{
    struct Case {
        std::int32_t type;
        float radius;
    };
    // Each size is probed along the axes only: for Point, x = 136 and y = 64 still hit and x =
    // 136.01 misses. These checks do not tell a circle from a square.
    for (const Case& test : {Case{Point, 36.0f}, Case{MediumPoint, 20.0f}, Case{SmallPoint, 10.0f}}) {
        AnchorItem item(test.type, 0, nullptr, nullptr, 0);
        item.screenPoints = {{100.0f, 100.0f}};
        EXPECT_TRUE(item.hitTest(100.0f + test.radius, 100.0f)) << test.type;
        EXPECT_TRUE(item.hitTest(100.0f, 100.0f - test.radius)) << test.type;
        EXPECT_FALSE(item.hitTest(100.0f + test.radius + 0.01f, 100.0f)) << test.type;
    }
    AnchorItem axis(AxisHandle, 0, nullptr, nullptr, 0);
    axis.screenPoints = {{0.0f, 0.0f}, {50.0f, 50.0f}, {60.0f, 0.0f}};
    EXPECT_TRUE(axis.hitTest(50.0f, 55.0f));
    EXPECT_FALSE(axis.hitTest(50.0f, 55.01f));
    EXPECT_FALSE(axis.hitTest(0.0f, 0.0f)); // only the tip counts
    AnchorItem corner(CornerHandle, 0, nullptr, nullptr, 0);
    corner.screenPoints = {{50.0f, 50.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    // This point is off by 6 px on both axes, about 8.5 px in a straight line, and still hits. The
    // corner's reach is therefore a square of ±6 px, not a circle.
    EXPECT_TRUE(corner.hitTest(56.0f, 44.0f));
    EXPECT_FALSE(corner.hitTest(56.01f, 50.0f));
    EXPECT_FALSE(corner.hitTest(50.0f, 43.99f));
    for (std::int32_t never : {Cross, ColorRing, ColorPolyline, Polyline, PathPoint, GridLine, Background}) {
        // The query lies exactly on the item's first point, so a miss can only come from the type,
        // not from the distance.
        AnchorItem item(never, 0, nullptr, nullptr, 0);
        item.screenPoints = {{50.0f, 50.0f}, {60.0f, 60.0f}};
        EXPECT_FALSE(item.hitTest(50.0f, 50.0f)) << never;
    }
}

TEST_F(AnchorControlTest, AreaUsesTheNonZeroWindingRuleLikeAnIndependentOracle)
{
    // A pentagram (star polygon {5/2}): its centre is wound twice, so it is
    // inside under the non-zero rule though even-odd would leave it out.
    AnchorItem star(Area, 0, nullptr, nullptr, 0);
    for (int k = 0; k < 5; ++k) {
        // Each step turns by 144°, which visits every second corner of a regular pentagon. Five
        // steps make 720°, two full turns, hence the double winding at the centre.
        const double angle = -M_PI / 2 + k * 4 * M_PI / 5;
        star.screenPoints.push_back(
            Float2{static_cast<float>(100 + 80 * std::cos(angle)), static_cast<float>(100 + 80 * std::sin(angle))});
    }
    EXPECT_TRUE(star.hitTest(100.0f, 100.0f));

    // Rows are half open: a square's top row is inside, its bottom row not.
    // Both windings of the same square.
    for (const std::vector<Float2>& outline :
         {std::vector<Float2>{{10.0f, 10.0f}, {10.0f, 20.0f}, {20.0f, 20.0f}, {20.0f, 10.0f}},
          std::vector<Float2>{{10.0f, 10.0f}, {20.0f, 10.0f}, {20.0f, 20.0f}, {10.0f, 20.0f}}}) {
        AnchorItem square(Area, 0, nullptr, nullptr, 0);
        square.screenPoints = outline;
        EXPECT_TRUE(square.hitTest(15.0f, 10.0f));
        EXPECT_FALSE(square.hitTest(15.0f, 20.0f));
        EXPECT_FALSE(square.hitTest(20.0f, 15.0f)); // crossings must lie strictly right of the point
        // Only the edge at x = 20 lies strictly right of this point, so one crossing counts and it
        // is inside. At x = 20 no edge does, so the winding is 0. The square thus owns its left
        // column and top row but not the opposite ones.
        EXPECT_TRUE(square.hitTest(10.0f, 15.0f));
    }

    std::vector<float> input;
    for (const Float2& p : star.screenPoints)
        input.insert(input.end(), {p[0], p[1]});
    // The script reads the outline as x y pairs from its input and prints one 0 or 1 per sample,
    // row by row. The loops below must keep the same range, step, half-pixel offset and order, as
    // the results are matched by position alone.
    const std::string script = R"(
import sys
v = [float(t) for t in sys.stdin.read().split()]
poly = [(v[i], v[i + 1]) for i in range(0, len(v), 2)]
def winding(px, py):
    # Sunday's crossing rule: upward edges that pass left of the point add,
    # downward ones subtract.
    wn = 0
    n = len(poly)
    for i in range(n):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % n]
        side = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)
        if y0 <= py < y1 and side > 0:
            wn += 1
        elif y1 <= py < y0 and side < 0:
            wn -= 1
    return wn
out = []
for y in range(10, 200, 7):
    for x in range(10, 200, 7):
        out.append('1' if winding(x + 0.5, y + 0.5) != 0 else '0')
print(' '.join(out))
)";
    const std::vector<float> expected =
        TestSupport::parseFloats(TestSupport::runPython(script, TestSupport::floatText(input)));
    std::size_t k = 0;
    int inside = 0;
    for (int y = 10; y < 200; y += 7)
        for (int x = 10; x < 200; x += 7) {
            // Stops the test when the script printed too few values, before expected is read past
            // its end. The size check after the loops catches too many.
            ASSERT_LT(k, expected.size());
            const bool hit = star.hitTest(x + 0.5f, y + 0.5f);
            EXPECT_EQ(hit, expected[k] != 0.0f) << x << "," << y;
            inside += hit;
            ++k;
        }
    EXPECT_EQ(k, expected.size());
    // Keeps the comparison from passing on nothing: if both sides called every sample outside,
    // they would agree as well.
    EXPECT_GT(inside, 50);
}

TEST_F(AnchorControlTest, FindAnchorPrefersHandlesThenNearerSmallerAreas)
{
    AnchorItem& big = add(Area, {{20, 20}, {20, 180}, {180, 180}, {180, 20}}, 0, nullptr, 100000000);
    AnchorItem& small = add(Area, {{60, 60}, {60, 100}, {100, 100}, {100, 60}}, 0, nullptr, 100000000);
    AnchorItem& point = add(Point, {{130, 130}}, 0, nullptr, 1);
    // Lies on the same pixel as the point and would be within reach of the query at (135, 135);
    // the NoHit flag alone keeps it out.
    AnchorItem& ghost = add(SmallPoint, {{130, 130}}, NoHit, nullptr, 2);
    control.updateAnchorList();
    EXPECT_EQ(control.findAnchor(135, 135), &point); // the point beats both areas
    // At (85, 85): the small area scores 50 + 2 · 28.3, the big one
    // 450 + 2 · 113.1.
    EXPECT_EQ(control.findAnchor(85, 85), &small);
    // Inside the big area only: the small one starts at 60, and the point is too far away.
    EXPECT_EQ(control.findAnchor(25, 25), &big);
    EXPECT_EQ(control.findAnchor(5, 5), nullptr);
    (void)ghost;
}

TEST_F(AnchorControlTest, FindAnchorBreaksTiesByFocusObjectThenId)
{
    auto other = std::make_shared<Edit::Object>();
    edit.getProject().getOrCreateScene(edit.getCurrentSceneId())->setFocusObject(other);
    AnchorItem& first = add(Point, {{100, 100}}, 0, nullptr, 1);
    // Has the highest id of the three, so it can win only if the focus object is compared before
    // the id.
    AnchorItem& focused = add(Point, {{100, 100}}, 0, nullptr, 5, other);
    AnchorItem& lowId = add(Point, {{100, 100}}, 0, nullptr, 0);
    control.updateAnchorList();
    EXPECT_EQ(control.findAnchor(100, 100), &focused);
    // The list is not rebuilt after this, so findAnchor must look up the focus object at the time
    // of the call.
    edit.getProject().getOrCreateScene(edit.getCurrentSceneId())->setFocusObject(nullptr);
    EXPECT_EQ(control.findAnchor(100, 100), &lowId);
    (void)first;
}

TEST_F(AnchorControlTest, BackgroundItemIsFoundButNeverHit)
{
    // Carries an object and an effect like any item that can be hit, but no points. The misses at
    // the corner and at the centre show that it never competes with handles, and only
    // findBackgroundItem returns it.
    AnchorItem& background =
        control.anchors.items.emplace_back(Background, Anchor::AnchorFlag::RawOffset, object, effect, 0);
    control.updateAnchorList();
    EXPECT_EQ(control.findBackgroundItem(), &background);
    EXPECT_EQ(control.findAnchor(0, 0), nullptr);
    EXPECT_EQ(control.findAnchor(100, 100), nullptr);
}

TEST_F(AnchorControlTest, SystemFindItemAndFilterItemsKeepOrder)
{
    AnchorItem& a = add(Point, {{10, 10}}, 0, nullptr, 1);
    AnchorItem& b = add(Point, {{10, 10}}, 0, nullptr, 2);
    AnchorItem& c = add(Point, {{10, 10}}, 0, nullptr, 3);
    control.updateAnchorList();
    auto odd = [](AnchorItem* item) { return item->id % 2 == 1; };
    EXPECT_EQ(Anchor::AnchorControl::filterItems(control.hitItems, odd), (std::vector<AnchorItem*>{&a, &c}));
    // Ids 2 and 3 both match; the first in list order is returned. When nothing matches, the
    // result is null, as the next check shows.
    EXPECT_EQ(System::findItem(control.hitItems, [](AnchorItem* item) { return item->id > 1; }), &b);
    EXPECT_EQ(System::findItem(control.hitItems, [](AnchorItem* item) { return item->id > 3; }), nullptr);
}

// ---------------------------------------------------------------- hover

TEST_F(AnchorControlTest, MouseMoveHighlightsAndRepaintsOnChange)
{
    AnchorItem& point = add(Point, {{100, 100}}, 0, nullptr, 4);
    control.updateAnchorList();
    control.procMouseMove(110, 100);
    EXPECT_EQ(control.hoverItem, &point);
    EXPECT_EQ(control.hoverEffect, effect);
    // The hovered effect and id are kept beside the item pointer, so the anchor can be found again
    // once a new list has replaced the items.
    EXPECT_EQ(control.hoverId, 4);
    EXPECT_EQ(control.paints, 1);
    control.procMouseMove(112, 100); // same item: no repaint
    EXPECT_EQ(control.paints, 1);
    control.procMouseMove(190, 190);
    EXPECT_EQ(control.hoverItem, nullptr);
    EXPECT_FALSE(control.hoverEffect);
    EXPECT_EQ(control.paints, 2);
    control.procMouseMove(100, 100);
    // The move just before repaints for entering the point and this call for leaving it, which
    // takes the count from 2 to 4.
    control.procMouseLeave();
    EXPECT_EQ(control.hoverItem, nullptr);
    EXPECT_EQ(control.paints, 4);
    control.procMouseLeave(); // nothing hovered: no repaint
    EXPECT_EQ(control.paints, 4);
}

TEST_F(AnchorControlTest, NewListKeepsTheHighlightOnTheSameEffectIdAndFlags)
{
    add(Point, {{100, 100}}, 0x1, nullptr, 4);
    control.updateAnchorList();
    control.procMouseMove(100, 100);
    ASSERT_NE(control.hoverItem, nullptr);

    // The next frame: the same anchor moved, behind another of the effect.
    Anchor::AnchorList next;
    AnchorItem& decoy = next.items.emplace_back(Point, 0x2u, object, effect, 4); // other flags
    decoy.points = {{0.0f, 0.0f}};
    // Belongs to a different object and is still expected to keep the highlight, so the object is
    // not part of the match. The decoy's points are filled in before this line because growing the
    // unreserved vector may move its items and leave that reference dangling.
    AnchorItem& same = next.items.emplace_back(Point, 0x1u, std::make_shared<Edit::Object>(), effect, 4);
    same.points = {{0.3f, 0.3f}};
    // The item that hoverItem points to goes with the old list. Until updateAnchorList has pointed
    // it at a new item or cleared it, hoverItem must not be followed.
    control.anchors = std::move(next);
    control.updateAnchorList();
    // The decoy sits right under the mouse at (100, 100), yet the moved anchor stays highlighted:
    // the match goes by effect, id and flags, not by position.
    EXPECT_EQ(control.hoverItem, &control.anchors.items[1]);

    // A list without it: the highlight goes.
    Anchor::AnchorList gone;
    // Flags, id and object equal those of the lost anchor, and only the effect differs. It also
    // lies under the mouse, but updating the list does not pick it up as a new hover.
    AnchorItem& stranger = gone.items.emplace_back(Point, 0x1u, object, std::make_shared<AnchorTest::TestEffect>(), 4);
    stranger.points = {{0.0f, 0.0f}};
    control.anchors = std::move(gone);
    control.updateAnchorList();
    EXPECT_EQ(control.hoverItem, nullptr);
    EXPECT_FALSE(control.hoverEffect);
}

// ---------------------------------------------------------------- tool tips

TEST_F(AnchorControlTest, ToolTipTexts)
{
    auto input = std::make_shared<AnchorTest::TestEffect>(L"Video file", Effect::EffectType::Input);
    auto output = std::make_shared<AnchorTest::TestEffect>(L"Standard draw", Effect::EffectType::Output);
    // The input effect is the first in the list as well as the only one of type Input, so the case
    // with the output effect does not tell which of the two makes it the label.
    object->effects = {input, output, effect};
    struct Case {
        std::int32_t id;
        std::uint32_t flags;
        std::shared_ptr<Effect::EffectBase> owner;
        const wchar_t* text;
    };
    // The two button ids have fixed texts. For id 100000000 with Resize, the ResizeSize flag
    // chooses between "change the size" and "change the scale". The last two cases give the layer
    // and an effect name, where an item of the output effect shows the input effect's name instead
    // of its own.
    for (const Case& test : {
             Case{200000000, ToolTip | SideList, effect, L"クリッピングオブジェクトの視覚化"},
             Case{200000001, ToolTip | SideList, effect,
                  L"カメラ制御の視点モードを切り替え\n緑色:カメラ視点\n白色:カメラ視点(編集不可)\n灰色:"
                  L"編集用視点(自由移動)"},
             Case{100000000, ToolTip | Resize | ResizeSize, effect, L"サイズの変更"},
             Case{100000000, ToolTip | Resize, effect, L"拡大率の変更"},
             Case{0, ToolTip, effect, L"Layer1 : Blur"},
             Case{0, ToolTip, output, L"Layer1 : Video file"},
         }) {
        AnchorItem item(Point, test.flags, object, test.owner, test.id);
        // Without this, the tip of the previous case would still be visible and could hide that
        // procMouseHover showed nothing.
        Window::ToolTips::hide();
        control.hoverItem = &item;
        control.procMouseHover();
        EXPECT_TRUE(Window::ToolTips::current().visible) << test.id;
        EXPECT_EQ(Window::ToolTips::current().text, test.text);
        EXPECT_EQ(Window::ToolTips::current().timeout, -1);
    }
    // The layer index counts from 0 and the text from 1, so index 2 reads "Layer3".
    object->layerIndex = 2;
    AnchorItem third(Point, ToolTip, object, effect, 0);
    control.hoverItem = &third;
    control.procMouseHover();
    EXPECT_EQ(Window::ToolTips::current().text, L"Layer3 : Blur");
    // The item is local to this test and is destroyed before the fixture's control, which must not
    // keep pointing at it.
    control.hoverItem = nullptr;
}

TEST_F(AnchorControlTest, NoToolTipOffTheTimelineWithoutFlagOrEffect)
{
    // Each of the four items lacks just one thing a tip needs: a layer on the timeline (index −1),
    // the ToolTip flag, an effect or an object. Any one of them is enough to suppress it.
    auto detached = std::make_shared<Edit::Object>();
    detached->layerIndex = -1;
    AnchorItem offTimeline(Point, ToolTip, detached, effect, 0);
    AnchorItem silent(Point, 0, object, effect, 0);
    AnchorItem noEffect(Point, ToolTip, object, nullptr, 0);
    AnchorItem noObject(Point, ToolTip, nullptr, effect, 0);
    for (AnchorItem* item : {&offTimeline, &silent, &noEffect, &noObject}) {
        control.hoverItem = item;
        control.procMouseHover();
        EXPECT_FALSE(Window::ToolTips::current().visible);
    }
    // Hovering over nothing must be accepted too, and shows no tip. Clearing the pointer also
    // drops the last of the local items before they are destroyed.
    control.hoverItem = nullptr;
    control.procMouseHover();
    EXPECT_FALSE(Window::ToolTips::current().visible);
}

} // namespace
