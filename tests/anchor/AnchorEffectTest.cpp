// What the anchor effects add to a preview frame: when they add nothing, the
// current and section anchors, the centre marks and the movement path of
// the point and move variants, the controls' point anchors, axis handles,
// the clipping button, corner handles and the resize and snap arithmetic;
// and what one paint of the anchor control draws of many section anchors.
#include "anchor/AnchorControl.h"
#include "anchor/AnchorEffectSupport.h"
#include "anchor/AnchorEvent.h"
#include "anchor/AnchorTestSupport.h"
#include "effect/object/CameraControl.h"
#include "effect/object/GroupControl.h"
#include "media/Direct2DService.h"
#include "resource/DrawingResource.h"
#include "setting/SettingService.h"

#include "media/RecordingDrawTarget.h"
#include "setting/SettingTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <shared_mutex>
#include <thread>

namespace {

using namespace AnchorEffectTest;
using namespace Anchor::AnchorType;
namespace Flag = Anchor::AnchorFlag;
using Anchor::AnchorId::WholeObject;

class AnchorEffectTest : public SceneFixture {
protected:
    std::shared_ptr<TestInput> input = std::make_shared<TestInput>();
    std::shared_ptr<TestOutput> output = std::make_shared<TestOutput>();
    std::shared_ptr<TestPoint> filter = std::make_shared<TestPoint>();
};

// ---------------------------------------------------------------- when nothing is added

TEST_F(AnchorEffectTest, LockedEffectLockedLayerAndUnfocusedFilterAddNothing)
{
    auto object = place(0, {input, output, filter});
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Effect::EffectBase* effect;
    };
    const std::vector<Case> cases{
        {"locked effect", [&] { output->lock = true; }, output.get()},
        {"locked layer", [&] { scene().getLayerSlot(0).layer->lock = 1; }, output.get()},
        {"unfocused filter", [&] { scene().setFocusObject(nullptr); }, filter.get()},
        {"effect not in the chain", [&] { object->effects.pop_back(); }, filter.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        output->lock = false;
        scene().getLayerSlot(0).layer->lock = 0;
        object->effects = {input, output, filter};
        scene().setFocusObject(object);
        c.arrange();
        list.clear();
        Render::RenderObject context = contextFor(object, 10);
        c.effect->updateAnchor(context, 100, 50);
        EXPECT_TRUE(list.empty());
    }
    // The same filter on the focused object does add.
    object->effects = {input, output, filter};
    scene().setFocusObject(object);
    Render::RenderObject context = contextFor(object, 10);
    filter->updateAnchor(context, 100, 50);
    EXPECT_FALSE(list.empty());
}

TEST_F(AnchorEffectTest, UpdateLeavesTimeSectionAndBasePositionAsFound)
{
    auto object = place(0, {input, output, filter}, {30, 60});
    setLinear(filter->x, {0, 100, -50, 20});
    scene().setFocusObject(object);
    Render::RenderObject context = contextFor(object, 45);
    context.positionX = 12.5f;
    context.positionY = -3.0f;
    context.positionZ = 7.0f;
    const Effect::SectionPosition before = context.sectionPosition;
    filter->updateAnchor(context, 100, 50);
    ASSERT_GT(countType(list, Polyline), 0u); // the path moved the time
    EXPECT_EQ(context.frame, 45);
    EXPECT_EQ(context.time, 45.0);
    EXPECT_EQ(context.sectionPosition.sectionIndex, before.sectionIndex);
    EXPECT_EQ(context.sectionPosition.offset, before.offset);
    EXPECT_EQ(context.positionX, 12.5f);
    EXPECT_EQ(context.positionY, -3.0f);
    EXPECT_EQ(context.positionZ, 7.0f);
}

// ---------------------------------------------------------------- the point variant

TEST_F(AnchorEffectTest, FocusedMovingPointGetsSectionAnchorsMarkAndPath)
{
    for (std::int32_t n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        list.clear();
        std::vector<std::int32_t> offsets;
        std::vector<double> xs{0};
        for (std::int32_t k = 1; k <= n; ++k) {
            offsets.push_back(k * 20);
            xs.push_back(k * 10.0);
        }
        xs.push_back(-40);
        // Not a filter: its current anchor also carries ObjectAnchor.
        auto point = std::make_shared<TestPoint>(Effect::EffectType::Output);
        setLinear(point->x, xs);
        auto object = place(n, {input, point}, offsets);
        scene().setFocusObject(object);
        Render::RenderObject context = contextFor(object, 5);
        point->updateAnchor(context, 0, 0);

        const auto current = std::find_if(list.items.begin(), list.items.end(),
                                          [](const Anchor::AnchorItem& item) { return item.id == WholeObject; });
        ASSERT_NE(current, list.items.end());
        EXPECT_EQ(current->flags & (Flag::HoverOnly | Flag::ObjectAnchor), Flag::HoverOnly | Flag::ObjectAnchor);
        EXPECT_EQ(countType(list, Cross), 1u);
        const auto points = ofType(list, Point);
        ASSERT_EQ(points.size(), static_cast<std::size_t>(n + 3)); // current + n + 2 section anchors
        std::int32_t sections = 0;
        for (const Anchor::AnchorItem* item : points)
            if (item->id != WholeObject) {
                EXPECT_EQ(item->flags & Flag::SectionJump, Flag::SectionJump);
                ++sections;
            }
        EXPECT_EQ(sections, n + 2);
        const auto paths = ofType(list, Polyline);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0]->points.size(), static_cast<std::size_t>(32 * (n + 1) + 1 + n));
        EXPECT_EQ(countType(list, PathPoint), static_cast<std::size_t>(32 * (n + 1) / 4 + 1));
    }
}

// A click on the timeline sets the focus object on the main thread while a
// render worker, holding the edit lock shared, asks whether the object it
// draws anchors for is the focused one. The worker reads until the clicks
// have run beside at least a few hundred of its reads; it always sees one of
// the two objects, and the last click is what it sees afterwards.
TEST_F(AnchorEffectTest, FocusSetByAClickWhileAFrameDrawsItsAnchors)
{
    const auto first = place(0, {input, filter});
    const auto second = place(1, {input, filter});
    const Render::RenderObject context = contextFor(first, 5);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> focusedReads{0};
    std::thread worker([&] {
        while (!done.load()) {
            std::shared_lock lock(edit.getEditLock());
            if (Effect::AnchorEffectBase::isFocused(context))
                ++focusedReads;
            ++reads;
        }
    });
    const int readsBefore = reads.load();
    for (int click = 0; reads.load() < readsBefore + 300 || click < 300; ++click)
        edit.setFocusObject(click % 2 == 0 ? first : second);
    edit.setFocusObject(first);
    done = true;
    worker.join();
    EXPECT_GT(reads.load(), 300);
    EXPECT_TRUE(Effect::AnchorEffectBase::isFocused(context));
    edit.setFocusObject(second);
    EXPECT_FALSE(Effect::AnchorEffectBase::isFocused(context));
}

TEST_F(AnchorEffectTest, PathVariants)
{
    auto object = place(0, {input, output, filter}, {20, 40, 60});
    scene().setFocusObject(object);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::size_t sectionAnchors;
        std::size_t pathPoints; // -1: no path
        std::size_t marks;
    };
    const std::vector<Case> cases{
        {"two-point items: 65 samples and the boundaries, anchors at both ends",
         [&] {
             for (Effect::EffectItemNumber* item : {&filter->x, &filter->y}) {
                 setLinear(*item, {0, 30});
                 item->flags |= Effect::EffectItemNumber::twoPoint;
             }
         },
         2, 65 + 3, 17},
        {"random movement: section anchors, no path",
         [&] {
             setLinear(filter->x, {0, 1, 2, 3, 4});
             filter->x.setMovement(Effect::findMovement(L"ランダム移動"));
             filter->x.values = {0, 10, 20, 30, 40};
         },
         5, static_cast<std::size_t>(-1), 0},
        {"no path points while DisplayObjectMovePoint is 0",
         [&] {
             setLinear(filter->x, {0, 1, 2, 3, 4});
             edit.getOptions().displayObjectMovePoint = 0;
         },
         5, 32 * 4 + 1 + 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.clear();
        for (Effect::EffectItemNumber* item : {&filter->x, &filter->y}) {
            item->setMovement(Effect::findMovement(L"移動無し"));
            item->values = {0};
            item->flags = 0;
        }
        edit.getOptions().displayObjectMovePoint = 1;
        c.arrange();
        Render::RenderObject context = contextFor(object, 10);
        filter->updateAnchor(context, 0, 0);
        std::size_t sections = 0;
        for (const Anchor::AnchorItem* item : ofType(list, MediumPoint))
            sections += item->id != WholeObject ? 1 : 0;
        EXPECT_EQ(sections, c.sectionAnchors);
        const auto paths = ofType(list, Polyline);
        if (c.pathPoints == static_cast<std::size_t>(-1)) {
            EXPECT_TRUE(paths.empty());
        } else {
            ASSERT_EQ(paths.size(), 1u);
            EXPECT_EQ(paths[0]->points.size(), c.pathPoints);
        }
        EXPECT_EQ(countType(list, PathPoint), c.marks);
    }
}

TEST_F(AnchorEffectTest, StillUnfocusedPointIsOnlyAHoverAnchor)
{
    auto point = std::make_shared<TestPoint>(Effect::EffectType::Output);
    point->x.values = {1234}; // 123.4
    auto object = place(0, {input, point});
    Render::RenderObject context = contextFor(object, 10);
    point->updateAnchor(context, 0, 0);
    ASSERT_EQ(list.size(), 1u);
    const Anchor::AnchorItem& item = list.items[0];
    EXPECT_EQ(item.flags & Flag::HoverOnly, Flag::HoverOnly);
    EXPECT_FLOAT_EQ(item.startPoint[0], 123.4f);
    // 1:1 onto the 1920 × 1080 frame: 123.4 px right of the centre.
    EXPECT_NEAR(item.points[0][0], 123.4f / 960.0f, 1e-6f);
}

TEST_F(AnchorEffectTest, MissingStyleColourFallsBackWithOneWarning)
{
    // No style settings here: the filter's centre mark still comes, in the
    // built-in colour, frame after frame.
    auto object = place(0, {input, output, filter});
    setLinear(filter->x, {0, 100});
    scene().setFocusObject(object);
    for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
        Render::RenderObject context = contextFor(object, 10);
        EXPECT_NO_THROW(filter->updateAnchor(context, 0, 0));
    }
    const auto rings = ofType(list, ColorRing);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_EQ(rings[0]->colour, (Anchor::Float4{1.0f, 1.0f, 1.0f, 1.0f}));

    warnings.clear();
    const Anchor::Float4 fallback{0.25f, 0.5f, 0.75f, 1.0f};
    EXPECT_EQ(Effect::AnchorEffectBase::getStyleColor("CenterGroupTestKey", fallback), fallback);
    EXPECT_EQ(Effect::AnchorEffectBase::getStyleColor("CenterGroupTestKey", fallback), fallback);
    EXPECT_EQ(warnings.size(), 1u);
}

// ---------------------------------------------------------------- events

TEST_F(AnchorEffectTest, ClickOnASectionAnchorShowsItsPointAndTellsTheListenersOnce)
{
    auto object = place(0, {input, output, filter}, {30, 60});
    std::vector<std::int32_t> told;
    hub.add<Event::EventService::SelectSection>([&](std::int32_t point) { told.push_back(point); });
    scene().cursorFrame = 17;
    Anchor::AnchorEvent event;
    event.object = object;
    event.effect = filter;
    event.type = Anchor::AnchorEvent::Click;
    event.flags = Flag::SectionJump;

    event.id = 3; // the end point, while the window shows no object
    EXPECT_TRUE(filter->anchorEvent(event));
    EXPECT_EQ(setting.shownPoint, -1);

    setting.shownObject = object;
    setting.shownPoint = 0;
    for (std::int32_t id : {3, 3, WholeObject, 1}) {
        event.id = id;
        EXPECT_TRUE(filter->anchorEvent(event));
    }
    EXPECT_EQ(setting.shownPoint, 1);
    // The end point lies in the second half of the last section: in the
    // default mode 2 the window shows that section's start.
    EXPECT_EQ(told, (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(setting.header.gauge.frame, 17);
}

TEST_F(AnchorEffectTest, DoubleClickOnASectionAnchorMovesTheCursorToItsPoint)
{
    auto object = place(0, {input, output, filter}, {30, 60});
    object->start = 10;
    object->end = 100;
    scene().rebuildLayers();
    Anchor::AnchorEvent event;
    event.object = object;
    event.effect = filter;
    event.type = Anchor::AnchorEvent::DoubleClick;
    struct Case {
        std::int32_t id;
        std::uint32_t flags;
        std::int32_t cursor;
    };
    for (const Case& c : {Case{2, Flag::SectionJump, 70}, Case{WholeObject, Flag::SectionJump, 70}, Case{1, 0, 70},
                          Case{1, Flag::SectionJump, 40}, Case{3, Flag::SectionJump, 100}}) {
        event.id = c.id;
        event.flags = c.flags;
        EXPECT_TRUE(filter->anchorEvent(event));
        EXPECT_EQ(scene().cursorFrame, c.cursor);
    }
    event.type = 5;
    EXPECT_FALSE(filter->anchorEvent(event));
}

// ---------------------------------------------------------------- the move variant

class MoveEffectTest : public AnchorEffectTest {
protected:
    // A focused object the setting window shows at point 0.
    std::shared_ptr<Edit::Object> focusedObject(std::vector<std::shared_ptr<Effect::EffectBase>> chain,
                                                std::vector<std::int32_t> offsets = {})
    {
        auto object = place(1, std::move(chain), std::move(offsets));
        scene().setFocusObject(object);
        setting.shownObject = object;
        setting.shownPoint = 0;
        return object;
    }
};

// The anchors of a focused, moving object drawn by the preview's anchor
// control on a 1920 × 1080 preview: per section point an area anchor, eight
// path points per section and a movement path of 33 points per section.
// The shapes one paint draws are counted, not kept.
class ManySectionsTest : public MoveEffectTest {
protected:
    class CountingTarget : public TestSupport::RecordingDrawTarget {
    public:
        void drawLine(Platform::PointF, Platform::PointF, const Platform::Brush&, float,
                      const Platform::StrokeStyle*) override
        {
            ++lines;
        }
        void fillGeometry(const Platform::PathGeometry&, const Platform::Brush&) override { ++fills; }
        void drawGeometry(const Platform::PathGeometry&, const Platform::Brush&, float,
                          const Platform::StrokeStyle*) override
        {
            ++outlines;
        }
        std::size_t lines = 0;
        std::size_t fills = 0;
        std::size_t outlines = 0;
    };

    ManySectionsTest()
    {
        environment.writeUser("style.conf",
                              "[Color]\nAnchor=ff0000\nAnchorIn=00ff00\nAnchorOut=0000ff\n"
                              "AnchorSelect=ffff00\nAnchorHover=00ffff\nAnchorEdge=000000\n"
                              "AnchorLine=808080\n");
        settings = std::make_unique<Setting::SettingService>(metrics);
        control.strokeStyleList = &strokes;
        control.target = &counted;
        control.videoRect = {0.0f, 0.0f, 1920.0f, 1080.0f};
    }

    // An object of n section points whose X runs from side to side across
    // the frame and ever wider, shifted by offset pixels; its anchors
    // handed to the control.
    void placeSections(std::int32_t n, double offset = 0.0)
    {
        std::vector<std::int32_t> offsets;
        std::vector<double> xs;
        for (std::int32_t k = 0; k <= n + 1; ++k)
            xs.push_back(offset + (k % 2 != 0 ? -800.0 : 800.0) * k / (n + 1));
        for (std::int32_t k = 1; k <= n; ++k)
            offsets.push_back(k);
        setLinear(output->x, xs);
        auto object = scene().createObject(1, 0, n + 1);
        object->effects = {input, output};
        object->sectionOffsets = offsets;
        scene().setFocusObject(object);
        setting.shownObject = object;
        setting.shownPoint = 0;
        list.clear();
        Render::RenderObject context = contextFor(object, 0);
        output->updateAnchor(context, 100, 50);
        pathPoints = countType(list, PathPoint);
        areas = countType(list, Area);
        rings = countType(list, Cross) + countType(list, ColorRing);
        const auto paths = ofType(list, Polyline);
        pathSegments = paths.empty() ? 0 : paths[0]->points.size() - 1;
        control.anchors.items = std::move(list.items);
        control.updateAnchorList();
    }

    CountingTarget paint()
    {
        counted = CountingTarget{};
        control.drawAnchorList();
        return counted;
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    Media::Direct2DService direct2D;
    Resource::StrokeStyleList strokes;
    CountingTarget counted;
    AnchorTest::TestAnchorControl control{&setting, 1920, 1080};
    std::size_t pathPoints = 0;
    std::size_t pathSegments = 0;
    std::size_t areas = 0; // the section areas and the object's own, shown only when hovered
    std::size_t rings = 0; // the centre marks' circles
};

// A few sections: every path point (two discs each), every segment of the
// path (its edge and its line), every section area (its edge and its dashed
// outline) and the centre marks are drawn, as ever.
TEST_F(ManySectionsTest, EverySectionAnchorOfAFewIsDrawn)
{
    placeSections(20);
    ASSERT_EQ(pathPoints, 32u * 21u / 4u + 1u);
    const CountingTarget drawn = paint();
    ASSERT_EQ(areas, 22u + 1u);
    EXPECT_EQ(drawn.fills, 2 * pathPoints);
    // The centre mark's two lines besides.
    EXPECT_EQ(drawn.lines, 2 * pathSegments + 4);
    EXPECT_EQ(drawn.outlines, 2 * (areas - 1) + 2 * rings);
}

// Twenty thousand section points crowd the preview with 160 000 path
// points, 20 000 section areas and a path of 660 000 segments: a paint draws
// at most 512 marks of one kind and 8192 segments of the path, the rest
// overlapping those on the same pixels or near them; a second paint draws
// the same. The object moved beyond the preview's right edge draws nothing
// of them.
TEST_F(ManySectionsTest, APaintOfManySectionPointsDrawsWhatThePreviewCanShow)
{
    placeSections(20000);
    ASSERT_EQ(pathPoints, 32u * 20001u / 4u + 1u);
    const CountingTarget first = paint();
    ASSERT_LE(first.fills, 2u * 512u);
    EXPECT_GT(first.fills, 2u * 100u) << "path points along the whole path";
    EXPECT_LE(first.lines, 2u * 8192u + 4u);
    EXPECT_GT(first.lines, 2u * 1000u);
    EXPECT_LE(first.outlines, 2u * 512u + 2 * rings);
    const CountingTarget second = paint();
    EXPECT_EQ(second.fills, first.fills);
    EXPECT_EQ(second.lines, first.lines);
    EXPECT_EQ(second.outlines, first.outlines);

    placeSections(20000, 3000.0);
    const CountingTarget beyond = paint();
    EXPECT_EQ(beyond.fills, 0u);
    EXPECT_LE(beyond.lines, 4u) << "the centre mark at most";
}

TEST_F(MoveEffectTest, ControlObjectGetsPointAnchorsAndNoCorners)
{
    auto group = std::make_shared<Effect::GroupControl>(L"グループ制御", Effect::EffectType::Control,
                                                        Effect::EffectMedia::Video);
    setLinear(group->x, {0, 50, 100});
    auto object = focusedObject({group}, {40});
    Render::RenderObject context = contextFor(object, 0);
    context.fixedSizeFocus = 1;
    group->updateAnchor(context, 0, 0);
    EXPECT_EQ(countType(list, Area), 0u);
    EXPECT_EQ(countType(list, CornerHandle), 0u);
    const auto points = ofType(list, Point);
    ASSERT_EQ(points.size(), 4u); // current + 3 section points
    EXPECT_EQ(points[0]->id, WholeObject);
    // The control's output view: the base view moved by X, Y and Z.
    context.positionX = 5.0f;
    context.frame = 40;
    context.setTime(40);
    context.setCurrentObject(object.get());
    EXPECT_FLOAT_EQ(group->getOutputView(context).positionX, 55.0f);
}

TEST_F(MoveEffectTest, FlatSceneFlagsAndCameraAxisHandles)
{
    setLinear(output->x, {0, 100});
    auto object = focusedObject({input, output});
    {
        Render::RenderObject context = contextFor(object, 0);
        output->updateAnchor(context, 200, 100);
        const auto areas = ofType(list, Area);
        ASSERT_EQ(areas.size(), 3u);
        EXPECT_EQ(areas[0]->id, WholeObject);
        EXPECT_EQ(areas[0]->flags & 0x6010000u, 0x6010000u);
        for (std::size_t k = 1; k < areas.size(); ++k)
            EXPECT_EQ(areas[k]->flags & 0x2090000u, 0x2080000u);
        EXPECT_EQ(countType(list, AxisHandle), 0u);
    }
    list.clear();
    auto camera = std::make_shared<Effect::CameraControl>(L"カメラ制御", Effect::EffectType::Control,
                                                          Effect::EffectMedia::Camera);
    auto cameraObject = place(0, {camera});
    // Turned a little, so that depth shows on screen too.
    camera->viewProjectionMatrix = Media::Matrix4::rotationX(20.0f) * Media::Matrix4::rotationY(20.0f) *
                                   Render::RenderObject::getScreenMatrix(Effect::OutputView{}, 1920, 1080);
    Render::RenderObject context = contextFor(object, 0);
    context.cameraObject = cameraObject;
    output->x.values = {300, 1000};
    output->updateAnchor(context, 200, 100);
    const auto axes = ofType(list, AxisHandle);
    ASSERT_EQ(axes.size(), 3u);
    EXPECT_EQ(axes[0]->flags & 0x10001Cu, 0x100004u);
    EXPECT_EQ(axes[1]->flags & 0x10001Cu, 0x100008u);
    EXPECT_EQ(axes[2]->flags & 0x10001Cu, 0x100010u);
    for (const Anchor::AnchorItem& item : list.items)
        EXPECT_EQ(item.flags & (Flag::Snap | Flag::SnapTarget), 0u);
    // The focus point: the object's position in world space.
    EXPECT_FLOAT_EQ(camera->focusPoint[0], 30.0f);
    EXPECT_FLOAT_EQ(camera->focusPoint[3], 1.0f);
}

TEST_F(MoveEffectTest, OnlyTheFirstClippingObjectGetsTheButton)
{
    auto first = place(0, {input, output});
    auto second = place(1, {std::make_shared<TestInput>(), std::make_shared<TestOutput>()});
    first->clipping = second->clipping = 1;
    Render::RenderObject context = contextFor(first, 0);
    context.clippingButton = 1;
    output->updateAnchor(context, 10, 10);
    context.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{second});
    context.setCurrentObject(second.get());
    second->effects[1]->updateAnchor(context, 10, 10);
    const auto buttons = ofType(list, Button);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->id, Anchor::AnchorId::ClippingButton);
    EXPECT_EQ(buttons[0]->object, first);
    // While "VisibleClippingObject" is 0: the white clipping picture.
    EXPECT_EQ(buttons[0]->styleBitmap, 10);
}

TEST_F(MoveEffectTest, CornerHandlesChangeTheInputSizeWhileItDoesNotMove)
{
    auto text = std::make_shared<TestTextInput>();
    auto object = focusedObject({text, output});
    Render::RenderObject context = contextFor(object, 0);
    output->updateAnchor(context, 200, 100);
    auto corners = ofType(list, CornerHandle);
    ASSERT_EQ(corners.size(), 4u);
    for (const Anchor::AnchorItem* corner : corners)
        EXPECT_EQ(corner->flags & Flag::ResizeSize, Flag::ResizeSize);
    EXPECT_EQ(output->getSizeItem(*object), &text->size);

    setLinear(text->size, {40, 80});
    list.clear();
    Render::RenderObject again = contextFor(object, 0);
    output->updateAnchor(again, 200, 100);
    corners = ofType(list, CornerHandle);
    ASSERT_EQ(corners.size(), 4u);
    for (const Anchor::AnchorItem* corner : corners)
        EXPECT_EQ(corner->flags & Flag::ResizeSize, 0u);
    EXPECT_EQ(output->getSizeItem(*object), &output->zoom);
}

TEST_F(MoveEffectTest, ResizeRatioFollowsTheCornerAndBottomsOutPastTheOppositeCorner)
{
    auto object = focusedObject({input, output});
    output->zoom.values = {20000}; // 200 %
    Render::RenderObject context = contextFor(object, 0);
    output->updateAnchor(context, 200, 100);
    const auto corners = ofType(list, CornerHandle);
    ASSERT_EQ(corners.size(), 4u);
    const Anchor::AnchorItem& corner = *corners[2]; // right, bottom
    // The image is 400 × 200 at 200 %; the diagonal from the opposite corner.
    const float vx = corner.startPoint[0] - corner.auxPoint[0];
    const float vy = corner.startPoint[1] - corner.auxPoint[1];
    ASSERT_NEAR(vx, 400.0f, 1e-3f);
    ASSERT_NEAR(vy, 200.0f, 1e-3f);
    const double diagonal = std::hypot(400.0, 200.0);
    struct Case {
        float ux, uy;
        double zoom;
    };
    const std::vector<Case> cases{
        {800.0f, 400.0f, 400.0},                   // twice as far: twice the size
        {200.0f, 100.0f, 100.0},                   // half
        {-50.0f, -20.0f, 200.0 * 16.0 / diagonal}, // across the opposite corner
        {5.0f, 2.0f, 200.0 * 16.0 / diagonal},     // closer than 16 units
    };
    for (const Case& c : cases) {
        Anchor::AnchorEvent event;
        event.object = object;
        event.effect = output;
        event.id = corner.id;
        event.flags = corner.flags;
        event.startPoint = corner.startPoint;
        event.auxPoint = corner.auxPoint;
        event.auxVector = corner.auxVector;
        event.basePoint = corner.basePoint;
        event.currentPoint = {corner.auxPoint[0] + c.ux, corner.auxPoint[1] + c.uy, 0.0f, 1.0f};
        output->dragResize(event);
        EXPECT_NEAR(output->zoom.getValueOf(0), c.zoom, 0.01);
        // The opposite corner stays: the middle lies half the new diagonal
        // from it.
        const double ratio = c.zoom / 200.0;
        EXPECT_NEAR(output->x.getValueOf(0), corner.auxPoint[0] + ratio * 200.0, 0.1);
        EXPECT_NEAR(output->y.getValueOf(0), corner.auxPoint[1] + ratio * 100.0, 0.1);
    }
}

// ---------------------------------------------------------------- snapping

class SnapTest : public MoveEffectTest {
protected:
    void SetUp() override
    {
        control.videoRect = {0.0f, 0.0f, 200.0f, 200.0f}; // 8 px = 0.08 clip units
        item = Anchor::AnchorItem(Area, Flag::Snap, object, output, 0);
        item.startPoint = {0.0f, 0.0f, 0.0f, 1.0f};
        item.snapPoints = {{0.95f, 0.30f}};
        control.hitItems = {&item};
    }
    Anchor::AnchorEvent eventFor() const
    {
        Anchor::AnchorEvent event;
        event.control = const_cast<AnchorTest::TestAnchorControl*>(&control);
        event.object = object;
        event.effect = output;
        event.id = 0;
        event.flags = Flag::Snap;
        return event;
    }
    AnchorTest::TestAnchorControl control;
    std::shared_ptr<Edit::Object> object = place(0, {input, output});
    Anchor::AnchorItem item;
};

TEST_F(SnapTest, LastTargetWithinEightPixelsWinsAndAxesSnapApart)
{
    // Dragged 0.03 clip units right: the source lands at 0.98.
    Anchor::Float4 q{0.03f * 960.0f, 0.0f, 0.0f, 1.0f};
    control.snapPoints = {{nullptr, 1.0f, 1.0f}, {nullptr, 0.92f, -1.0f}, {nullptr, 5.0f, 0.33f}};
    Anchor::AnchorEvent event = eventFor();
    output->snapDragPoint(event, q);
    // x: both 1.0 (0.02 away) and 0.92 (0.06 away) are within; the later wins.
    EXPECT_NEAR(q[0], (0.03f - 0.06f) * 960.0f, 1e-3f);
    // y: 0.33 is 0.03 away from 0.30 and snaps on its own.
    EXPECT_NEAR(q[1], -540.0f * 0.03f, 1e-3f);
}

TEST_F(SnapTest, FrameEdgesSnapAndTheSwitchTurnsItOff)
{
    control.snapPoints = {{nullptr, 1.0f, 1.0f}, {nullptr, -1.0f, -1.0f}};
    for (std::int32_t snap : {1, 0}) {
        SCOPED_TRACE(snap);
        edit.getOptions().anchorObjectMoveSnap = snap;
        output->x.values = {0};
        Anchor::AnchorEvent event = eventFor();
        // The whole object drawn at 1:1: position space is pixels.
        event.matrix = Render::RenderObject::getScreenMatrix(Effect::OutputView{}, 1920, 1080);
        event.startPoint = event.currentPoint = {0.0f, 0.0f, 0.0f, 1.0f};
        event.offsetX = 4; // 4 control px = 0.04 clip units: 0.99, 0.01 from the edge
        output->dragAnchor(event);
        const double expected = snap ? 0.05 * 960.0 : 0.04 * 960.0;
        EXPECT_NEAR(output->x.getValueOf(0), expected, 0.1);
    }
}

} // namespace
