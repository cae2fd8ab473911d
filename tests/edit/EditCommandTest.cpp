// The object edit commands on the current scene: targets, pieces, the
// clipboard, gap closing, paste places, duplicate and separate audio; each
// one undo step.

#include "edit/EditCommand.h"
#include "edit/ObjectBlock.h"
#include "undo/UndoFixture.h"

#include "support/LogCapture.h"
#include "window/TimelineGeometry.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

namespace UndoTest {
namespace {

using Edit::EditCommand;
using ::testing::ElementsAre;
using Span = std::pair<std::int32_t, std::int32_t>;

using ModelTest::kMovieInput;
using ModelTest::MovieEvents;
using ModelTest::MovieInput;

// Runs the object edit commands against the current scene and compares what they leave behind: the
// spans on a layer, the clipboard's spans, the count of undo groups, the log lines and the range
// and focus events. A test places objects, sets the focus, selection or frame range, calls a
// command and then reads those results through the helpers. Spans are pairs of first and last
// frame with both ends included, so 0..9 is ten frames. Some state is static and outlives one
// test, so the constructor and destructor put it back.
class EditCommands : public UndoFixture {
protected:
    EditCommands()
    {
        registry.registry.registerEffect<MovieInput>();
        // MovieEvents keeps its track count, sound flag and received events in static members.
        // Without this reset a test that sets tracks to 3 or hasSound to 0 would change the movie
        // tests after it.
        MovieEvents::reset();
        hub.add<Event::EventService::SelectRange>(
            [this](std::int32_t first, std::int32_t last) { rangeCalls.emplace_back(first, last); });
        hub.add<Event::EventService::FocusObject>([this](const std::shared_ptr<Edit::Object>&) { ++focusCalls; });
    }
    // The geometry source is static too. Left in place, it would put the mouse over the timeline
    // for later tests, and their pastes would take layer and frame from it instead of from the
    // block and the cursor.
    ~EditCommands() override { Window::TimelineGeometry::setSource({}); }

    // The spans of the objects on layer, in frame order.
    std::vector<Span> spans(std::int32_t layer)
    {
        std::vector<Span> result;
        // An entry whose own layerIndex names another layer, or is the -1 of a removed object, is
        // left out of the result.
        for (const auto& object : scene().getLayerObjects(layer))
            if (object->layerIndex == layer)
                result.emplace_back(object->start, object->end);
        // Pairs sort by start and then by end, so the expected lists do not depend on the order in
        // which the layer stores its objects.
        std::sort(result.begin(), result.end());
        return result;
    }
    // Unlike spans(), this keeps the clipboard's own order, so the tests also check the order in
    // which the commands put pieces into it.
    std::vector<Span> clipboardSpans()
    {
        std::vector<Span> result;
        for (const auto& object : edit.getClipboard().objects)
            result.emplace_back(object->start, object->end);
        return result;
    }
    // The INFO lines of the edit commands.
    std::vector<std::string> commandLines()
    {
        // rfind with position 0 can match only at the very start, which makes it a prefix test.
        // Lines logged by other functions are dropped, so an expected list holds the commands' own
        // messages alone.
        std::vector<std::string> result;
        for (const auto& line : log.lines())
            if (line.function.rfind("Edit::EditCommand::", 0) == 0)
                result.push_back(line.message);
        return result;
    }
    void select(const std::shared_ptr<Edit::Object>& object) { scene().selection.pushSelectObject(object); }
    // Writes the two fields directly and sends no SelectRange event, so whatever rangeCalls holds
    // afterwards came from the command under test.
    void setRange(std::int32_t first, std::int32_t last)
    {
        scene().frameRangeStart = first;
        scene().frameRangeEnd = last;
    }
    // Tests compare this count before and after a command: one more means that all its changes
    // share a single undo step, an equal count means that it opened none.
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }

    TestSupport::LogCapture log;
    std::vector<Span> rangeCalls;
    int focusCalls = 0;
};

// ---- object blocks ----

TEST_F(EditCommands, PasteAtAPlaceMovesPastTheCollidingObject)
{
    createObject(3, 95, 104);
    const auto source = createObject(0, 0, 9);
    Edit::ObjectBlock block;
    block.pushCopy(*source);
    // A copy gets a serial of its own but keeps the layer of its source, which the block needs for
    // the layer distances.
    EXPECT_NE(block.objects.front()->serial, source->serial);
    EXPECT_EQ(block.objects.front()->layerIndex, 0);
    const std::size_t before = undoSteps();
    // At 100 the ten frames would be 100..109 and hit 95..104, so the copy starts one frame after
    // that end, at 105. The second paste hits 95..104 and then 105..114 in turn and ends up at
    // 115.
    block.paste(3, 100, false);
    EXPECT_THAT(spans(3), ElementsAre(Span{95, 104}, Span{105, 114}));
    EXPECT_EQ(undoSteps(), before + 1);
    // The same block pastes again, as new objects, after the first paste.
    block.paste(3, 100, false);
    EXPECT_THAT(spans(3), ElementsAre(Span{95, 104}, Span{105, 114}, Span{115, 124}));
}

TEST_F(EditCommands, BlockKeepsItsLayerDistancesAndItsGapsCountAsOccupied)
{
    Edit::ObjectBlock block;
    block.pushCopy(*createObject(2, 0, 9));
    block.pushCopy(*createObject(4, 20, 29));
    // The first layer and the earliest start of the block go to the given place and the rest keep
    // their offsets: layers 2 and 4 become 0 and 2, and start 20 becomes 520.
    block.paste(0, 500, false);
    EXPECT_THAT(spans(0), ElementsAre(Span{500, 509}));
    EXPECT_THAT(spans(2), ElementsAre(Span{0, 9}, Span{520, 529}));

    // Layer 7 holds 12..14, inside the gap between the block's two objects
    // on one layer: the whole span 0..29 collides and moves past it.
    createObject(7, 12, 14);
    Edit::ObjectBlock gapped;
    gapped.pushCopy(*createObject(6, 0, 9));
    gapped.pushCopy(*createObject(6, 20, 29));
    // The first object alone, 0..9, would fit before 12. As the span moves as one, the block
    // starts at 15 and the second object follows at 15 + 20 = 35.
    gapped.paste(7, 0, false);
    EXPECT_THAT(spans(7), ElementsAre(Span{12, 14}, Span{15, 24}, Span{35, 44}));
}

TEST_F(EditCommands, CanInsertLeavesTheDeltaOnAFreeLayerAndRaisesItOnACollision)
{
    createObject(1, 0, 50);
    Edit::ObjectBlock block;
    block.pushCopy(*createObject(0, 10, 20));
    block.updateRange();
    // layerDelta is both input and output. The block is 10..20 from layer 0, so delta 2 means the
    // empty layer 2 and stays as it is, while delta 1 means layer 1, where 0..50 overlaps; the
    // refusal raises it to 2 for the caller's next try.
    std::int32_t layerDelta = 2;
    EXPECT_TRUE(block.canInsert(0, layerDelta));
    EXPECT_EQ(layerDelta, 2);
    layerDelta = 1;
    EXPECT_FALSE(block.canInsert(0, layerDelta));
    EXPECT_EQ(layerDelta, 2);
    // Moved past layer 1's object in time, the same layer fits.
    layerDelta = 1;
    // A frame delta of 41 moves 10..20 to 51..61, the first place clear of the object that ends at
    // 50. With 40 the two would still share frame 50.
    EXPECT_TRUE(block.canInsert(41, layerDelta));
    EXPECT_EQ(layerDelta, 1);
}

TEST_F(EditCommands, BlockPastTheLastLayerIsRefusedWhole)
{
    Edit::ObjectBlock block;
    block.pushCopy(*createObject(0, 0, 9));
    block.pushCopy(*createObject(2, 0, 9));
    const std::size_t before = undoSteps();
    // The block spans layers 0 and 2, so its first object would fit on the last layer but one
    // while the second would land one past the last. The refusal must come before the first object
    // is placed, or half a block would stay behind.
    EXPECT_THROW(block.insert(Edit::kMaxLayerIndex - 1, 0, false), std::exception);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_TRUE(spans(Edit::kMaxLayerIndex - 1).empty()) << "no part of the block is placed";
    // Duplicating or pasting where the copies would pass the last layer does
    // nothing.
    const auto last = createObject(Edit::kMaxLayerIndex, 0, 9);
    scene().setFocusObject(last);
    EditCommand::duplicateObject();
    block.paste(Edit::kMaxLayerIndex - 1, 0, false);
    EditCommand::copyObject();
    EditCommand::pasteObject();
    EXPECT_THAT(spans(Edit::kMaxLayerIndex), ElementsAre(Span{0, 9}));
    // The one extra step is the creation of the object on the last layer. The duplicate and both
    // pastes add none.
    EXPECT_EQ(undoSteps(), before + 1);
}

TEST_F(EditCommands, GroupedCopiesFormNewGroupsOfTheirOwn)
{
    const auto a = createObject(0, 0, 9);
    const auto b = createObject(1, 0, 9);
    auto group = std::make_shared<Edit::Group>();
    a->joinGroup(group);
    b->joinGroup(group);
    Edit::ObjectBlock block;
    block.pushCopy(*a);
    block.pushCopy(*b);
    EXPECT_EQ(group->getMembers().size(), 2u) << "clipboard copies are no members";
    // The copies must remember that they belonged together without joining the old group. The
    // paste then gives them one new group, so the originals and the copies stay independent of
    // each other.
    block.paste(0, 100, false);
    const auto& copyA = scene().getObjectAt(0, 100);
    const auto& copyB = scene().getObjectAt(1, 100);
    ASSERT_TRUE(copyA && copyB);
    EXPECT_TRUE(copyA->group);
    EXPECT_EQ(copyA->group, copyB->group);
    EXPECT_NE(copyA->group, group);
}

TEST_F(EditCommands, ObjectListRangeCoversEveryLayer)
{
    EXPECT_EQ(Edit::getObjectListRange({}).layerRanges.size(), 0u);
    // Layer 4 is given twice, with the later object first. Its entry must take the smallest start
    // and the largest end of the two, 0 and 40, rather than the values of whichever came last.
    const auto range = Edit::getObjectListRange(
        {createObject(4, 30, 40), createObject(2, 10, 20), createObject(4, 0, 5), createObject(3, 50, 60)});
    EXPECT_EQ(range.firstLayer, 2);
    EXPECT_EQ(range.lastLayer, 4);
    EXPECT_EQ(range.firstFrame, 0);
    EXPECT_EQ(range.lastFrame, 60);
    EXPECT_EQ(range.layerRanges.at(4).firstStart, 0);
    EXPECT_EQ(range.layerRanges.at(4).lastEnd, 40);
}

// ---- targets and logs ----

TEST_F(EditCommands, CommandsWithoutTargetsLogNothingAndOpenNoScope)
{
    const auto object = createObject(0, 0, 99);
    deleteObject(object);
    scene().setFocusObject(object); // off the timeline: no target
    const std::size_t before = undoSteps();
    log.clear();
    // With a range set, cutObject(true) and trimObject have something to work on except a target.
    // They must give up before they reset the range, which is why rangeCalls is expected to stay
    // empty.
    setRange(10, 19);
    EditCommand::deleteObject();
    EditCommand::splitObject(50);
    EditCommand::cutObject(true);
    EditCommand::trimObject();
    EditCommand::copyObject();
    EditCommand::duplicateObject();
    EditCommand::separateAudioObject();
    EditCommand::pasteObject(); // empty clipboard
    EditCommand::pasteObject(0, 0);
    EXPECT_TRUE(commandLines().empty());
    EXPECT_EQ(undoSteps(), before);
    EXPECT_TRUE(rangeCalls.empty());
}

TEST_F(EditCommands, SelectionWinsOverTheFocusAndIsClearedByDelete)
{
    const auto focus = createObject(0, 0, 9);
    const auto selected = createObject(1, 0, 9);
    scene().setFocusObject(focus);
    select(selected);
    log.clear();
    // The selected object goes and the focused one stays. Both records of the selection have to be
    // cleared, the scene's list and the object's own selected mark, or the removed object would
    // still count as selected.
    EditCommand::deleteObject();
    EXPECT_EQ(selected->layerIndex, -1);
    EXPECT_EQ(focus->layerIndex, 0);
    EXPECT_TRUE(scene().selection.objects.empty());
    EXPECT_EQ(selected->selected, 0);
    EXPECT_THAT(commandLines(), ElementsAre("delete object num=1"));
    // Undo puts the same object back on its layer, as the pointer held here shows.
    undo.undo();
    EXPECT_EQ(selected->layerIndex, 1);
    EXPECT_THAT(spans(1), ElementsAre(Span{0, 9}));
}

// ---- split ----

TEST_F(EditCommands, SplitOutsideTheObjectDoesNothingForIt)
{
    const auto object = createObject(0, 0, 99);
    scene().setFocusObject(object);
    // The split frame becomes the first frame of the right piece. Frame 0 would leave nothing on
    // the left and frame 100, one past the end, nothing on the right, so neither may split or open
    // an undo step.
    for (std::int32_t frame : {0, 100}) {
        const std::size_t before = undoSteps();
        EditCommand::splitObject(frame);
        EXPECT_THAT(spans(0), ElementsAre(Span{0, 99})) << frame;
        EXPECT_EQ(undoSteps(), before) << frame;
    }
}

TEST_F(EditCommands, SplitAtOneGivesOneFramePieceMovesTheFocusAndUndoRestores)
{
    const auto object = createObject(0, 0, 99);
    const std::uint64_t serial = object->serial;
    scene().setFocusObject(object);
    // Setting the focus in the preparation can send the event as well, so counting starts again
    // here and the 1 below belongs to the split.
    focusCalls = 0;
    log.clear();
    EditCommand::splitObject(1);
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 0}, Span{1, 99}));
    ASSERT_TRUE(scene().getFocusObject());
    EXPECT_EQ(scene().getFocusObject()->start, 1);
    EXPECT_EQ(focusCalls, 1);
    EXPECT_THAT(commandLines(), ElementsAre("split object num=1 frame=1"));
    undo.undo();
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 99}));
    // Equal spans alone would not tell the original from a piece stretched back to 0..99; the
    // serial does.
    EXPECT_EQ(scene().getObjectAt(0, 50)->serial, serial);
}

TEST_F(EditCommands, SplitOfAGroupMakesALeftGroupAndARightGroup)
{
    const auto a = createObject(0, 0, 99);
    const auto b = createObject(1, 0, 99);
    auto group = std::make_shared<Edit::Group>();
    a->joinGroup(group);
    b->joinGroup(group);
    select(a);
    select(b);
    // Each side gets a group of its own, so the left pieces can later be moved without the right
    // ones. Keeping the old group would tie all four pieces together.
    EditCommand::splitObject(50);
    const auto& leftA = scene().getObjectAt(0, 10);
    const auto& leftB = scene().getObjectAt(1, 10);
    const auto& rightA = scene().getObjectAt(0, 60);
    const auto& rightB = scene().getObjectAt(1, 60);
    ASSERT_TRUE(leftA && leftB && rightA && rightB);
    EXPECT_TRUE(leftA->group && rightA->group);
    EXPECT_EQ(leftA->group, leftB->group);
    EXPECT_EQ(rightA->group, rightB->group);
    EXPECT_NE(leftA->group, rightA->group);
    EXPECT_NE(leftA->group, group);
    EXPECT_EQ(scene().selection.objects.size(), 2u) << "split keeps the selection";
    undo.undo();
    // Undo brings back the original objects themselves, not equal copies, and they are in their
    // old group again.
    EXPECT_EQ(scene().getObjectAt(0, 10), a);
    EXPECT_EQ(scene().getObjectAt(1, 60), b);
    EXPECT_EQ(a->group, group);
    EXPECT_EQ(b->group, group);
}

TEST_F(EditCommands, SplitSendsTheCutEventWithTheSourceToBothPieces)
{
    const auto movie = scene().createObjectByEffect(kMovieInput, 0, 0, 99);
    // The object was created outside an update scope, so the layers are rebuilt by hand before a
    // command looks at them.
    scene().rebuildLayers();
    scene().setFocusObject(movie);
    EditCommand::splitObject(30);
    // The second value of the event is the address of the source object. Both pieces receive the
    // same one, and the local pointer keeps that object alive so that the address stays
    // meaningful.
    const auto source = reinterpret_cast<std::intptr_t>(movie.get());
    EXPECT_THAT(MovieEvents::received, ElementsAre(std::pair{3, source}, std::pair{3, source}));
}

// ---- cut, range cut, trim ----

TEST_F(EditCommands, CutWithGapClosingMovesLaterObjectsBySumOfCutLengths)
{
    const auto first = createObject(0, 0, 9);
    const auto second = createObject(0, 20, 29);
    createObject(0, 40, 49);
    select(first);
    select(second);
    log.clear();
    const std::size_t before = undoSteps();
    // No frame range is set, so whole objects are cut. Both are ten frames long, and the object at
    // 40 moves back by 20 to 20..29; the free frames 10..19 between the cut objects are not
    // counted.
    EditCommand::cutObject(true);
    EXPECT_THAT(spans(0), ElementsAre(Span{20, 29}));
    EXPECT_THAT(clipboardSpans(), ElementsAre(Span{0, 9}, Span{20, 29}));
    // The cut fills the clipboard through the copy command, which logs a line of its own.
    EXPECT_THAT(commandLines(), ElementsAre("cut object num=2", "copy object num=2"));
    EXPECT_EQ(undoSteps(), before + 1);
    undo.undo();
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 9}, Span{20, 29}, Span{40, 49}));
}

TEST_F(EditCommands, RangeCutLeavesBothEndsAndClosesTheGap)
{
    const auto object = createObject(0, 0, 99);
    createObject(0, 150, 159);
    scene().setFocusObject(object);
    scene().cursorFrame = 50;
    setRange(10, 19);
    log.clear();
    // The range 10..19 is ten frames, both ends included. The left piece 0..9 stays, the right
    // piece 20..99 moves to 10..89, the later object goes from 150 to 140 and the cursor from 50
    // to 40.
    EditCommand::cutObject(true);
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 9}, Span{10, 89}, Span{140, 149}));
    EXPECT_THAT(clipboardSpans(), ElementsAre(Span{10, 19}));
    EXPECT_EQ(scene().cursorFrame, 40);
    // A start and end of -1 mean that there is no range. Its frames are gone after the gap is
    // closed, so the command resets it and sends one event with the same pair.
    EXPECT_EQ(scene().frameRangeStart, -1);
    EXPECT_EQ(scene().frameRangeEnd, -1);
    EXPECT_THAT(rangeCalls, ElementsAre(Span{-1, -1}));
    EXPECT_THAT(commandLines(), ElementsAre("cut range object num=1"));
    ASSERT_TRUE(scene().getFocusObject());
    EXPECT_EQ(scene().getFocusObject()->end, 89) << "the right-hand kept piece";
    undo.undo();
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 99}, Span{150, 159}));
    EXPECT_EQ(scene().getObjectAt(0, 0), object);
}

TEST_F(EditCommands, RangeCutCasesWithoutGapClosing)
{
    // [10, 19] over: an object across its start, one across its end, one
    // inside and one outside.
    struct Case {
        Span object;
        std::vector<Span> stays;
        std::vector<Span> clipped;
    };
    const std::vector<Case> cases = {
        {{0, 14}, {{0, 9}}, {{10, 14}}}, {{15, 30}, {{20, 30}}, {{15, 19}}}, {{11, 18}, {}, {{11, 18}}},
        {{40, 50}, {{40, 50}}, {}},      {{10, 19}, {}, {{10, 19}}},
    };
    for (const Case& each : cases) {
        // Each case starts on an empty scene, so spans(0) shows only its own pieces. The clipboard
        // must hold this case's pieces alone as well: for 40..50, outside the range, it is
        // expected to be empty.
        scene().clear();
        const auto object = createObject(0, each.object.first, each.object.second);
        scene().setFocusObject(object);
        setRange(10, 19);
        rangeCalls.clear();
        EditCommand::cutObject(false);
        EXPECT_EQ(spans(0), each.stays) << each.object.first;
        EXPECT_EQ(clipboardSpans(), each.clipped) << each.object.first;
        EXPECT_EQ(scene().frameRangeStart, 10) << "without gap closing the range stays";
        EXPECT_TRUE(rangeCalls.empty());
    }
}

TEST_F(EditCommands, RangeCutKeepsGroupOfKeptPieces)
{
    const auto a = createObject(0, 0, 99);
    const auto b = createObject(1, 0, 99);
    auto group = std::make_shared<Edit::Group>();
    a->joinGroup(group);
    b->joinGroup(group);
    select(a);
    select(b);
    setRange(10, 19);
    EditCommand::cutObject(false);
    // Here the kept pieces on both sides stay in the source's group, whereas a split gives each
    // side a new one.
    EXPECT_EQ(scene().getObjectAt(0, 5)->group, group);
    EXPECT_EQ(scene().getObjectAt(0, 50)->group, group);
    EXPECT_EQ(scene().getObjectAt(1, 50)->group, group);
    EXPECT_TRUE(scene().selection.objects.empty());
}

// A cut given its object as a slot of the layer it cuts: the pieces grow
// that layer (here from its full capacity, so every slot moves), and the
// source is still the one read for its group and taken off.
TEST_F(EditCommands, CutOfAnObjectGivenAsASlotOfItsLayer)
{
    const auto object = createObject(0, 0, 99);
    auto group = std::make_shared<Edit::Group>();
    object->joinGroup(group);
    auto& slot = scene().getLayerSlot(0).objects;
    // shrink_to_fit is only a request, hence the check below. With capacity equal to size the
    // first piece added forces the vector to reallocate, and a reference to slot.front() no longer
    // refers to a live element after that.
    slot.shrink_to_fit();
    ASSERT_EQ(slot.capacity(), slot.size());
    Edit::ObjectBlock clipboard;
    {
        // cutObjectMiddle works inside its caller's update scope, so the test opens the undo step
        // and asks for the layer update itself. The inner block ends the scope before the results
        // are read.
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        scope.beginUndo();
        // The 20 is the first frame kept on the right, not the last one cut: the middle is 10..19
        // and the pieces are 0..9 and 20..99.
        EXPECT_TRUE(EditCommand::cutObjectMiddle(scope, slot.front(), 10, 20, clipboard));
    }
    EXPECT_EQ(object->layerIndex, -1);
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 9}, Span{20, 99}));
    ASSERT_EQ(clipboard.objects.size(), 1u);
    EXPECT_EQ(clipboard.objects.front()->start, 10);
    EXPECT_EQ(scene().getObjectAt(0, 5)->group, group);
    EXPECT_EQ(scene().getObjectAt(0, 50)->group, group);
}

TEST_F(EditCommands, TrimKeepsTheRangeAtTheFormerStart)
{
    const auto object = createObject(0, 0, 99);
    const auto inside = createObject(1, 12, 15);
    createObject(2, 5, 30);
    select(object);
    select(inside);
    select(scene().getObjectAt(2, 10));
    setRange(10, 19);
    log.clear();
    // Frames 10..19 of each object are kept and moved to where the object began: 0..99 becomes
    // 0..9 and 5..30 becomes 5..14. The cut-off ends go to the clipboard with their old frames,
    // left before right. The object inside the range adds nothing there but still counts in the
    // logged number.
    EditCommand::trimObject();
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 9}));
    EXPECT_THAT(spans(1), ElementsAre(Span{12, 15})) << "an object inside the range stays";
    EXPECT_THAT(spans(2), ElementsAre(Span{5, 14}));
    EXPECT_THAT(clipboardSpans(), ElementsAre(Span{0, 9}, Span{20, 99}, Span{5, 9}, Span{20, 30}));
    EXPECT_THAT(commandLines(), ElementsAre("clip object num=3"));
    EXPECT_THAT(rangeCalls, ElementsAre(Span{-1, -1}));
    undo.undo();
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 99}));
    EXPECT_THAT(spans(2), ElementsAre(Span{5, 30}));
}

// ---- copy, paste, duplicate ----

TEST_F(EditCommands, PasteWithTheMouseOutsidePastesAtTheBlocksFramesBelowIt)
{
    const auto a = createObject(1, 10, 19);
    const auto b = createObject(2, 15, 30);
    select(a);
    select(b);
    EditCommand::copyObject();
    scene().selection.clear();
    // Frame 12 lies within the block's 10..30, so the paste keeps the block's own frames and looks
    // for free layers instead of starting at the cursor.
    scene().cursorFrame = 12;
    log.clear();
    EditCommand::pasteObject();
    // Shifted by the span (1), then once more past layer 2's own object.
    EXPECT_THAT(spans(3), ElementsAre(Span{10, 19}));
    EXPECT_THAT(spans(4), ElementsAre(Span{15, 30}));
    EXPECT_THAT(commandLines(), ElementsAre("paste object num=2"));
    EXPECT_EQ(edit.getClipboard().size(), 2u);

    // A cursor outside the span pastes at the cursor, shifted by the span
    // alone where nothing collides there.
    scene().cursorFrame = 200;
    // The earliest start, 10, goes to 200, so everything moves by 190 frames and 15..30 becomes
    // 205..220. Pasting does not empty the clipboard, which is why the second paste works without
    // another copy.
    EditCommand::pasteObject();
    EXPECT_THAT(spans(2), ElementsAre(Span{15, 30}, Span{200, 209}));
    EXPECT_THAT(spans(3), ElementsAre(Span{10, 19}, Span{205, 220}));
}

TEST_F(EditCommands, PasteWithTheMouseOverTheTimelineTakesThePlaceFromIt)
{
    EditCommand::copyObject(); // nothing to copy: the clipboard stays empty
    select(createObject(0, 0, 9));
    EditCommand::copyObject();
    Window::TimelineGeometry::setSource([](Window::TimelineGeometry& geometry) {
        geometry.left = 100;
        geometry.top = 20;
        geometry.width = 500;
        geometry.height = 300;
        geometry.originX = 100;
        geometry.originY = 20;
        geometry.layerHeight = 30;
        geometry.firstLayer = 2;
        geometry.firstFrame = 40;
        geometry.zoom = 5000; // two frames per pixel
        // Ten pixels right of the origin at two frames each, plus the first visible frame 40, give
        // frame 60. The mouse is 65 pixels below the origin, which is two whole layers of 30, and
        // with the first visible layer 2 that makes layer 4.
        geometry.mouseX = 110;
        geometry.mouseY = 85;
        return true;
    });
    EditCommand::pasteObject();
    EXPECT_THAT(spans(4), ElementsAre(Span{60, 69}));
}

TEST_F(EditCommands, DuplicateLandsOnTheNearestFreeLayersBelowAndKeepsTheClipboard)
{
    const auto a = createObject(0, 0, 9);
    createObject(1, 5, 8);
    scene().setFocusObject(a);
    EditCommand::copyObject();
    // Holding this pointer keeps the copy alive, so the comparison below cannot succeed by a new
    // object reusing its address.
    const auto clipboardCopy = edit.getClipboard().objects.front();
    log.clear();
    // Layer 1 holds 5..8, which overlaps 0..9, so the search goes on to layer 2.
    EditCommand::duplicateObject();
    EXPECT_THAT(spans(2), ElementsAre(Span{0, 9}));
    EXPECT_EQ(edit.getClipboard().objects.front(), clipboardCopy);
    EXPECT_THAT(commandLines(), ElementsAre("duplicate object num=1"));
}

// ---- separate audio ----

TEST_F(EditCommands, SeparateAudioFillsTheFreeLayersBelowOneTrackEach)
{
    const auto movie = scene().createObjectByEffect(kMovieInput, 3, 100, 199);
    scene().createObjectByEffect(ModelTest::kVideoInput, 5, 150, 160);
    scene().rebuildLayers();
    scene().setFocusObject(movie);
    MovieEvents::tracks = 2;
    ASSERT_TRUE(EditCommand::isSeparateAudioObject());
    log.clear();
    const std::size_t before = undoSteps();
    EditCommand::separateAudioObject();
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_THAT(commandLines(), ElementsAre("separate audio layer=3"));
    // Layer 5 is taken by 150..160, which overlaps the movie's 100..199, so the two tracks go to
    // layers 4 and 6. Each sound object has the length of the movie.
    for (std::int32_t layer : {4, 6}) {
        const auto& sound = scene().getObjectAt(layer, 100);
        ASSERT_TRUE(sound) << layer;
        EXPECT_EQ(sound->end, 199);
        ASSERT_GE(sound->effects.size(), 2u);
        EXPECT_EQ(std::wstring(sound->effects[1]->name), L"音声再生");
    }
    // The movie's own second effect is replaced as well, in the same undo step as the new objects;
    // the single undo below has to bring its former name back.
    EXPECT_EQ(std::wstring(movie->effects[1]->name), L"標準描画");
    // One event for each track, with the track index, counted from 0, as the second value.
    EXPECT_THAT(MovieEvents::received, ElementsAre(std::pair{6, 0}, std::pair{6, 1}));
    undo.undo();
    EXPECT_TRUE(spans(4).empty());
    EXPECT_TRUE(spans(6).empty());
    EXPECT_EQ(std::wstring(movie->effects[1]->name), L"映像再生");
}

TEST_F(EditCommands, SeparateAudioTracksNeverShareALayer)
{
    // Every layer below is free: three tracks land on 1, 2 and 3, never two
    // on one layer.
    const auto movie = scene().createObjectByEffect(kMovieInput, 0, 0, 50);
    scene().rebuildLayers();
    scene().setFocusObject(movie);
    MovieEvents::tracks = 3;
    // A sound object just placed must count as occupying its layer when the next track looks for
    // one. Otherwise all three would find layer 1 free and overlap at 0..50.
    EditCommand::separateAudioObject();
    EXPECT_THAT(spans(1), ElementsAre(Span{0, 50}));
    EXPECT_THAT(spans(2), ElementsAre(Span{0, 50}));
    EXPECT_THAT(spans(3), ElementsAre(Span{0, 50}));
    EXPECT_TRUE(spans(4).empty());
}

TEST_F(EditCommands, SeparateAudioNeedsOneMovieWithSound)
{
    const auto movie = scene().createObjectByEffect(kMovieInput, 0, 0, 50);
    const auto video = createObject(1, 0, 50);
    scene().rebuildLayers();
    scene().setFocusObject(video);
    EXPECT_FALSE(EditCommand::isSeparateAudioObject());
    scene().setFocusObject(movie);
    MovieEvents::hasSound = 0;
    EXPECT_FALSE(EditCommand::isSeparateAudioObject());
    // The sound is switched on again so that the last refusal can come only from the number of
    // targets.
    MovieEvents::hasSound = 1;
    select(movie);
    select(video);
    EXPECT_FALSE(EditCommand::isSeparateAudioObject()) << "two targets";
}

} // namespace
} // namespace UndoTest
