// Presses, drags and releases on the anchor control: which item a press
// addresses, clicks and focus, the offsets and deltas of the steps with the
// Shift lock, arrow keys, right-button drags, group drags as one undo step,
// and a long drag checked against a numpy transcription.
#include "anchor/AnchorControl.h"
#include "anchor/AnchorEffectSupport.h"
#include "anchor/AnchorEvent.h"
#include "anchor/AnchorTestSupport.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "window/WindowMouseService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace {

using namespace AnchorEffectTest;
using namespace Anchor::AnchorType;
namespace Flag = Anchor::AnchorFlag;
using Anchor::AnchorId::WholeObject;

// Records every event it receives; a double click is handled when told so.
// An event holds its receiver (this effect) and its object, whose chain
// holds this effect: a kept copy keeps neither, or the three would keep one
// another alive.
class RecordingEffect : public Effect::EffectBase {
public:
    RecordingEffect() : EffectBase(L"記録", Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    // A created copy is a fresh recorder with an empty event list, so events sent to it would not
    // show up in the one the test looks at.
    std::shared_ptr<EffectBase> create() override { return std::make_shared<RecordingEffect>(); }
    bool anchorEvent(Anchor::AnchorEvent& event) override
    {
        EXPECT_EQ(event.effect.get(), this);
        // The reference points into the vector, so it holds only until the next event is appended.
        // The copy is made before the possible throw, which is why failed events are counted too.
        Anchor::AnchorEvent& kept = events.emplace_back(event);
        kept.effect.reset();
        kept.object.reset();
        if (failing)
            throw std::invalid_argument("invalid stod argument");
        // Only a double click has a result the tests vary; for other event types the effect
        // reports true.
        return event.type == Anchor::AnchorEvent::DoubleClick ? handleDoubleClick : true;
    }
    std::vector<Anchor::AnchorEvent> events;
    bool handleDoubleClick = false;
    // Throws from every event after recording it.
    bool failing = false;

    std::size_t countOf(std::int32_t type) const
    {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [&](const auto& event) { return event.type == type; }));
    }
};

class AnchorDragTest : public SceneFixture {
protected:
    AnchorDragTest()
    {
        // Half the 1920 by 1080 frame that the group tests build their matrices for, so one
        // control pixel there stands for two frame pixels.
        control.videoRect = {0.0f, 0.0f, 960.0f, 540.0f};
        // Both hitItems and the pointers returned by add refer into this vector. A test that adds
        // more than 16 items would make it reallocate and leave them dangling.
        control.anchors.items.reserve(16); // pointers into it stay valid
        // Focus starts on an object without an anchor in the list, so a press that moves the focus
        // to the pressed item's object can be told from one that leaves it alone.
        scene().setFocusObject(other);
    }

    // Appends an item and lists it as hit under the cursor, in order of addition. A null effect or
    // object falls back to the fixture's recorder and its object, so a test that passes its own
    // effect should pass the matching object as well if the two belong together.
    Anchor::AnchorItem* add(std::int32_t type, std::uint32_t flags, std::int32_t id,
                            std::shared_ptr<Effect::EffectBase> effect = nullptr,
                            std::shared_ptr<Edit::Object> object = nullptr)
    {
        Anchor::AnchorItem& item = control.anchors.items.emplace_back(type, flags, object ? object : this->object,
                                                                      effect ? effect : recorder, id);
        control.hitItems.push_back(&item);
        return &item;
    }

    // Presses on the given item without any hit testing: the highlighted item is set directly. The
    // Ctrl state is overwritten by each call and then stays as it is for the release, while the
    // Shift state is left untouched. Later drag calls take the total offset from this press, not a
    // position and not the distance from the previous step.
    void press(Anchor::AnchorItem* item, bool ctrl = false, bool twice = false)
    {
        control.hoverItem = item;
        control.ctrlKey = ctrl;
        // The press as the mouse service hands it over.
        mouse.pressTarget = &control;
        mouse.doubleClick = twice;
        control.procMouseDown(10, 10);
    }

    // Members are initialised in the order of declaration, so the recorder has to stand before the
    // object that is built from it.
    std::shared_ptr<RecordingEffect> recorder = std::make_shared<RecordingEffect>();
    std::shared_ptr<Edit::Object> object = place(0, {recorder});
    std::shared_ptr<Edit::Object> other = place(1, {std::make_shared<TestInput>()});
    Window::WindowMouseService mouse;
    AnchorTest::TestAnchorControl control;
};

TEST_F(AnchorDragTest, ClickOnlyButtonSendsOneClickAndNoDrag)
{
    press(add(Button, Flag::ClickOnly | Flag::SideList, Anchor::AnchorId::ClippingButton));
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].type, Anchor::AnchorEvent::Click);
    EXPECT_EQ(control.dragState, 0);
    EXPECT_FALSE(mouse.isDragging(&control));
    // With no drag under way this step must go nowhere; the event count below stays at the single
    // click.
    control.procMouseDrag(5, 5);
    EXPECT_EQ(recorder->events.size(), 1u);
}

// The same Ctrl press is tried before and after a matching whole-object anchor exists. Without one
// it acts like a press on empty space: no event to the recorder and no drag, whichever item is
// highlighted.
TEST_F(AnchorDragTest, CtrlPressAddressesTheWholeObjectAnchorOrEmptySpace)
{
    Anchor::AnchorItem* button = add(Button, Flag::ClickOnly, Anchor::AnchorId::ClippingButton);
    Anchor::AnchorItem* section = add(Point, Flag::SectionJump, 2);
    // A whole-object anchor of another effect does not count.
    add(Area, 0, WholeObject, std::make_shared<RecordingEffect>());

    press(button, true);
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(control.dragState, 0);

    press(section, true);
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(control.dragState, 0);

    // This anchor belongs to the recorder, as the highlighted section anchor does, so the press
    // that did nothing above now finds its target.
    add(Area, 0, WholeObject);
    press(section, true);
    EXPECT_EQ(control.dragState, 1);
    EXPECT_TRUE(mouse.isDragging(&control));
    ASSERT_EQ(control.dragEvents.size(), 1u);
    // The drag is addressed to the whole-object anchor although the section anchor with id 2 was
    // the one pressed.
    EXPECT_EQ(control.dragEvents[0].id, WholeObject);
    EXPECT_EQ(control.dragEvents[0].effect, recorder);
    // Ctrl keeps the focus where it was.
    EXPECT_EQ(scene().getFocusObject(), other);
}

TEST_F(AnchorDragTest, ShiftKeepsTheLongerAxisExceptForRawOffsetItems)
{
    struct Step {
        std::int32_t dx, dy;
        std::int32_t lockedX, lockedY;
    };
    // Offsets and what Shift leaves of them: 7 beats 5, so Y stays; 9 beats 2, so X stays; in the
    // tie of 6 and 6 the X axis wins.
    const std::vector<Step> steps{{5, -7, 0, -7}, {6, -6, 6, 0}, {-9, 2, -9, 0}};
    for (std::uint32_t raw : {0u, Flag::RawOffset}) {
        SCOPED_TRACE(raw);
        // The hit list points into the items, so both are cleared together. Clearing keeps the
        // reserved capacity, and the item added next is still covered by it.
        control.anchors.items.clear();
        control.hitItems.clear();
        recorder->events.clear();
        press(add(Point, raw, 3));
        // Shift goes down only after the press, so the lock has to be read at each step and not
        // once at the start.
        control.shiftKey = true;
        for (const Step& step : steps) {
            control.procMouseDrag(step.dx, step.dy);
            const Anchor::AnchorEvent& sent = recorder->events.back();
            EXPECT_EQ(sent.type, Anchor::AnchorEvent::DragStep);
            // A raw item gets the offset as passed in, for example 5 and -7, where the other one
            // gets 0 and -7.
            EXPECT_EQ(sent.offsetX, raw ? step.dx : step.lockedX);
            EXPECT_EQ(sent.offsetY, raw ? step.dy : step.lockedY);
        }
        control.shiftKey = false;
        control.procMouseRelease();
        EXPECT_EQ(control.dragState, 0);
    }
}

// Effects that add up deltas must end where the offset says, even when the Shift lock makes an
// axis jump. Going from an unlocked (30, 20) to a locked (30, 0) has to send a Y delta of -20,
// although the mouse did not move.
TEST_F(AnchorDragTest, DeltasAddUpToTheLastOffsetAcrossShiftChanges)
{
    press(add(Point, 0, 3));
    // A fixed seed makes every run use the same sequence.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> offset(-40, 40);
    std::int32_t sumX = 0;
    std::int32_t sumY = 0;
    for (int k = 0; k < 50; ++k) {
        // Shift changes every five steps: up for 0 to 4, down for 5 to 9, up again from 10, and so
        // on.
        control.shiftKey = (k / 5) % 2 == 1;
        // The order in which the two arguments are evaluated is unspecified, so X and Y may swap
        // between compilers. The checks compare only values taken from the events and hold either
        // way.
        control.procMouseDrag(offset(random), offset(random));
        sumX += recorder->events.back().deltaX;
        sumY += recorder->events.back().deltaY;
        EXPECT_EQ(sumX, recorder->events.back().offsetX);
        EXPECT_EQ(sumY, recorder->events.back().offsetY);
    }
}

TEST_F(AnchorDragTest, ArrowKeysMoveOnePixelOnlyDuringADrag)
{
    // Before any press the key is refused, which leaves it free for other uses.
    EXPECT_FALSE(control.procKeyDrag(0x27));
    press(add(Point, 0, 3));
    control.procMouseDrag(10, 5);
    struct Key {
        std::int32_t code;
        std::int32_t x, y;
    };
    // The codes are the Windows virtual keys for left, up, right and down. Each key moves on from
    // the offset the last one left, starting at the dragged (10, 5): left gives (9, 5), up gives
    // (9, 4), and the last two downs reach (10, 6).
    for (const Key& key : {Key{0x25, 9, 5}, Key{0x26, 9, 4}, Key{0x27, 10, 4}, Key{0x28, 10, 5}, Key{0x28, 10, 6}}) {
        EXPECT_TRUE(control.procKeyDrag(key.code));
        EXPECT_EQ(recorder->events.back().offsetX, key.x);
        EXPECT_EQ(recorder->events.back().offsetY, key.y);
    }
    const std::size_t sent = recorder->events.size();
    // The letter A is no arrow key: it is refused even during a drag and sends no step.
    EXPECT_FALSE(control.procKeyDrag(0x41));
    EXPECT_EQ(recorder->events.size(), sent);
    control.procMouseRelease();
    EXPECT_FALSE(control.procKeyDrag(0x25));
}

TEST_F(AnchorDragTest, RightButtonDragsTheBackgroundWithType4Only)
{
    // The highlighted point is a decoy. The right button must pass over it and take the background
    // item.
    Anchor::AnchorItem* highlighted = add(Point, 0, 3);
    add(Background, 0, WholeObject);
    control.hoverItem = highlighted;
    control.procRButtonDown(4, 4);
    // A right-button drag has its own state 2, where a left-button drag has 1.
    EXPECT_EQ(control.dragState, 2);
    control.procMouseDrag(3, 1);
    control.procMouseDrag(8, -2);
    control.procMouseRelease();
    // Two steps, two events: neither the press nor the release of the right button sends one of
    // its own.
    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->countOf(Anchor::AnchorEvent::RightDragStep), 2u);
    EXPECT_EQ(recorder->events[0].id, WholeObject);
}

TEST_F(AnchorDragTest, DoubleClickHandledByTheEffectStartsNoDrag)
{
    Anchor::AnchorItem* item = add(Point, Flag::SectionJump, 1);
    // The effect's answer decides: true ends the press there, false lets the same press go on into
    // a normal drag.
    recorder->handleDoubleClick = true;
    press(item, false, true);
    EXPECT_EQ(control.dragState, 0);
    recorder->handleDoubleClick = false;
    press(item, false, true);
    EXPECT_EQ(control.dragState, 1);
    EXPECT_EQ(recorder->countOf(Anchor::AnchorEvent::DoubleClick), 2u);
    // A double press sends no additional click, not even when the effect declines it.
    EXPECT_EQ(recorder->countOf(Anchor::AnchorEvent::Click), 0u);
}

// A press, drag steps, keys and the release inside mouse and key events: an
// effect that fails on each is logged, nothing leaves the control, and the
// gesture ends as usual.
TEST_F(AnchorDragTest, AnEffectThatFailsIsLoggedAndTheGestureGoesOn)
{
    recorder->failing = true;
    TestSupport::LogCapture log;
    Anchor::AnchorItem* handle = add(Point, 0, 3);
    // The click event throws here, yet the drag still starts, as the next check shows.
    EXPECT_NO_THROW(press(handle));
    EXPECT_EQ(control.dragState, 1);
    EXPECT_NO_THROW(control.procMouseDrag(5, 5));
    // The key step reaches the effect as a drag step, which makes two of them together with the
    // mouse step above.
    EXPECT_NO_THROW(control.procKeyDrag(0x25));
    EXPECT_NO_THROW(control.procMouseRelease());
    EXPECT_EQ(control.dragState, 0);
    EXPECT_NO_THROW(press(handle, false, true));
    EXPECT_EQ(control.dragState, 0) << "a failed double click counts as handled";
    EXPECT_NO_THROW(press(add(Button, Flag::ClickOnly, Anchor::AnchorId::ClippingButton)));

    EXPECT_EQ(recorder->countOf(Anchor::AnchorEvent::Click), 2u);
    EXPECT_EQ(recorder->countOf(Anchor::AnchorEvent::DragStep), 2u);
    EXPECT_EQ(recorder->countOf(Anchor::AnchorEvent::DoubleClick), 1u);
    std::size_t warnings = 0;
    // Every failed event has to leave one warning: two clicks, two drag steps and one double click
    // make five. A release that sent an event would raise the number to six.
    for (const auto& line : log.lines())
        warnings += line.type == &System::Log::Type::warning &&
                    line.function == "Anchor::AnchorControl::sendAnchorEvent" &&
                    line.message == "anchor event failed: invalid stod argument";
    EXPECT_EQ(warnings, 5u);
}

TEST_F(AnchorDragTest, FocusFollowsTheConfiguredPressKind)
{
    struct Case {
        std::int32_t singleClickFocus;
        bool ctrl, twice, moves;
    };
    // With the option at 0 only the double press moves the focus, with 1 only the single press.
    // Ctrl suppresses the move in both settings.
    const std::vector<Case> cases{
        {0, false, false, false}, {0, false, true, true}, {1, false, false, true},
        {1, false, true, false},  {0, true, true, false}, {1, true, false, false},
    };
    Anchor::AnchorItem* item = add(Point, Flag::SectionJump, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.singleClickFocus << c.ctrl << c.twice);
        // The focus is put back for every case, or a case that moves it would decide the result of
        // the next.
        scene().setFocusObject(other);
        edit.getOptions().singleClickFocusAnchorObject = c.singleClickFocus;
        press(item, c.ctrl, c.twice);
        control.procMouseRelease();
        EXPECT_EQ(scene().getFocusObject(), c.moves ? object : other);
    }
}

// What counts is Ctrl at the time of the release. The first press is made without it and the key
// goes down afterwards, and that alone saves the selection.
TEST_F(AnchorDragTest, ReleaseClearsTheSelectionUnlessCtrlIsHeld)
{
    edit.addSelectObject(object, false);
    Anchor::AnchorItem* item = add(Point, 0, 3);
    press(item);
    control.ctrlKey = true;
    control.procMouseRelease();
    // This also shows that the press itself leaves the selection in place.
    EXPECT_EQ(scene().selection.objects.size(), 1u);
    press(item);
    control.ctrlKey = false;
    control.procMouseRelease();
    EXPECT_TRUE(scene().selection.objects.empty());
    EXPECT_EQ(control.dragState, 0);
}

// ---------------------------------------------------------------- group drags and undo

class GroupDragTest : public AnchorDragTest {
protected:
    // An object with a moving output whose whole-object anchor sits at x.
    std::shared_ptr<TestOutput> addMover(std::int32_t layer, float x, bool select)
    {
        auto output = std::make_shared<TestOutput>();
        // Values are stored as integers in tenths, so an x of 100 becomes 1000 and is read back as
        // 100.
        output->x.values = {Effect::nearest(x * 10)};
        auto mover = place(layer, {std::make_shared<TestInput>(), output});
        Anchor::AnchorItem* item = add(Area, Flag::ObjectAnchor, WholeObject, output, mover);
        item->matrix = Render::RenderObject::getScreenMatrix(Effect::OutputView{}, 1920, 1080);
        // Both points start equal because a step moves the value by the distance from the current
        // point; a difference here would be added to the first step.
        item->startPoint = item->currentPoint = {x, 0.0f, 0.0f, 1.0f};
        if (select)
            edit.addSelectObject(mover, false);
        return output;
    }
};

TEST_F(GroupDragTest, SelectedObjectAnchorsMoveTogetherAsOneUndoStep)
{
    auto first = addMover(2, 0.0f, true);
    auto second = addMover(3, 100.0f, true);
    auto unselected = addMover(4, -100.0f, false);
    const std::size_t before = scene().undoHistory.groups.size();

    press(&control.anchors.items[0]); // the first mover's anchor
    // The two selected movers join the drag; the third one, which is not selected, stays out.
    ASSERT_EQ(control.dragEvents.size(), 2u);
    control.procMouseDrag(48, 0); // 48 of 960 control px: 96 frame px
    control.procMouseRelease();

    // The same 96 frame pixels are added to each start value: 0 becomes 96 and 100 becomes 196.
    // The tolerance of 0.1 is one stored unit.
    EXPECT_NEAR(first->x.getValueOf(0), 96.0, 0.1);
    EXPECT_NEAR(second->x.getValueOf(0), 196.0, 0.1);
    EXPECT_NEAR(unselected->x.getValueOf(0), -100.0, 0.1);
    ASSERT_EQ(scene().undoHistory.groups.size(), before + 1);
    // One entry for each of the two moved outputs, inside a single group, so that one undo takes
    // back both.
    EXPECT_EQ(scene().undoHistory.groups.front().size(), 2u);

    // A drag that changes nothing leaves no step.
    press(&control.anchors.items[0]);
    control.procMouseDrag(0, 0);
    control.procMouseRelease();
    EXPECT_EQ(scene().undoHistory.groups.size(), before + 1);
}

TEST_F(GroupDragTest, WholeObjectDragMovesEveryEditableValueAndASectionAnchorOnlyItsPoint)
{
    auto point = std::make_shared<TestPoint>(Effect::EffectType::Output);
    auto mover = place(5, {std::make_shared<TestInput>(), point}, {30});
    // Three values for an object divided once: start, section point and end, stored as 0, 100 and
    // 200.
    setLinear(point->x, {0, 10, 20});
    setLinear(point->y, {0, 10, 20});
    const Media::Matrix4 screen = Render::RenderObject::getScreenMatrix(Effect::OutputView{}, 1920, 1080);
    Anchor::AnchorItem* whole = add(Point, 0, WholeObject, point, mover);
    Anchor::AnchorItem* section = add(Point, Flag::SectionJump, 1, point, mover);
    for (Anchor::AnchorItem* item : {whole, section}) {
        item->matrix = screen;
        item->startPoint = item->currentPoint = {10.0f, 10.0f, 0.0f, 1.0f};
    }
    press(whole);
    control.procMouseDrag(5, -10); // 10 px right, 20 px up
    control.procMouseRelease();
    // 10 frame pixels are 100 stored units, added to each of the three values. Y grows downwards,
    // so 20 pixels up subtract 200 from each.
    EXPECT_EQ(point->x.values, (std::vector<std::int32_t>{100, 200, 300}));
    EXPECT_EQ(point->y.values, (std::vector<std::int32_t>{-200, -100, 0}));

    press(section);
    control.procMouseDrag(-5, 5);
    control.procMouseRelease();
    // Only index 1, the id of the section anchor, changes: 10 pixels left take X from 200 to 100,
    // and 10 pixels down take Y from -100 to 0.
    EXPECT_EQ(point->x.values, (std::vector<std::int32_t>{100, 100, 300}));
    EXPECT_EQ(point->y.values, (std::vector<std::int32_t>{-200, 0, 0}));
}

TEST_F(GroupDragTest, SpacePointDragMovesXYAndZWithinTheirRanges)
{
    auto point = std::make_shared<TestSpacePoint>();
    auto mover = place(5, {std::make_shared<TestInput>(), point});
    point->z.values = {75};
    Anchor::AnchorItem* whole = add(Point, 0, WholeObject, point, mover);
    whole->matrix = Render::RenderObject::getScreenMatrix(Effect::OutputView{}, 1920, 1080);
    whole->startPoint = whole->currentPoint = {10.0f, 10.0f, 0.0f, 1.0f};
    press(whole);
    control.procMouseDrag(5, -10); // 10 px right, 20 px up
    // Checked before the release, so the values must already be written while the drag is running.
    EXPECT_EQ(point->x.values, (std::vector<std::int32_t>{100}));
    EXPECT_EQ(point->y.values, (std::vector<std::int32_t>{-200}));
    // Dragged in the screen plane, the depth stays.
    EXPECT_EQ(point->z.values, (std::vector<std::int32_t>{75}));
    // X stops at its maximum of 100.
    control.procMouseDrag(200, 0);
    control.procMouseRelease();
    // The total offset of 200 control pixels is 400 frame pixels, or 4000 stored units; the range
    // cuts that to 1000.
    EXPECT_EQ(point->x.values, (std::vector<std::int32_t>{1000}));
}

TEST_F(GroupDragTest, SizeHandleDragRecordsTheInputToo)
{
    auto text = std::make_shared<TestTextInput>();
    auto output = std::make_shared<TestOutput>();
    auto sized = place(6, {text, output});
    scene().setFocusObject(sized);
    setting.shownObject = sized;
    setting.shownPoint = 0;
    Anchor::AnchorList frameList;
    Render::RenderObject context = contextFor(sized, 0);
    // The output writes its anchors into the list the context points to, so this must be set
    // before updateAnchor.
    context.anchorList = &frameList;
    output->updateAnchor(context, 200, 100);
    Anchor::AnchorItem* corner = nullptr;
    // The corner is copied into the control's own list and the pointer refers to that copy, not to
    // the local frame list. The reserved capacity keeps it valid.
    for (Anchor::AnchorItem& item : frameList.items)
        if (item.type == CornerHandle && (item.flags & Flag::SideRight) && (item.flags & Flag::SideBottom))
            corner = &control.anchors.items.emplace_back(item);
    ASSERT_NE(corner, nullptr);
    // Compared with the whole mask, so the check also holds if the flag consists of several bits.
    ASSERT_EQ(corner->flags & Flag::ResizeSize, Flag::ResizeSize);
    const std::size_t before = scene().undoHistory.groups.size();
    press(corner);
    control.procMouseDrag(100, 50); // 200 × 100 frame px further out: twice the diagonal
    control.procMouseRelease();
    EXPECT_NEAR(text->size.getValueOf(0), 80.0, 1.0);
    ASSERT_EQ(scene().undoHistory.groups.size(), before + 1);
    EXPECT_EQ(scene().undoHistory.groups.front().size(), 2u); // the output's position and the input's size
}

// The numpy transcription: unproject the start point by the total offset at
// its own clip depth, add the rounded difference to the previous step.
constexpr const char* kDragOracle = R"(
import sys
import numpy as np
v = [float(t) for t in sys.stdin.read().split()]
m = np.array(v[0:16], dtype=np.float32).reshape(4, 4)
r = np.array(v[16:20], dtype=np.float32)
width, height, steps = v[20], v[21], int(v[22])
offsets = v[23:23 + 2 * steps]
inv = np.linalg.inv(m.astype(np.float64)).astype(np.float32)
current = r.astype(np.float64)
stored = [float(v[23 + 2 * steps]), float(v[24 + 2 * steps])]
def nearest(x):
    return float(np.sign(x) * np.floor(abs(x) + 0.5))
for k in range(steps):
    dx, dy = offsets[2 * k], offsets[2 * k + 1]
    clip = (r @ m).astype(np.float32)
    w = max(abs(float(clip[3])), 1.0)
    clip[0] += np.float32(2.0 * dx * w / width)
    clip[1] -= np.float32(2.0 * dy * w / height)
    q = (clip @ inv).astype(np.float64)
    stored[0] += nearest(10.0 * (q[0] - current[0]))
    stored[1] += nearest(10.0 * (q[1] - current[1]))
    current = q
print(stored[0], stored[1])
)";

// Runs 200 steps through the control and through the numpy script and compares the stored results.
// The script also rounds each step to whole stored units before adding it, so both sides carry the
// same kind of rounding and should end at the same place.
TEST_F(GroupDragTest, LongDragMatchesTheTranscriptionWithoutDrift)
{
    auto point = std::make_shared<TestPoint>(Effect::EffectType::Output);
    // These are 100 and -50 in tenths, the same position that the view and the start point below
    // use.
    point->x.values = {1000};
    point->y.values = {-500};
    auto mover = place(5, {std::make_shared<TestInput>(), point});
    // Lifted 300 units towards the eye: w is not 1024, so depth matters.
    Effect::OutputView view;
    view.positionX = 100.0f;
    view.positionY = -50.0f;
    view.positionZ = -300.0f;
    const Media::Matrix4 matrix = Render::RenderObject::getScreenMatrix(view, 1920, 1080);
    Anchor::AnchorItem* item = add(Point, 0, WholeObject, point, mover);
    item->matrix = matrix;
    item->startPoint = item->currentPoint = {100.0f, -50.0f, -300.0f, 1.0f};

    // The script reads its numbers by position: 16 for the matrix, 4 for the start point, then
    // width, height and step count, the offset pairs from index 23, and last the two stored start
    // values at 423 and 424.
    std::vector<float> input(matrix.m.begin(), matrix.m.end());
    input.insert(input.end(), item->startPoint.begin(), item->startPoint.end());
    // The 200 must match the number of rounds in the loop below, since the script finds the start
    // values behind that many pairs.
    input.insert(input.end(), {960.0f, 540.0f, 200.0f});
    press(item);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> step(-9, 9);
    std::int32_t x = 0;
    std::int32_t y = 0;
    for (int k = 0; k < 200; ++k) {
        // A random walk of at most 9 pixels per step on each axis. The sums are passed on, because
        // a drag step takes the total offset from the press.
        x += step(random);
        y += step(random);
        control.procMouseDrag(x, y);
        input.push_back(static_cast<float>(x));
        input.push_back(static_cast<float>(y));
    }
    control.procMouseRelease();
    // Written as constants because the drag has already changed the values in the point itself.
    input.push_back(1000.0f);
    input.push_back(-500.0f);
    const std::vector<float> expected =
        TestSupport::parseFloats(TestSupport::runPython(kDragOracle, TestSupport::floatText(input)));
    ASSERT_EQ(expected.size(), 2u);
    // One stored unit, a tenth of a pixel, is allowed for the whole drag and not for each step.
    EXPECT_LE(std::abs(point->x.values[0] - expected[0]), 1.0f);
    EXPECT_LE(std::abs(point->y.values[0] - expected[1]), 1.0f);
}

} // namespace
