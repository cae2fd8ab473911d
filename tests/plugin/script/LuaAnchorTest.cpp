// obj.setanchor on the two real Lua engines: the handles a named source
// places and the guide lines each option draws, the in/out groups with their
// style colours, the three sources (a table parameter of the effect, the
// track parameters, a Lua table), the renders that show nothing, and the
// transform. Clip-space end points are checked against a numpy product of
// the same matrix.

#include "ScriptRunContext.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "anchor/AnchorTestSupport.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemString.h"
#include "media/Matrix.h"
#include "media/RenderBuffer.h"

#include "support/PythonOracle.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <algorithm>

namespace {

using ScriptTest::ScriptRunContext;
using testing::ElementsAre;
using testing::HasSubstr;

// Runs short Lua scripts that call obj.setanchor and checks both the text they pass to out() and
// the items left in the fixture's AnchorList. SetUp hangs that list on the render and focuses the
// object, and the tests read it back by item type as handles and lines. Tests that inspect the
// list after several runs clear it in between, so that the counts belong to one script. The drag
// tests go the other way: a placed handle becomes a DragStep event for the effect, and the result
// is read from the stored text of the table parameter.
constexpr std::uint32_t kTwoDimensions = 0x800000;
constexpr std::uint32_t kThreeDimensions = 0x1000000;

// The flags the script set; the list adds its tooltip bit to every handle.
std::uint32_t scriptFlags(const Anchor::AnchorItem& item)
{
    return item.flags & ~Anchor::AnchorFlag::ToolTip;
}

class LuaAnchor : public ScriptRunContext {
protected:
    void SetUp() override
    {
        ScriptRunContext::SetUp();
        render.anchorList = &anchors;
        // Handles are placed for the focused object; with no focus a script gets its count back
        // and the list stays empty.
        scene->setFocusObject(object);
        frame = makeFrame(64, 32, filled(64 * 32, {0.0f, 0.0f, 0.0f, 0.0f}));
        render.frameBuffer = frame.get();
        // Moves the object off the origin, so that end points computed without its position would
        // miss the expected ones.
        render.positionX = 100.0f;
        // Six hex digits, red first: "00ff00" has to come out as the line colour (0, 1, 0, 1) for
        // the in group, and "0000ff" as (0, 0, 1, 1) for the out group.
        settings().styleIni.getValueRef("Color", "AnchorIn").text = "00ff00";
        settings().styleIni.getValueRef("Color", "AnchorOut").text = "0000ff";
    }

    // A table parameter "pos" of four 2-D points, and the tracks X and Y.
    std::string scriptHeader() const override
    {
        // X starts at 5 and Y at 0. The track test leaves X alone and relies on that 5 for the
        // first coordinate of its handles.
        return "--value@pos:位置,{1,2,3,4,5,6,7,8}\r\n--track0:X,-1000,1000,5,1\r\n--track1:Y,-1000,1000,0,1\r\n";
    }

    // The pointers lead into anchors.items, so they must not be used once the list has been
    // cleared or refilled. The result keeps the order of the list, which the tests use as the
    // point number.
    std::vector<const Anchor::AnchorItem*> itemsOf(std::int32_t type) const
    {
        std::vector<const Anchor::AnchorItem*> found;
        for (const Anchor::AnchorItem& item : anchors.items)
            if (item.type == type)
                found.push_back(&item);
        return found;
    }
    std::vector<const Anchor::AnchorItem*> handles() const { return itemsOf(Anchor::AnchorType::MediumPoint); }

    // A drag step of 8 × 4 pixels on a handle, as the preview's anchor
    // control hands it over.
    static Anchor::AnchorEvent dragStep(AnchorTest::TestAnchorControl& control, const Anchor::AnchorItem& handle)
    {
        // The video area has the size of the 64 × 32 frame.
        control.videoRect = {0.0f, 0.0f, 64.0f, 32.0f};
        Anchor::AnchorEvent event;
        // The event keeps just the address, so the control has to outlive it.
        event.control = &control;
        event.object = handle.object;
        event.effect = handle.effect;
        event.id = handle.id;
        event.flags = handle.flags;
        event.type = Anchor::AnchorEvent::DragStep;
        event.matrix = handle.matrix;
        event.startPoint = handle.startPoint;
        event.currentPoint = handle.currentPoint;
        event.name = handle.name;
        event.index = handle.index;
        // An eighth of the video area in both directions (8 of 64, 4 of 32); neither offset is
        // zero because the drag test expects x and y to change.
        event.offsetX = 8;
        event.offsetY = 4;
        return event;
    }

    // Gives a reference to the stored text, so a test can also assign a new table through it. The
    // parameter is kept under its name with "@local " in front; at() throws if it is missing.
    std::wstring& tableText() const
    {
        return effect->parameterMap.at("@local pos")->to<Effect::EffectItemString>().text;
    }
    // Turns the commas into spaces before parsing, so "1,2,3,4" reads as four floats.
    std::vector<float> tableNumbers() const
    {
        std::string text = System::toUtf8String(tableText());
        std::replace(text.begin(), text.end(), ',', ' ');
        return TestSupport::parseFloats(text);
    }
    std::vector<const Anchor::AnchorItem*> lines() const { return itemsOf(Anchor::AnchorType::ColorPolyline); }

    // World times view, for points written as row vectors: a point goes on the left, as in the
    // numpy product p @ m.
    Media::Matrix4 expectedMatrix()
    {
        const Effect::OutputView view = render.getOutputView();
        return Render::RenderObject::getWorldMatrix(view) * Render::RenderObject::getViewMatrix(view);
    }

    // The render holds plain pointers to this list and to the frame below; the fixture owns both.
    Anchor::AnchorList anchors;
    std::unique_ptr<Media::RenderBuffer> frame;
};

INSTANTIATE_TEST_SUITE_P(Engines, LuaAnchor, testing::Values("lua", "luaJIT"));

TEST_P(LuaAnchor, ANameWithoutTableParameterGivesHandlesAtTheOriginAndFillsItsGlobalTable)
{
    // Three points of two coordinates make six values, so the empty table of the script comes back
    // with six zeros.
    EXPECT_EQ(run("pts = {} local n = obj.setanchor('pts', 3) out(n, #pts, table.concat(pts, ' '))").text,
              "3,6,0 0 0 0 0 0");
    const auto placed = handles();
    ASSERT_EQ(placed.size(), 3u);
    for (std::int32_t i = 0; i < 3; ++i) {
        const Anchor::AnchorItem& handle = *placed[static_cast<std::size_t>(i)];
        EXPECT_EQ(handle.id, i);
        EXPECT_EQ(scriptFlags(handle), kTwoDimensions);
        EXPECT_EQ(handle.name, "pts");
        EXPECT_EQ(handle.index, 6) << "the number of values";
        EXPECT_EQ(handle.startPoint, (Anchor::Float4{0, 0, 0, 1}));
        EXPECT_EQ(handle.currentPoint, handle.startPoint);
        EXPECT_EQ(handle.effect, effect);
        EXPECT_EQ(handle.object, object);
    }
    EXPECT_TRUE(lines().empty());

    // A global that is no table is left alone; an unknown option changes
    // nothing.
    anchors.clear();
    // Here 'xyz' makes it two points of three coordinates, again six values, which is why the
    // index below is 6 as before.
    EXPECT_EQ(run("pts = 7 local n = obj.setanchor('pts', 2, 'xyz', 'bogus') out(n, pts)").text, "2,7");
    ASSERT_EQ(handles().size(), 2u);
    EXPECT_EQ(scriptFlags(*handles()[0]), kThreeDimensions);
    EXPECT_EQ(handles()[0]->index, 6);
}

TEST_P(LuaAnchor, InOutSplitsTheHandlesAndDrawsEachGroupInItsStyleColour)
{
    // The table parameter holds the points (1,2) (3,4) (5,6) (7,8).
    EXPECT_EQ(run("out(obj.setanchor('pos', 4, 'inout', 'line'))").text, "4");
    const auto placed = handles();
    ASSERT_EQ(placed.size(), 4u);
    // The first half of the points gets 1 (in) and the second half 2 (out), next to the dimension
    // flag.
    const std::uint32_t kinds[] = {1, 1, 2, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(scriptFlags(*placed[i]), kinds[i] | kTwoDimensions) << i;
        EXPECT_EQ(placed[i]->startPoint, (Anchor::Float4{2.0f * i + 1, 2.0f * i + 2, 0, 1})) << i;
    }
    const auto drawn = lines();
    // Two points per group give one line each; no line joins point 1 to point 2 across the groups.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]->colour, (Anchor::Float4{0, 1, 0, 1}));
    EXPECT_EQ(drawn[1]->colour, (Anchor::Float4{0, 0, 1, 1}));

    // The end points are the points through the transform (numpy).
    const Media::Matrix4 m = expectedMatrix();
    EXPECT_EQ(placed[0]->matrix, m);
    // Sixteen numbers in row order, which the Python side reads from its input and reshapes to 4 ×
    // 4. The default float format of fmt reads back to the same value, so no precision is lost on
    // the way.
    std::string matrixText;
    for (float value : m.m)
        matrixText += fmt::format("{} ", value);
    const std::vector<float> expected = TestSupport::parseFloats(TestSupport::runPython(
        "import sys\nimport numpy as np\nm = np.array([float(v) for v in sys.stdin.read().split()]).reshape(4, 4)\n"
        "for p in ([1, 2, 0, 1], [3, 4, 0, 1], [5, 6, 0, 1], [7, 8, 0, 1]):\n"
        "    c = np.array(p, dtype=np.float64) @ m\n"
        "    print(c[0] / c[3], c[1] / c[3])\n",
        matrixText));
    ASSERT_EQ(expected.size(), 8u);
    // Two lines of two points with x and y each: eight numbers in the order numpy prints them.
    std::vector<float> actual;
    for (const auto* line : drawn)
        for (const auto& point : line->points)
            actual.insert(actual.end(), point.begin(), point.end());
    ASSERT_EQ(actual.size(), 8u);
    // numpy works in double precision and the anchors in float, hence a tolerance instead of
    // equality.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << i;

    // With an odd count the last point belongs to no group.
    anchors.clear();
    // Half of 3 rounds down to 1, so point 0 is in, point 1 is out and point 2 is left over.
    EXPECT_EQ(run("out(obj.setanchor('pos', 3, 'inout', 'line'))").text, "3");
    EXPECT_EQ(lines().size(), 0u) << "one point per group makes no line";
    // The left-over point still gets its handle.
    EXPECT_EQ(handles().size(), 3u);
}

TEST_P(LuaAnchor, DraggingAPlacedHandleMovesOnlyItsPointOfTheTable)
{
    ASSERT_EQ(run("out(obj.setanchor('pos', 4))").text, "4");
    ASSERT_EQ(handles().size(), 4u);
    // Point 2 starts at (5,6), the values at positions 4 and 5 of the table.
    const Anchor::AnchorItem& handle = *handles()[2];

    AnchorTest::TestAnchorControl control;
    Anchor::AnchorEvent event = dragStep(control, handle);
    ASSERT_TRUE(effect->anchorEvent(event));

    const std::string text = System::toUtf8String(tableText());
    const std::vector<float> values = tableNumbers();
    ASSERT_EQ(values.size(), 8u) << text;
    EXPECT_THAT(std::vector<float>(values.begin(), values.begin() + 4), ElementsAre(1, 2, 3, 4)) << text;
    EXPECT_THAT(std::vector<float>(values.begin() + 6, values.end()), ElementsAre(7, 8)) << text;
    // Just a change is checked, as the distance in table units depends on the object's transform.
    EXPECT_NE(values[4], 5.0f) << "point 2 moved: " << text;
    EXPECT_NE(values[5], 6.0f) << "point 2 moved: " << text;
}

// A table the user emptied, or one with a trailing comma, holds fewer values
// than the handles ask: it is padded, and dragging a handle fills it out.
TEST_P(LuaAnchor, AnEmptyOrShortTableParameterIsPaddedAndItsHandlesDrag)
{
    struct Case {
        const wchar_t* stored;
        std::vector<float> read;
    };
    // Blank fields at the end add no value, while text that is no number reads as 0 and keeps its
    // place: "1, x ,3" gives 1, 0, 3.
    const Case cases[] = {
        {L"", {}}, {L"1,2,", {1, 2}}, {L"1, x ,3", {1, 0, 3}}, {L" , ,", {}}, {L"5", {5}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(System::toUtf8String(each.stored));
        tableText() = each.stored;
        EXPECT_EQ(effect->getTableValues("pos"), each.read);
    }
    for (const Case& each : {cases[0], cases[1], cases[2]}) {
        SCOPED_TRACE(System::toUtf8String(each.stored));
        tableText() = each.stored;
        anchors.clear();
        ASSERT_EQ(run("out(obj.setanchor('pos', 2))").text, "2");
        const auto placed = handles();
        ASSERT_EQ(placed.size(), 2u);
        // The four values that two 2-D handles need: "1, x ,3" becomes 1, 0, 3, 0 and places the
        // handles at (1,0) and (3,0).
        std::vector<float> padded = each.read;
        padded.resize(4, 0.0f);
        EXPECT_EQ(placed[0]->startPoint, (Anchor::Float4{padded[0], padded[1], 0, 1}));
        EXPECT_EQ(placed[1]->startPoint, (Anchor::Float4{padded[2], padded[3], 0, 1}));

        AnchorTest::TestAnchorControl control;
        // Handle 1 stands partly or wholly on padded values, so the drag has to write numbers that
        // the stored text did not have.
        Anchor::AnchorEvent event = dragStep(control, *placed[1]);
        ASSERT_TRUE(effect->anchorEvent(event));
        const std::vector<float> values = tableNumbers();
        // The text now holds all four values; "1,2," had two before the drag.
        ASSERT_EQ(values.size(), 4u) << System::toUtf8String(tableText());
        EXPECT_EQ(values[0], padded[0]);
        EXPECT_EQ(values[1], padded[1]);
        EXPECT_NE(values[2], padded[2]) << "point 1 moved";
    }
}

TEST_P(LuaAnchor, EachLineOptionDrawsItsLinesFromATableSourceWithoutHandles)
{
    struct Case {
        const char* options;
        std::size_t lines;
    };
    // With three points 'line' joins neighbours (2 lines) and 'loop' also closes the ring (3).
    // When two shapes are named the later one counts, and 'color' without a value leaves the lines
    // white.
    const Case cases[] = {
        {"", 0},          {", 'line'", 2},         {", 'loop'", 3},         {", 'star'", 3},          {", 'arm'", 3},
        {", 'bogus'", 0}, {", 'line', 'loop'", 3}, {", 'loop', 'line'", 2}, {", 'line', 'color'", 2},
    };
    for (const Case& each : cases) {
        anchors.clear();
        EXPECT_EQ(run(std::string("out(obj.setanchor({10, 0, 20, 0, 30, 0}, 3") + each.options + "))").text, "3")
            << each.options;
        EXPECT_EQ(lines().size(), each.lines) << each.options;
        EXPECT_TRUE(handles().empty()) << each.options;
        for (const auto* line : lines())
            EXPECT_EQ(line->colour, (Anchor::Float4{1, 1, 1, 1})) << each.options;
    }

    // "star" with one point: one line from the origin; the colour option.
    anchors.clear();
    // 'color' takes the next argument as its value, and 'star' after it is still read as an
    // option.
    EXPECT_EQ(run("out(obj.setanchor({10, 0}, 1, 'color', 0x336699, 'star'))").text, "1");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0]->colour, (Anchor::Float4{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f}));
    const Media::Matrix4 m = expectedMatrix();
    // The origin of the star goes through the same matrix as the points, and dividing by w gives
    // the clip-space position.
    const Anchor::Float4 origin = Media::transform({0, 0, 0, 1}, m);
    ASSERT_EQ(lines()[0]->points.size(), 2u);
    EXPECT_FLOAT_EQ(lines()[0]->points[0][0], origin[0] / origin[3]);
    EXPECT_FLOAT_EQ(lines()[0]->points[0][1], origin[1] / origin[3]);

    // A short table is padded with zeros; a value that is no number fails.
    anchors.clear();
    // The missing second point counts as (0,0), which gives one line. Unlike a named global table,
    // the table passed in is not filled: its length stays 2.
    EXPECT_EQ(run("local t = {10, 0} out(obj.setanchor(t, 2, 'line'), #t)").text, "2,2");
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_THAT(run("obj.setanchor({1, 'x'}, 1)").text, HasSubstr("number expected"));
}

TEST_P(LuaAnchor, TrackCountsTheMostSectionPointsOfTheTracks)
{
    auto* x = effect->getTrackItem(0);
    auto* y = effect->getTrackItem(1);
    ASSERT_TRUE(x && y);
    // One inner offset splits the object into two sections, which have three boundary points.
    object->sectionOffsets = {10};
    // Y has a value for each of the three points while X keeps its single 5, so the handles lie at
    // (5,10), (5,20) and (5,30). The 0 passed as count does not matter for 'track'.
    y->values = {10, 20, 30};
    EXPECT_EQ(run("out(obj.setanchor('track', 0, 'line'))").text, "3");
    const auto placed = handles();
    ASSERT_EQ(placed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(placed[i]->startPoint, (Anchor::Float4{5, 10.0f * (i + 1), 0, 1})) << i;
        EXPECT_EQ(placed[i]->name, "track");
        EXPECT_EQ(placed[i]->id, static_cast<std::int32_t>(i));
    }
    EXPECT_EQ(lines().size(), 2u);
}

TEST_P(LuaAnchor, RendersThatShowNoHandlesStillReturnTheCount)
{
    // Each entry breaks one condition for showing handles and leaves the others as SetUp made
    // them.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"no anchor list", [&] { render.anchorList = nullptr; }},
        {"effect locked", [&] { effect->lock = true; }},
        {"layer locked", [&] { scene->getLayerSlot(0).layer->lock = 1; }},
        {"not in focus", [&] { scene->setFocusObject(nullptr); }},
    };
    for (const auto& [name, change] : cases) {
        change();
        // The count is returned as usual, but the script's table stays empty here, whereas a
        // render that shows handles fills it with zeros.
        EXPECT_EQ(run("pts = {} out(obj.setanchor('pts', 3, 'line'), #pts)").text, "3,0") << name;
        EXPECT_TRUE(anchors.items.empty()) << name;
        // Back to a render that shows them.
        render.anchorList = &anchors;
        // Every change is undone after each case, whichever was made, so the next one starts from
        // a render that shows handles.
        effect->lock = false;
        scene->getLayerSlot(0).layer->lock = 0;
        scene->setFocusObject(object);
    }

    // An effect that is not in the object's chain: nothing at all.
    object->effects.clear();
    // select('#') counts the results: the call returns no value at all, not nil and not the count.
    EXPECT_EQ(run("out(select('#', obj.setanchor('pts', 3)))").text, "0");
    EXPECT_TRUE(anchors.items.empty());
}

TEST_P(LuaAnchor, ANegativeCountIsReturnedAndPlacesNothing)
{
    // The count comes back unchanged and the table is not filled.
    EXPECT_EQ(run("pts = {} out(obj.setanchor('pts', -3, 'line'), #pts)").text, "-3,0");
    EXPECT_EQ(run("out(obj.setanchor({1, 2}, -3, 'star'))").text, "-3");
    // The smallest 32-bit integer: doubling it to a number of values, or negating it, would
    // overflow.
    EXPECT_EQ(run("out(obj.setanchor('pos', -2147483648, 'inout', 'loop'))").text, "-2147483648");
    EXPECT_TRUE(anchors.items.empty());
}

} // namespace
