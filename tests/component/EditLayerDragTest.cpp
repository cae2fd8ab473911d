// Object drags on the timeline's object area, driven through the pointer
// driver: moves to the nearest free place, snapping, edge and section point
// limits, one undo step per drag, the trim notification and the time tip;
// and the snap and free-place searches on their own. The pane lies at
// (0, 0): the object area from (100, 20), one pixel per frame at zoom 10000,
// rows 26 pixels high, 1000 visible frames.

#include "component/TimelineFixture.h"
#include "component/TimelineSnap.h"

#include "cache/CacheService.h"
#include "edit/ObjectBlock.h"
#include "effect/EffectItemNumber.h"
#include "effect/object/MovieLoad.h"
#include "plugin/io/InputService.h"
#include "window/ToolTips.h"

#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace ObjectDragTest {
namespace {

using Mode = Component::EditLayerObjectControl::DragMode;
using ObjectPointer = std::shared_ptr<Edit::Object>;

constexpr std::int32_t kAreaX = 100;
constexpr std::int32_t kAreaY = 20;

std::int32_t atFrame(std::int32_t frame)
{
    return kAreaX + frame;
}
std::int32_t atLayer(std::int32_t layer)
{
    return kAreaY + 13 + 26 * layer;
}

// One object of a case's layout: where it lies, its section offsets, and
// whether it belongs to the block the press selects (one group).
struct Spec {
    std::int32_t layer;
    std::int32_t start;
    std::int32_t end;
    bool block = false;
    std::vector<std::int32_t> sections = {};
};

struct Frames {
    std::int32_t layer;
    std::int32_t start;
    std::int32_t end;
    bool operator==(const Frames&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frames& frames)
{
    return out << "{layer " << frames.layer << ", " << frames.start << ".." << frames.end << "}";
}

class ObjectDrag : public TimelineTest::TimelineFixture {
protected:
    ObjectDrag() : TimelineFixture(true)
    {
        registry.registry.registerEffect<ModelTest::MovieInput>();
        ModelTest::MovieEvents::reset();
        layout(1115, 300);
        edit.getOptions().layerObjectMoveSnap = 0;
    }
    ~ObjectDrag() override { Window::ToolTips::hide(); }

    // Replaces the scene by the layout (an object at 5000 on layer 9 keeps
    // the frame range and the layer range wide), history empty.
    void build(const std::vector<Spec>& specs, const wchar_t* effect = ModelTest::kVideoInput)
    {
        objects.clear();
        {
            Edit::UpdateSection scope(edit);
            scope.updateLayer = true;
            Edit::Scene& s = *scope.scene;
            s.clear();
            auto group = std::make_shared<Edit::Group>();
            for (const Spec& spec : specs) {
                ObjectPointer object = s.createObjectByEffect(effect, spec.layer, spec.start, spec.end);
                object->sectionOffsets = spec.sections;
                if (spec.block)
                    object->joinGroup(group);
                objects.push_back(object);
            }
            s.createObjectByEffect(ModelTest::kVideoInput, 9, 5000, 5010);
        }
        scene().displayFrame = 0;
        scene().displayLayer = 0;
        scene().cursorFrame = 5000;
        pane->refresh(-1);
        scene().undoHistory.groups.clear();
        scene().undoHistory.position = 0;
        // The hover target still names an object of the old layout until
        // the pointer moves.
        input().move(1, 1);
    }

    Frames framesOf(std::size_t i) const { return {objects[i]->layerIndex, objects[i]->start, objects[i]->end}; }
    Component::EditLayerObjectControl& area() { return pane->layerObject; }
    TimelineTest::PointerDriver& input() { return *pointer; }
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }

    // Press at (frame, layer), move by the deltas, release; with Shift held
    // throughout when asked.
    void dragBy(std::int32_t frame, std::int32_t layer, std::int32_t frames, std::int32_t layers, bool shift = false)
    {
        if (shift)
            input().shift(true);
        input().move(atFrame(frame), atLayer(layer));
        input().press(atFrame(frame), atLayer(layer));
        input().move(atFrame(frame + frames), atLayer(layer + layers));
        input().release(atFrame(frame + frames), atLayer(layer + layers));
        if (shift)
            input().shift(false);
    }

    std::vector<ObjectPointer> objects;
};

TEST_F(ObjectDrag, DriverReachesAnActiveWindow)
{
    ASSERT_TRUE(input().active);
}

// Moves of a block with snapping off: the nearest free place on either side
// of an obstacle (the right one on a tie), frame 0 as the left limit, the
// layer limits, and a block that fits nowhere.
TEST_F(ObjectDrag, MovesLandOnTheNearestFreePlace)
{
    struct Case {
        const char* name;
        std::vector<Spec> layout;
        // Press on this object's middle, then move.
        std::size_t pressed;
        std::int32_t frames;
        std::int32_t layers;
        std::vector<Frames> expected;
    };
    const std::vector<Case> cases = {
        {"tie goes right", {{0, 100, 149}, {0, 0, 29, true}}, 1, 110, 0, {{0, 100, 149}, {0, 150, 179}}},
        {"nearer left", {{0, 100, 149}, {0, 0, 29, true}}, 1, 109, 0, {{0, 100, 149}, {0, 70, 99}}},
        // The free place starting at frame 0 is the nearest: the block stays.
        {"left base is a candidate", {{0, 30, 99}, {0, 0, 29, true}}, 1, 40, 0, {{0, 30, 99}, {0, 0, 29}}},
        {"free move", {{0, 300, 349}, {0, 0, 29, true}}, 1, 200, 0, {{0, 300, 349}, {0, 200, 229}}},
        {"stops at frame 0", {{0, 50, 79, true}, {1, 60, 89, true}}, 0, -100, 0, {{0, 0, 29}, {1, 10, 39}}},
        {"down one layer", {{0, 0, 29, true}, {1, 200, 299}}, 0, 40, 1, {{1, 40, 69}, {1, 200, 299}}},
        {"above layer 0", {{0, 100, 129, true}}, 0, 10, -2, {{0, 110, 139}}},
        // Layer 1 is full where the block goes: the block finds room there on
        // the nearest side.
        {"blocked layer", {{0, 100, 129, true}, {1, 0, 400}}, 0, 0, 1, {{1, 401, 430}, {1, 0, 400}}},
        {"three-object block",
         {{0, 0, 29, true}, {1, 10, 39, true}, {2, 0, 9, true}, {1, 100, 199}},
         0,
         80,
         0,
         {{0, 60, 89}, {1, 70, 99}, {2, 60, 69}, {1, 100, 199}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.layout);
        const Frames& p = framesOf(c.pressed);
        dragBy((p.start + p.end) / 2, p.layer, c.frames, c.layers);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(framesOf(i), c.expected[i]) << "object " << i;
        EXPECT_EQ(area().getDragState().mode, Mode::None);
    }
}

// Snapping: the end of the dragged object meets an unselected object's
// start within 8 pixels (8 frames at zoom 10000), not 9; the selected
// block never attracts.
TEST_F(ObjectDrag, MovesSnapWithinEightPixels)
{
    edit.getOptions().layerObjectMoveSnap = 1;
    struct Case {
        std::int32_t frames;
        std::int32_t start;
    };
    for (const Case c : {Case{62, 70}, Case{61, 61}, Case{78, 70}, Case{79, 79}}) {
        SCOPED_TRACE(c.frames);
        build({{1, 100, 149}, {0, 0, 29, true}, {0, 300, 310, true}});
        dragBy(15, 0, c.frames, 0);
        EXPECT_EQ(objects[1]->start, c.start);
    }
}

// Shift keeps the larger movement in pixels; the arrow keys nudge without
// snapping; a pointer right of the area scrolls the view first.
TEST_F(ObjectDrag, ShiftKeysAndScrolling)
{
    build({{0, 0, 29, true}});
    dragBy(15, 0, 30, 2, true);
    EXPECT_EQ(framesOf(0), (Frames{2, 0, 29}));

    build({{0, 0, 29, true}});
    dragBy(15, 0, 60, 1, true);
    EXPECT_EQ(framesOf(0), (Frames{0, 60, 89}));

    edit.getOptions().layerObjectMoveSnap = 1;
    build({{0, 0, 29, true}, {0, 33, 50}});
    input().move(atFrame(15), atLayer(0));
    input().press(atFrame(15), atLayer(0));
    input().key(39);
    input().key(39);
    EXPECT_EQ(framesOf(0), (Frames{0, 2, 31}));
    input().release(atFrame(15), atLayer(0));
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(ObjectDrag, APointerRightOfTheAreaScrollsFirst)
{
    build({{0, 0, 29, true}});
    const std::int32_t width = area().unclippedRect.width;
    input().move(atFrame(15), atLayer(0));
    input().press(atFrame(15), atLayer(0));
    input().move(atFrame(25), atLayer(0));
    EXPECT_EQ(objects[0]->start, 10);
    input().move(kAreaX + width + 9, atLayer(0));
    EXPECT_EQ(scene().displayFrame, 10);
    EXPECT_EQ(objects[0]->start, width + 9 - 15);
    input().release(kAreaX + width + 9, atLayer(0));
}

// Edge drags stop at the neighbours and keep a frame (two of the last
// section); a start drag keeps the section points where they were.
TEST_F(ObjectDrag, EdgesStopAtTheirLimits)
{
    struct Case {
        const char* name;
        std::vector<Spec> layout;
        // Press this far right of the pressed object's start (negative: left
        // of its end + 1).
        std::size_t pressed;
        bool atStart;
        std::int32_t frames;
        std::vector<Frames> expected;
        std::vector<std::int32_t> sections;
    };
    const std::vector<Case> cases = {
        {"end keeps the last section two frames", {{0, 0, 99, false, {40}}}, 0, false, -100, {{0, 0, 41}}, {40}},
        {"start keeps the first section a frame", {{0, 0, 99, false, {40}}}, 0, true, 100, {{0, 39, 99}}, {1}},
        {"start stops at the previous object",
         {{0, 0, 49}, {0, 60, 150}},
         1,
         true,
         -20,
         {{0, 0, 49}, {0, 50, 150}},
         {}},
        {"start stops at frame 0", {{0, 30, 150}}, 0, true, -50, {{0, 0, 150}}, {}},
        {"touching end stays", {{0, 0, 49}, {0, 50, 99}}, 0, false, 20, {{0, 0, 49}, {0, 50, 99}}, {}},
        {"end without sections keeps a frame", {{0, 100, 199}}, 0, false, -300, {{0, 100, 100}}, {}},
        {"each as far as its neighbours allow",
         {{1, 0, 99, true}, {0, 0, 99, true}, {1, 150, 200}, {0, 110, 200}},
         0,
         false,
         30,
         {{1, 0, 129}, {0, 0, 109}, {1, 150, 200}, {0, 110, 200}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.layout);
        const Frames p = framesOf(c.pressed);
        const std::int32_t frame = c.atStart ? p.start + 1 : p.end - 1;
        input().move(atFrame(frame), atLayer(p.layer));
        input().press(atFrame(frame), atLayer(p.layer));
        ASSERT_EQ(area().getDragState().mode, c.atStart ? Mode::ResizeStart : Mode::ResizeEnd);
        input().move(atFrame(frame + c.frames), atLayer(p.layer));
        input().release(atFrame(frame + c.frames), atLayer(p.layer));
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(framesOf(i), c.expected[i]) << "object " << i;
        EXPECT_EQ(objects[c.pressed]->sectionOffsets, c.sections);
    }
}

// Section points: limits by the sections beside them; with Shift the part
// on the pointer's side slides, bounded by the neighbours.
TEST_F(ObjectDrag, SectionPointsStopAtTheirLimits)
{
    struct Case {
        const char* name;
        Spec object;
        std::int32_t pressFrame;
        bool shift;
        std::int32_t frames;
        Frames expected;
        std::vector<std::int32_t> sections;
    };
    const std::vector<Case> cases = {
        {"point 1 left", {0, 0, 99, false, {30, 60}}, 30, false, -40, {0, 0, 99}, {1, 60}},
        {"point 2 right", {0, 0, 99, false, {30, 60}}, 60, false, 50, {0, 0, 99}, {30, 98}},
        {"shift right of point 2", {0, 0, 99, false, {30, 60}}, 62, true, 50, {0, 0, 149}, {30, 110}},
        {"shift left of point 1", {0, 50, 149, false, {30, 60}}, 78, true, -100, {0, 0, 149}, {30, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build({c.object});
        if (c.shift)
            input().shift(true);
        input().move(atFrame(c.pressFrame), atLayer(0));
        input().press(atFrame(c.pressFrame), atLayer(0));
        ASSERT_EQ(area().getDragState().mode, Mode::Section);
        input().move(atFrame(c.pressFrame + c.frames), atLayer(0));
        input().release(atFrame(c.pressFrame + c.frames), atLayer(0));
        if (c.shift)
            input().shift(false);
        EXPECT_EQ(framesOf(0), c.expected);
        EXPECT_EQ(objects[0]->sectionOffsets, c.sections);
        EXPECT_EQ(undoSteps(), 1u);
    }
}

// A whole drag is one undo step; a drag that changed nothing leaves none.
TEST_F(ObjectDrag, OneUndoStepPerDrag)
{
    build({{0, 0, 29, true}, {1, 10, 39, true}, {2, 0, 9, true}});
    input().move(atFrame(15), atLayer(0));
    input().press(atFrame(15), atLayer(0));
    for (std::int32_t x = 25; x <= 115; x += 10)
        input().move(atFrame(x), atLayer(0));
    input().release(atFrame(115), atLayer(0));
    EXPECT_EQ(framesOf(1), (Frames{1, 110, 139}));
    ASSERT_EQ(undoSteps(), 1u);
    undo.undo();
    EXPECT_EQ(framesOf(0), (Frames{0, 0, 29}));
    EXPECT_EQ(framesOf(1), (Frames{1, 10, 39}));
    EXPECT_EQ(framesOf(2), (Frames{2, 0, 9}));

    build({{0, 0, 29, true}});
    input().click(atFrame(15), atLayer(0));
    dragBy(15, 0, 0, 1, true); // Shift: the layer move wins, then back
    input().move(atFrame(15), atLayer(0));
    input().press(atFrame(15), atLayer(0));
    input().move(atFrame(40), atLayer(0));
    input().move(atFrame(15), atLayer(0));
    input().release(atFrame(15), atLayer(0));
    EXPECT_EQ(framesOf(0), (Frames{1, 0, 29}));
    EXPECT_EQ(undoSteps(), 1u);
}

// The inputs hear of trimmed edges once, at the drag's end, with the edge
// as it was before the drag.
TEST_F(ObjectDrag, TrimmedInputsHearOfTheOldEdge)
{
    using Events = std::vector<std::pair<std::int32_t, std::intptr_t>>;
    build({{0, 100, 199}}, ModelTest::kMovieInput);
    dragBy(101, 0, 30, 0);
    EXPECT_EQ(objects[0]->start, 130);
    EXPECT_EQ(ModelTest::MovieEvents::received, (Events{{4, 100}}));

    ModelTest::MovieEvents::reset();
    build({{0, 100, 199}}, ModelTest::kMovieInput);
    dragBy(198, 0, -50, 0);
    EXPECT_EQ(objects[0]->end, 149);
    EXPECT_EQ(ModelTest::MovieEvents::received, (Events{{5, 199}}));

    // A move is no trim.
    ModelTest::MovieEvents::reset();
    build({{0, 100, 199}}, ModelTest::kMovieInput);
    dragBy(150, 0, 30, 0);
    EXPECT_TRUE(ModelTest::MovieEvents::received.empty());
}

// A real movie object: dragging its start moves its play range the way its
// own answer to a trim does, and one undo takes both back.
TEST_F(ObjectDrag, AMovieObjectsStartDragMovesItsPlayRange)
{
    TestSupport::TempFolder folder;
    Plugin::InputService input;
    Cache::CacheService caches;
    const std::string avi = (folder.path() / "clip.avi").string();
    ASSERT_EQ(std::system(("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30:duration=10 -c:v rawvideo "
                           "-pix_fmt bgr24 '" +
                           avi + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::wstring path(avi.begin(), avi.end());
    build({{0, 0, 299}, {1, 0, 299}}, Effect::MovieLoad::kName);
    // Both objects play the file from its second 0 to 10.
    for (const ObjectPointer& object : objects) {
        auto& file = *static_cast<Effect::EffectItemFile*>(object->effects.front()->findItem(L"ファイル"));
        file.path = path;
        Edit::UpdateSection scope(edit);
        Effect::ItemEvent event;
        event.type = 1;
        event.scope = &scope;
        event.object = object.get();
        event.effect = object->effects.front();
        event.value = reinterpret_cast<std::intptr_t>(&file);
        event.effect->itemEvent(event);
    }
    const auto position = [](const ObjectPointer& object) {
        auto& item = *static_cast<Effect::EffectItemNumber*>(object->effects.front()->findItem(L"再生位置"));
        return std::pair{item.getValueOf(0), item.getValueOf(1)};
    };
    ASSERT_EQ(framesOf(0), (Frames{0, 0, 299}));
    const auto before = position(objects[0]);
    // The same trim by hand on the other object.
    {
        Edit::UpdateSection scope(edit);
        objects[1]->start = 30;
        scope.updateLayer = true;
        Effect::ItemEvent event;
        event.type = 4;
        event.scope = &scope;
        event.object = objects[1].get();
        event.effect = objects[1]->effects.front();
        event.value = 0;
        event.effect->itemEvent(event);
    }
    scene().undoHistory.groups.clear();
    scene().undoHistory.position = 0;

    dragBy(1, 0, 30, 0);
    EXPECT_EQ(objects[0]->start, 30);
    ASSERT_EQ(undoSteps(), 1u);

    EXPECT_NE(position(objects[0]), before);
    EXPECT_EQ(position(objects[0]), position(objects[1]));
    EXPECT_EQ(framesOf(0).end, framesOf(1).end);

    undo.undo();
    EXPECT_EQ(framesOf(0), (Frames{0, 0, 299}));
    EXPECT_EQ(position(objects[0]), before);
}

// The time tip under the row while an edge moves, gone at the release.
TEST_F(ObjectDrag, EdgeDragsShowTheTime)
{
    build({{0, 0, 59}});
    input().move(atFrame(58), atLayer(0));
    input().press(atFrame(58), atLayer(0));
    ASSERT_EQ(area().getDragState().mode, Mode::ResizeEnd);
    const Window::ToolTips::Tip& tip = Window::ToolTips::current();
    EXPECT_TRUE(tip.visible);
    EXPECT_EQ(tip.text, L"00:00:02.00 ( 00:02.00 )");
    EXPECT_EQ(tip.x, kAreaX + 60);
    EXPECT_EQ(tip.y, kAreaY + 3 + 26);
    input().move(atFrame(88), atLayer(0));
    EXPECT_EQ(tip.text, L"00:00:03.00 ( 00:03.00 )");
    EXPECT_EQ(tip.x, kAreaX + 90);
    input().release(atFrame(88), atLayer(0));
    EXPECT_FALSE(tip.visible);

    pane->getOptions().showMoveObjectTime = 0;
    build({{0, 0, 59}});
    dragBy(58, 0, 30, 0);
    EXPECT_FALSE(Window::ToolTips::current().visible);
}

// ---- the searches on their own ----

TEST_F(ObjectDrag, TempoGridFrames)
{
    build({});
    scene().tempoBeatPerMinute = 120.0f;
    scene().tempoOffsetTime = 0.0f;
    struct Case {
        std::int32_t zoom;
        std::int32_t beatsPerBar;
        std::int32_t frame;
        std::int32_t expected;
    };
    for (const Case c : {Case{10000, 4, 22, 15}, Case{10000, 4, 23, 30}, Case{10000, 4, -8, -15},
                         Case{3000, 4, 100, 120}, Case{3000, 1, 100, -1}}) {
        SCOPED_TRACE(::testing::Message() << c.zoom << " " << c.beatsPerBar << " " << c.frame);
        scene().tempoBeatTime = c.beatsPerBar;
        Component::TimelineAxis axis;
        axis.zoom = c.zoom;
        EXPECT_EQ(Component::findTempoGridFrame(scene(), axis, c.frame), c.expected);
    }
}

TEST_F(ObjectDrag, SnapTargetsAndTheirOrder)
{
    // Layer 0 boundaries 100, 110 (a section point), 150; layer 1 at 200
    // and 216; layer 2 at 210; the selected object on layer 3 at 300.
    build({{0, 100, 149, false, {10}}, {1, 200, 215}, {2, 210, 260}, {3, 300, 330, true}});
    objects[3]->selected = 1;
    scene().cursorFrame = 400;
    scene().tempoBeatPerMinute = 120.0f; // beats every 15 frames at 30/1
    scene().tempoBeatTime = 4;
    struct Case {
        const char* name;
        std::int32_t zoom;
        bool grid;
        std::int32_t frame;
        std::int32_t best;
    };
    const std::vector<Case> cases = {
        {"8 frames snaps", 10000, false, 92, 8},
        {"9 frames does not", 10000, false, 91, 9},
        {"section point", 10000, false, 113, -3},
        {"end + 1", 10000, false, 155, -5},
        {"lower layer wins a tie", 10000, false, 205, -5},
        {"selected never attract", 10000, false, 302, 9},
        {"cursor", 10000, false, 396, 4},
        {"zoom 100000 snaps nothing", 100000, false, 101, 1},
        {"zoom 100000 exact", 100000, false, 100, 0},
        {"object over grid", 10000, true, 95, 5},
        {"grid", 10000, true, 62, -2},
        {"grid over cursor", 10000, true, 397, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Component::TimelineAxis axis;
        axis.zoom = c.zoom;
        std::int32_t best = 80000 / c.zoom + 1;
        Component::findSnapFrame(scene(), axis, c.grid, c.frame, best);
        EXPECT_EQ(best, c.best);
    }
}

TEST_F(ObjectDrag, FreeOffsetSearchesEachSide)
{
    build({{0, 100, 149}, {0, 0, 29, true}, {0, 30, 99}});
    objects[1]->selected = 1;
    const std::vector<ObjectPointer> block = {objects[1]};
    const Edit::ObjectListRange range = Edit::getObjectListRange(block);
    Component::FreeOffsetQuery query;
    query.scene = &scene();
    query.range = &range;
    query.visibleFrames = 1000;
    // Between the two obstacles there is no room: left of them frame 0,
    // right of them 150.
    EXPECT_EQ(Component::findFreeOffsetLeft(query, 40), std::optional<std::int64_t>{0});
    EXPECT_EQ(Component::findFreeOffsetRight(query, 40), std::optional<std::int64_t>{150});
    EXPECT_EQ(Component::findFreeOffset(query, 40), std::optional<std::int64_t>{0});
    EXPECT_EQ(Component::findFreeOffset(query, 200), std::optional<std::int64_t>{200});
    // Past the view's right edge the right search gives up.
    EXPECT_EQ(Component::findFreeOffsetRight(query, 1200), std::nullopt);
    // Scrolled to 500: the left search goes no further left than the block's
    // end at the scroll frame.
    query.scrollFrame = 500;
    EXPECT_EQ(Component::findFreeOffsetLeft(query, 600), std::optional<std::int64_t>{600});
    query.layerDelta = 1;
    EXPECT_EQ(Component::findFreeOffset(query, 40), std::optional<std::int64_t>{40});
}

} // namespace
} // namespace ObjectDragTest
