// The timeline's object area driven like the user drives it: hit testing
// and the parts of a bar, the press and release rules with focus and the
// short-lived selection (Ctrl's key capture, the click-away capture while an
// edit field has the focus), Ctrl+double-clicks, the rubber band, the
// wheel, panning, and presses on the ruler. The pane lies at (0, 0): the
// ruler in rows 0..19 and the object area from (100, 20), one pixel per
// frame at zoom 10000, rows 26 pixels high.

#include "component/TimelineFixture.h"

#include "edit/Project.h"

#include <gmock/gmock.h>

#include <set>

namespace ObjectAreaTest {
namespace {

using ::testing::UnorderedElementsAre;
using Part = Component::EditLayerObjectControl::HitPart;
using Mode = Component::EditLayerObjectControl::DragMode;
using ObjectPointer = std::shared_ptr<Edit::Object>;

constexpr std::int32_t kAreaX = 100;
constexpr std::int32_t kAreaY = 20;

// Window x of a frame at scroll frame 0 and zoom 10000, and the window y of
// the middle of a layer's row at scroll layer 0.
std::int32_t atFrame(std::int32_t frame)
{
    return kAreaX + frame;
}
std::int32_t atLayer(std::int32_t layer)
{
    return kAreaY + 13 + 26 * layer;
}

// The scene of these tests, on the real model:
//   layer 0: left [20, 49], A [100, 199], right [301, 399]
//   layer 1: B [150, 250], G1 [400, 499]   (G1 and G2 one group)
//   layer 2: C [250, 350], G2 [400, 520]
//   layer 3: S [300, 499] with a section point at 350
//   layer 4: locked, K [100, 199]
//   layer 6: a narrow bar [0, 5]
//   layer 9: far [990, 1001], so the view can scroll 500 frames and 3 layers
class ObjectArea : public TimelineTest::TimelineFixture {
protected:
    ObjectArea() : TimelineFixture(true)
    {
        {
            Edit::UpdateSection scope(edit);
            scope.updateLayer = true;
            Edit::Scene& s = *scope.scene;
            s.clear();
            left = s.createObjectByEffect(ModelTest::kVideoInput, 0, 20, 49);
            a = s.createObjectByEffect(ModelTest::kVideoInput, 0, 100, 199);
            right = s.createObjectByEffect(ModelTest::kVideoInput, 0, 301, 399);
            b = s.createObjectByEffect(ModelTest::kVideoInput, 1, 150, 250);
            g1 = s.createObjectByEffect(ModelTest::kVideoInput, 1, 400, 499);
            c = s.createObjectByEffect(ModelTest::kVideoInput, 2, 250, 350);
            g2 = s.createObjectByEffect(ModelTest::kVideoInput, 2, 400, 520);
            auto group = std::make_shared<Edit::Group>();
            g1->joinGroup(group);
            g2->joinGroup(group);
            sectioned = s.createObjectByEffect(ModelTest::kVideoInput, 3, 300, 499);
            locked = s.createObjectByEffect(ModelTest::kVideoInput, 4, 100, 199);
            s.getLayerSlot(4).layer->lock = 1;
            narrow = s.createObjectByEffect(ModelTest::kVideoInput, 6, 0, 5);
            far = s.createObjectByEffect(ModelTest::kVideoInput, 9, 990, 1001);
        }
        Edit::EditCommand::createSection(sectioned, 350);
        pane->refresh(-1);
        pane->procPaint();
        // The history starts with this scene.
        scene().undoHistory.groups.clear();
        scene().undoHistory.position = 0;
        hub.add<Event::EventService::FocusObject>([this](const ObjectPointer&) { ++focusCalls; });
        hub.add<Event::EventService::SelectionChanged>([this] { ++selectionCalls; });
        hub.add<Event::EventService::SelectRange>([this](std::int32_t start, std::int32_t end) {
            rangeCalls.push_back({start, end});
        });
    }

    Component::EditLayerObjectControl& area() { return pane->layerObject; }
    TimelineTest::PointerDriver& input() { return *pointer; }
    std::vector<ObjectPointer> selected() { return scene().selection.objects; }

    ObjectPointer left, a, right, b, g1, c, g2, locked, narrow, far;
    int focusCalls = 0;
    int selectionCalls = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> rangeCalls;
};

TEST_F(ObjectArea, DriverReachesAnActiveWindow)
{
    ASSERT_TRUE(input().active);
}

// The ±8-pixel window of the hit test and the parts of a bar.
TEST_F(ObjectArea, HitTestAndClassifyFollowTheEightPixelZones)
{
    EXPECT_EQ(area().hitTest(92, 13), a);
    EXPECT_EQ(area().hitTest(91, 13), nullptr);
    EXPECT_EQ(area().hitTest(150, 26 * 40), nullptr); // beyond the scene's layers
    struct Case {
        ObjectPointer* object;
        std::int32_t x;
        Part part;
        std::int32_t section;
    };
    const Case cases[] = {
        {&a, 109, Part::Body, -1},         {&a, 108, Part::Start, -1},          {&a, 191, Part::Body, -1},
        {&a, 192, Part::End, -1},          {&a, 100, Part::Start, -1},          {&narrow, 3, Part::End, -1},
        {&narrow, 2, Part::Start, -1},     {&sectioned, 345, Part::Section, 1}, {&sectioned, 358, Part::Section, 1},
        {&sectioned, 341, Part::Body, -1}, {&sectioned, 359, Part::Body, -1},   {&locked, 100, Part::Body, -1},
        {&locked, 108, Part::Body, -1},    {&locked, 196, Part::Body, -1},
    };
    for (const Case& each : cases) {
        const auto [part, section] = area().classifyHit(**each.object, each.x);
        EXPECT_EQ(part, each.part) << (*each.object)->start << " x=" << each.x;
        EXPECT_EQ(section, each.section) << (*each.object)->start << " x=" << each.x;
    }
    // A section point near an edge: the edge wins only when strictly nearer.
    Edit::EditCommand::createSection(a, 104);
    EXPECT_EQ(area().classifyHit(*a, 101).first, Part::Start);   // edge 1 away, point 3
    EXPECT_EQ(area().classifyHit(*a, 102).first, Part::Section); // both 2 away
}

TEST_F(ObjectArea, HoverNamesThePartAndEdgesShowTheResizeCursor)
{
    using Shape = Platform::MainWindow::CursorShape;
    input().move(atFrame(103), atLayer(0));
    EXPECT_EQ(area().getHoverTarget().object, a);
    EXPECT_EQ(area().getHoverTarget().part, Part::Start);
    EXPECT_EQ(input().window.getCursor(), Shape::SizeWestEast);
    input().move(atFrame(150), atLayer(0));
    EXPECT_EQ(area().getHoverTarget().part, Part::Body);
    EXPECT_EQ(input().window.getCursor(), Shape::Arrow);
    input().move(atFrame(345), atLayer(3));
    EXPECT_EQ(area().getHoverTarget().object, sectioned);
    EXPECT_EQ(area().getHoverTarget().part, Part::Section);
    EXPECT_EQ(area().getHoverTarget().section, 1);
    EXPECT_EQ(input().window.getCursor(), Shape::SizeWestEast);
    // With Ctrl an edge keeps the arrow (a Ctrl press selects, it does not
    // resize).
    input().ctrl(true);
    input().move(atFrame(196), atLayer(0));
    EXPECT_EQ(area().getHoverTarget().part, Part::End);
    EXPECT_EQ(input().window.getCursor(), Shape::Arrow);
    input().ctrl(false);
    input().move(atFrame(700), atLayer(0));
    EXPECT_EQ(area().getHoverTarget().object, nullptr);
    input().move(atFrame(150), atLayer(0));
    input().move(50, atLayer(0)); // into the layer header
    EXPECT_EQ(area().getHoverTarget().object, nullptr);
}

TEST_F(ObjectArea, ClickFocusesAndSelectsWhileTheButtonIsDownOnly)
{
    input().press(atFrame(150), atLayer(0));
    EXPECT_EQ(scene().getFocusObject(), a);
    EXPECT_EQ(focusCalls, 1);
    EXPECT_THAT(selected(), UnorderedElementsAre(a));
    EXPECT_EQ(area().getDragState().mode, Mode::Move);
    const int before = selectionCalls;
    input().release(atFrame(150), atLayer(0));
    EXPECT_TRUE(selected().empty());
    EXPECT_FALSE(a->selected);
    EXPECT_EQ(selectionCalls, before + 1);
    EXPECT_EQ(area().getDragState().mode, Mode::None);

    // A grouped object brings its group while the button is down.
    input().press(atFrame(450), atLayer(1));
    EXPECT_THAT(selected(), UnorderedElementsAre(g1, g2));
    input().release(atFrame(450), atLayer(1));
    EXPECT_TRUE(selected().empty());
    // Without "ClickLayerObjectSelectGroup" the object alone.
    edit.getOptions().clickLayerObjectSelectGroup = 0;
    input().press(atFrame(450), atLayer(1));
    EXPECT_THAT(selected(), UnorderedElementsAre(g1));
    input().release(atFrame(450), atLayer(1));
}

TEST_F(ObjectArea, CtrlKeepsTheSelectionUntilCtrlGoesUp)
{
    input().ctrl(true);
    input().click(atFrame(150), atLayer(0));
    EXPECT_THAT(selected(), UnorderedElementsAre(a));
    EXPECT_EQ(input().service.keyHoldTarget, &area());
    EXPECT_EQ(input().service.keyHoldKey, 17);
    input().click(atFrame(200), atLayer(1));
    EXPECT_THAT(selected(), UnorderedElementsAre(a, b));
    const int before = selectionCalls;
    input().ctrl(false);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(selectionCalls, before + 1);
    EXPECT_EQ(input().service.keyHoldTarget, nullptr);
}

TEST_F(ObjectArea, SingleClickFocusOffMovesTheFocusOnADoubleClickOnly)
{
    edit.getOptions().singleClickFocusLayerObject = 0;
    input().click(atFrame(150), atLayer(0));
    EXPECT_EQ(scene().getFocusObject(), nullptr);
    EXPECT_EQ(focusCalls, 0);
    input().doubleClick(atFrame(150), atLayer(0));
    EXPECT_EQ(scene().getFocusObject(), a);
    input().release(atFrame(150), atLayer(0));
    // A double click on the focus object tells the focus listeners again.
    edit.getOptions().singleClickFocusLayerObject = 1;
    const int before = focusCalls;
    input().doubleClick(atFrame(150), atLayer(0));
    input().release(atFrame(150), atLayer(0));
    EXPECT_EQ(focusCalls, before + 1);
}

// An edit field that took the focus keeps the selection past Ctrl's release
// until a click elsewhere ends the editing.
TEST_F(ObjectArea, AFocusedEditFieldKeepsTheSelectionUntilAClickElsewhere)
{
    Window::WindowMouse::Rect fieldRect{1120, 0, 40, 20};
    Window::WindowMouse field(&fieldRect, 201);
    input().ctrl(true);
    input().click(atFrame(150), atLayer(0));
    input().service.takeFocus(&field, true);
    input().ctrl(false);
    EXPECT_THAT(selected(), UnorderedElementsAre(a));
    EXPECT_EQ(input().service.keyHoldTarget, &area());
    EXPECT_EQ(input().service.keyHoldKey, Window::WindowMouseService::kKeyHoldFocus);
    input().click(atFrame(700), atLayer(0));
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(input().service.getFocus(), nullptr);
}

TEST_F(ObjectArea, CtrlDoubleClickSelectsAPartOfTheLayer)
{
    struct Case {
        std::int32_t frame;
        std::set<Edit::Object*> expected;
    };
    const Case cases[] = {
        {103, {left.get(), a.get()}},             // start edge: everything left of A
        {196, {a.get(), right.get()}},            // end edge: everything right of A
        {150, {left.get(), a.get(), right.get()}} // body: the whole layer
    };
    for (const Case& each : cases) {
        input().ctrl(true);
        input().doubleClick(atFrame(each.frame), atLayer(0));
        input().release(atFrame(each.frame), atLayer(0));
        std::set<Edit::Object*> got;
        for (const ObjectPointer& object : selected())
            got.insert(object.get());
        EXPECT_EQ(got, each.expected) << each.frame;
        input().ctrl(false);
        EXPECT_TRUE(selected().empty());
    }
    // A locked layer gives nothing, and a drag on it shows the refusal.
    input().ctrl(true);
    input().doubleClick(atFrame(150), atLayer(4));
    input().release(atFrame(150), atLayer(4));
    EXPECT_TRUE(selected().empty());
    input().ctrl(false);
}

TEST_F(ObjectArea, ADragOnALockedLayerShowsTheRefusalAndMovesNothing)
{
    input().press(atFrame(150), atLayer(4));
    EXPECT_EQ(area().getDragState().mode, Mode::Move);
    input().move(atFrame(190), atLayer(5));
    EXPECT_EQ(input().window.getCursor(), Platform::MainWindow::CursorShape::Forbidden);
    input().release(atFrame(190), atLayer(5));
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(locked->start, 100);
    EXPECT_EQ(locked->layerIndex, 4);
}

// The objects change under a pointer at rest (a delete, an undo), which
// sends no move: the next press acts on what lies under the pointer then.
TEST_F(ObjectArea, APressAfterTheObjectsChangedUnderAStillPointerActsOnWhatLiesThere)
{
    // Deleted where the pointer rests: a press there focuses and selects
    // nothing, and a drag down from it brings nothing back.
    input().click(atFrame(150), atLayer(0));
    ASSERT_EQ(scene().getFocusObject(), a);
    Edit::EditCommand::deleteObject();
    ASSERT_LT(a->layerIndex, 0);
    const int focused = focusCalls;
    input().press(atFrame(150), atLayer(0));
    EXPECT_EQ(area().getDragState().mode, Mode::Cursor);
    EXPECT_NE(scene().getFocusObject(), a);
    EXPECT_EQ(focusCalls, focused);
    EXPECT_TRUE(selected().empty());
    EXPECT_FALSE(a->selected);
    input().move(atFrame(150), atLayer(2));
    input().release(atFrame(150), atLayer(2));
    EXPECT_LT(a->layerIndex, 0);
    EXPECT_EQ(scene().getLayerObjects(0).size(), 2u);

    // Moved down to layer 5 and back by an undo: a press where the pointer
    // still rests, on the now empty spot, drags no object.
    input().drag(atFrame(200), atLayer(1), atFrame(200), atLayer(5));
    ASSERT_EQ(b->layerIndex, 5);
    undo.undo();
    ASSERT_EQ(b->layerIndex, 1);
    input().press(atFrame(200), atLayer(5));
    EXPECT_EQ(area().getDragState().mode, Mode::Cursor);
    EXPECT_TRUE(selected().empty());
    input().move(atFrame(200), atLayer(7));
    input().release(atFrame(200), atLayer(7));
    EXPECT_EQ(b->layerIndex, 1);
    EXPECT_EQ(b->start, 150);

    // Brought back under the pointer by an undo: a press takes it.
    input().drag(atFrame(200), atLayer(1), atFrame(200), atLayer(7));
    ASSERT_EQ(b->layerIndex, 7);
    input().move(atFrame(200), atLayer(1));
    undo.undo();
    ASSERT_EQ(b->layerIndex, 1);
    input().press(atFrame(200), atLayer(1));
    EXPECT_EQ(area().getDragState().mode, Mode::Move);
    EXPECT_THAT(selected(), UnorderedElementsAre(b));
    input().release(atFrame(200), atLayer(1));
}

TEST_F(ObjectArea, TheRubberBandOnlyAdds)
{
    input().ctrl(true);
    input().press(kAreaX, kAreaY);
    EXPECT_EQ(area().getDragState().mode, Mode::Band);
    input().move(kAreaX + 300, kAreaY + 60);
    EXPECT_THAT(selected(), UnorderedElementsAre(left, a, b, c));
    const auto& band = area().getBand();
    EXPECT_EQ(band.right, 300);
    EXPECT_EQ(band.bottom, 60);
    input().move(kAreaX + 50, kAreaY + 10);
    EXPECT_THAT(selected(), UnorderedElementsAre(left, a, b, c));
    input().release(kAreaX + 50, kAreaY + 10);
    EXPECT_EQ(area().getBand().dx, 0);
    EXPECT_THAT(selected(), UnorderedElementsAre(left, a, b, c));
    input().ctrl(false);
    EXPECT_TRUE(selected().empty());
}

TEST_F(ObjectArea, TheWheelScrollsFramesOrLayersAndZoomsWithCtrl)
{
    const std::int32_t x = atFrame(150);
    const std::int32_t y = atLayer(0);
    input().wheel(x, y, -1);
    EXPECT_EQ(scene().displayFrame, 100);
    input().wheel(x, y, 1);
    EXPECT_EQ(scene().displayFrame, 0);
    input().wheel(x, y, 1);
    EXPECT_EQ(scene().displayFrame, 0);
    Edit::FrameZoom ten;
    ten.set(100000);
    pane->setZoom(ten, 0);
    input().wheel(x, y, -1);
    EXPECT_EQ(scene().displayFrame, 10);
    pane->setZoom(Edit::FrameZoom{}, 0);
    scene().displayFrame = 0;
    pane->refresh(-1);

    pane->getOptions().layerWheelMode = 1;
    input().wheel(x, y, -1);
    EXPECT_EQ(scene().displayLayer, 1);
    EXPECT_EQ(scene().displayFrame, 0);
    input().wheel(x, y, 1);
    input().wheel(x, y, 1);
    EXPECT_EQ(scene().displayLayer, 0);

    input().ctrl(true);
    input().wheel(atFrame(150), y, 1);
    EXPECT_EQ(scene().zoom.get(), 15000);
    EXPECT_EQ(scene().displayFrame, 50);
    EXPECT_EQ(pane->frameToX(150), 150);
    input().ctrl(false);
}

TEST_F(ObjectArea, TheRightButtonPansTheView)
{
    TestSupport::MenuChooser chooser([](Platform::MenuHandle) { return 0u; });
    pane->setScroll(3, 500, scene().cursorFrame);
    ASSERT_EQ(scene().displayLayer, 3);
    ASSERT_EQ(scene().displayFrame, 500);
    input().rightPress(kAreaX + 300, kAreaY + 40);
    EXPECT_EQ(area().getDragState().mode, Mode::Pan);
    input().move(kAreaX + 300, kAreaY + 66);
    EXPECT_EQ(scene().displayLayer, 2);
    EXPECT_EQ(scene().displayFrame, 500);
    input().move(kAreaX + 400, kAreaY + 66);
    EXPECT_EQ(scene().displayFrame, 400);
    input().rightRelease(kAreaX + 400, kAreaY + 66);
    EXPECT_EQ(area().getDragState().mode, Mode::None);
    // A pan asks for no menu; a right click that did not move opens the
    // area's, which at an empty place ends with the pane's items.
    EXPECT_EQ(chooser.shown, 0);
    input().rightPress(kAreaX + 300, kAreaY + 40);
    input().rightRelease(kAreaX + 300, kAreaY + 40);
    ASSERT_EQ(chooser.shown, 1);
    EXPECT_EQ(chooser.lastItems.front().text, L"オブジェクトを追加");
    EXPECT_TRUE(std::any_of(chooser.lastItems.begin(), chooser.lastItems.end(),
                            [](const auto& item) { return item.text == L"グリッド(BPM)の表示"; }));
}

TEST_F(ObjectArea, RulerPressesMoveTheCursorOrEndTheFrameRange)
{
    scene().frameRangeStart = 10;
    scene().frameRangeEnd = 20;
    input().doubleClick(atFrame(300), 10);
    input().release(atFrame(300), 10);
    EXPECT_EQ(scene().frameRangeStart, -1);
    EXPECT_EQ(scene().frameRangeEnd, -1);
    EXPECT_THAT(rangeCalls, ::testing::ElementsAre(std::pair{-1, -1}));

    input().click(atFrame(250), 10);
    EXPECT_EQ(scene().cursorFrame, 250);

    // With Shift and "MoveFrameSelectRangeMode" a cursor drag marks the
    // range from where it began.
    rangeCalls.clear();
    input().press(atFrame(200), 10);
    EXPECT_EQ(scene().cursorFrame, 200);
    input().shift(true);
    input().move(atFrame(320), 10);
    input().release(atFrame(320), 10);
    input().shift(false);
    EXPECT_EQ(scene().cursorFrame, 320);
    EXPECT_EQ(scene().frameRangeStart, 200);
    EXPECT_EQ(scene().frameRangeEnd, 320);
    ASSERT_FALSE(rangeCalls.empty());
    EXPECT_EQ(rangeCalls.back(), std::pair(200, 320));
}

TEST_F(ObjectArea, EdgePressesSelectTheGroupMembersOnTheSameEdge)
{
    input().press(atFrame(403), atLayer(1));
    EXPECT_EQ(area().getDragState().mode, Mode::ResizeStart);
    EXPECT_THAT(selected(), UnorderedElementsAre(g1, g2)); // both start at 400
    input().release(atFrame(403), atLayer(1));
    input().press(atFrame(496), atLayer(1));
    EXPECT_EQ(area().getDragState().mode, Mode::ResizeEnd);
    EXPECT_THAT(selected(), UnorderedElementsAre(g1)); // G2 ends elsewhere
    input().release(atFrame(496), atLayer(1));
    input().shift(true);
    input().press(atFrame(496), atLayer(1));
    EXPECT_THAT(selected(), UnorderedElementsAre(g1, g2));
    input().release(atFrame(496), atLayer(1));
    input().shift(false);
    // A section point press selects the object alone.
    input().press(atFrame(350), atLayer(3));
    EXPECT_EQ(area().getDragState().mode, Mode::Section);
    EXPECT_THAT(selected(), UnorderedElementsAre(sectioned));
    input().release(atFrame(350), atLayer(3));
}

// An arrow key during an object drag steps it by a frame and makes the
// press a drag: its end tells the object listeners, a click's end does not.
TEST_F(ObjectArea, ArrowKeysStepAnObjectDragAndMakeItADrag)
{
    int objectCalls = 0;
    hub.add<Event::EventService::ObjectsChanged>([&objectCalls](const ObjectPointer& object) {
        EXPECT_EQ(object, nullptr);
        ++objectCalls;
    });
    input().click(atFrame(150), atLayer(0));
    EXPECT_EQ(objectCalls, 0);
    input().press(atFrame(103), atLayer(0));
    ASSERT_EQ(area().getDragState().mode, Mode::ResizeStart);
    const std::int32_t frame = area().getDragState().currentFrame;
    input().key(39);
    EXPECT_EQ(area().getDragState().currentFrame, frame + 1);
    input().key(37);
    input().key(37);
    EXPECT_EQ(area().getDragState().currentFrame, frame - 1);
    input().key(38); // up: not a step
    EXPECT_EQ(area().getDragState().currentFrame, frame - 1);
    input().release(atFrame(103), atLayer(0));
    EXPECT_EQ(objectCalls, 1);
    EXPECT_EQ(area().getDragState().mode, Mode::None);
}

TEST_F(ObjectArea, MenuSelectionsTakeUnlockedObjectsAroundTheCursor)
{
    scene().cursorFrame = 300;
    area().selectFromCursor();
    EXPECT_THAT(selected(), UnorderedElementsAre(right, g1, g2, sectioned, far));
    EXPECT_EQ(input().service.keyHoldTarget, &area());
    scene().selection.clear();
    area().selectUntilCursor();
    EXPECT_THAT(selected(), UnorderedElementsAre(left, a, b, narrow));
    scene().selection.clear();
    area().selectAll();
    EXPECT_EQ(selected().size(), 10u);
    EXPECT_FALSE(locked->selected);
}

} // namespace
} // namespace ObjectAreaTest
