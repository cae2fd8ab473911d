// Undo groups: what a commit keeps, how the history is trimmed and how the
// redo part survives, and what undo and redo restore.

#include "undo/UndoFixture.h"

#include "effect/EffectItemNumber.h"
#include "effect/EffectItemText.h"
#include "effect/EffectUndoUpdate.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <string>

namespace UndoTest {
namespace {

using ::testing::Contains;
using ::testing::Field;

// An effect with five number items and a text, made outside the registry.
class FiveItemEffect : public Effect::EffectBase {
public:
    FiveItemEffect() : EffectBase(L"five", Effect::EffectType::Filter, 1) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FiveItemEffect>(); }
    // Declaration order fixes each item's place in items: A to E take 0 to 4 and the text takes 5.
    // The test that expects one kept copy at index 2 counts on c being third, so a new item has to
    // go after the existing ones.
    Effect::EffectItemNumber a{items, L"A", 0, 0, 1000, 1};
    Effect::EffectItemNumber b{items, L"B", 0, 0, 1000, 1};
    Effect::EffectItemNumber c{items, L"C", 0, 0, 1000, 1};
    Effect::EffectItemNumber d{items, L"D", 0, 0, 1000, 1};
    Effect::EffectItemNumber e{items, L"E", 0, 0, 1000, 1};
    Effect::EffectItemText text{items, L"text", L"hello world"};
};

class UndoService : public UndoFixture {
protected:
    // Moves object by offset frames in one undo step.
    void moveObject(const std::shared_ptr<Edit::Object>& object, std::int32_t offset)
    {
        // The step is committed when scope closes at the end of this function, so a caller can
        // check the history straight after the call. The push has to come before the fields
        // change, because it records the state that undo returns to. An offset of 0 still pushes
        // the object, but with nothing to tell before from after.
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        undo.pushObjectUpdate(object);
        object->start += offset;
        object->end += offset;
        scope.updateLayer = true;
    }
    const Undo::UndoHistory& history() { return scene().undoHistory; }
};

TEST_F(UndoService, ChangingEditAfterTwoUndosDropsTheRedoPart)
{
    auto object = createObject(0, 0, 9);
    moveObject(object, 10);
    moveObject(object, 10);
    undo.undo();
    undo.undo();
    EXPECT_EQ(object->start, 0);
    // position counts the undone groups: both moves wait for redo while the creation is still in
    // effect.
    EXPECT_EQ(history().position, 2u);

    // Three groups, less the two undone ones, plus this move leaves two. position returns to 0
    // because no undone group remains.
    moveObject(object, 5);
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(history().position, 0u);
    ASSERT_EQ(history().groups.size(), 2u); // the creation and the new move
    EXPECT_EQ(object->start, 5);
    undo.undo();
    EXPECT_EQ(object->start, 0);
}

TEST_F(UndoService, EditThatChangesNothingKeepsBothRedoSteps)
{
    auto object = createObject(0, 0, 9);
    moveObject(object, 10);
    moveObject(object, 10);
    undo.undo();
    undo.undo();
    // The edits above set the flag and undo does not clear it, so without this reset the check
    // below could not tell whether the empty move had set it.
    undo.clearModified();

    // Before and after are equal here, so the group is discarded at commit instead of replacing
    // the redo part. Both undone moves stay available and bring start back to 0 + 10 + 10 = 20.
    moveObject(object, 0);
    EXPECT_EQ(history().position, 2u);
    EXPECT_EQ(history().groups.size(), 3u);
    EXPECT_FALSE(undo.isModified());
    undo.redo();
    undo.redo();
    EXPECT_EQ(object->start, 20);
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(UndoService, HistoryKeepsAtMostUndoMaxGroups)
{
    struct Case {
        std::int32_t undoMax;
        int commits;
        std::size_t kept;
    };
    // A limit of 0 and a negative limit both keep no group at all, while the commit itself still
    // goes through.
    for (const Case& c : {Case{100, 101, 100}, Case{3, 5, 3}, Case{0, 2, 0}, Case{-1, 2, 0}}) {
        SCOPED_TRACE(c.undoMax);
        // All cases share the fixture's scene, so the groups of the previous case must go before
        // the new limit is measured.
        scene().undoHistory = {};
        undo.setUndoMax(c.undoMax);
        undo.clearModified();
        auto object = createObject(1 + c.commits % 7, 0, 0); // a group of its own, maybe trimmed
        // The creation is the first commit, which leaves c.commits - 1 moves of one frame each.
        for (int i = 1; i < c.commits; ++i)
            moveObject(object, 1);
        EXPECT_EQ(history().groups.size(), c.kept);
        EXPECT_TRUE(undo.isModified()); // set even when nothing is kept
        // Undoing all that is kept stops at the oldest group left: the
        // creation was trimmed, so the object stays on the timeline.
        while (undo.canUndo())
            undo.undo();
        // The object ends where the trimmed moves left it. With 5 commits and a limit of 3 there
        // are 4 moves, 3 of them undone, so start is 1. With 101 and 100 all 100 moves are undone
        // and start is 0. With a limit of 0 the single move stays and start is 1.
        EXPECT_EQ(object->start, c.commits - 1 - static_cast<std::int32_t>(c.kept));
        EXPECT_NE(object->layerIndex, -1);
    }
}

TEST_F(UndoService, DeleteAndUndoBringsBackTheSameObject)
{
    auto object = createObject(2, 10, 19);
    const std::uint64_t serial = object->serial;
    deleteObject(object);
    EXPECT_EQ(scene().getObjectAt(2, 15), nullptr);
    EXPECT_EQ(object->layerIndex, -1);

    undo.undo();
    const auto& back = scene().getObjectAt(2, 15);
    ASSERT_NE(back, nullptr);
    // Undo returns the very same object, not a copy with equal fields, so pointers held elsewhere
    // and the serial stay valid.
    EXPECT_EQ(back, object);
    EXPECT_EQ(back->serial, serial);
    undo.redo();
    EXPECT_EQ(scene().getObjectAt(2, 15), nullptr);
}

TEST_F(UndoService, MovingToAnotherLayerAndBackSortsTheSlots)
{
    auto first = createObject(0, 0, 9);
    auto second = createObject(1, 20, 29);
    {
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        undo.pushObjectUpdate(second);
        // Layer and frames change in one scope and thus form one step, so a single undo has to
        // restore both the old layer and the old frames.
        scene().setObjectLayer(second, 0);
        second->start = 30;
        second->end = 39;
        scope.updateLayer = true;
    }
    EXPECT_THAT(scene().getLayerObjects(0), testing::ElementsAre(first, second));
    EXPECT_TRUE(scene().getLayerObjects(1).empty());
    undo.undo();
    EXPECT_THAT(scene().getLayerObjects(1), testing::ElementsAre(second));
    EXPECT_THAT(scene().getLayerObjects(0), testing::ElementsAre(first));
    EXPECT_EQ(second->start, 20);
    undo.redo();
    EXPECT_EQ(scene().getObjectAt(0, 35), second);
}

TEST_F(UndoService, ChangingOneOfFiveItemsKeepsOnlyThatCopy)
{
    auto effect = std::make_shared<FiveItemEffect>();
    {
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        // The push takes a copy of all six items. At commit the copies of unchanged items are
        // dropped and leave null at their index, so the vectors keep their length and an index
        // still names the same item.
        undo.pushEffectUpdate(effect);
        effect->c.setValue(7, 0);
    }
    ASSERT_EQ(scene().undoHistory.groups.size(), 1u);
    // The cast is to a reference, so an undo item of another type throws std::bad_cast and fails
    // the test instead of yielding null.
    const auto& item = dynamic_cast<const Effect::EffectUpdateItem&>(*scene().undoHistory.groups.front().front());
    ASSERT_EQ(item.before.items.size(), 6u);
    for (std::size_t index = 0; index < 6; ++index) {
        EXPECT_EQ(item.before.items[index] != nullptr, index == 2) << index;
        EXPECT_EQ(item.after.items[index] != nullptr, index == 2) << index;
    }

    // Undo puts back C only: A, changed since, keeps its new value.
    effect->a.setValue(3, 0);
    // A was set outside a scope and without a push, so it has no group of its own, and its null
    // entry in this group tells undo to leave it alone.
    undo.undo();
    EXPECT_EQ(effect->c.values.at(0), 0);
    EXPECT_EQ(effect->a.values.at(0), 3);
    undo.redo();
    EXPECT_EQ(effect->c.values.at(0), 7);
}

TEST_F(UndoService, UndoAndRedoLogAndLeaveTheModifiedFlag)
{
    TestSupport::LogCapture log;
    auto object = createObject(0, 0, 9);
    moveObject(object, 3);
    // The flag is tested from both sides: cleared here, it must stay clear through undo and redo;
    // set by the later move, it must stay set through undo.
    undo.clearModified();
    undo.undo();
    EXPECT_FALSE(undo.isModified());
    undo.redo();
    EXPECT_FALSE(undo.isModified());
    moveObject(object, 3);
    EXPECT_TRUE(undo.isModified());
    undo.undo();
    EXPECT_TRUE(undo.isModified());
    EXPECT_THAT(log.lines(), Contains(Field(&TestSupport::LogCapture::Line::message, "Undo: 1")));
    EXPECT_THAT(log.lines(), Contains(Field(&TestSupport::LogCapture::Line::message, "Redo: 1")));
}

TEST_F(UndoService, NothingToUndoOpensNoScope)
{
    int objectNotifications = 0;
    hub.add<Event::EventService::ObjectsChanged>([&](const std::shared_ptr<Edit::Object>&) { ++objectNotifications; });
    // Opening a scope stops the player, which the host double records, so an empty list afterwards
    // shows that neither call opened one.
    host.calls.clear();
    undo.undo();
    undo.redo();
    EXPECT_EQ(objectNotifications, 0);
    EXPECT_TRUE(host.calls.empty()); // no scope: the player was not even stopped
}

TEST_F(UndoService, UndoInsideAnOpenScopeIsRefused)
{
    auto object = createObject(0, 0, 9);
    // createObject has closed its own scope by now, so the refusal below comes from this one
    // alone. It records no step, since beginUndo is not called.
    Edit::UpdateSection scope(edit);
    undo.undo(); // would wait for the lock this thread holds
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(scene().undoHistory.position, 0u);
}

TEST_F(UndoService, EachSceneKeepsItsOwnSteps)
{
    auto object = createObject(0, 0, 9);
    // undo, canUndo and the fixture's scene() follow the current scene, so switching scenes also
    // switches the history they work on.
    edit.updateScene(1);
    EXPECT_FALSE(undo.canUndo());
    auto other = createObject(0, 5, 6);
    edit.updateScene(0);
    undo.undo();
    EXPECT_EQ(object->layerIndex, -1);
    EXPECT_EQ(other->layerIndex, 0);
    edit.updateScene(1);
    EXPECT_TRUE(undo.canUndo());
}

TEST_F(UndoService, TextOnlyUndoActsOnlyOnAGroupOfThatTextAlone)
{
    auto effect = std::make_shared<FiveItemEffect>();
    // Each call is one group, committed when the lambda returns. With alsoNumber the group holds
    // two changed items, otherwise just the text.
    const auto editText = [&](bool alsoNumber) {
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        undo.pushEffectUpdate(effect);
        effect->text.text += L"!";
        if (alsoNumber)
            effect->a.setValue(effect->a.values.at(0) + 1, 0);
    };
    editText(true);
    undo.undoText(&effect->text);
    EXPECT_EQ(effect->text.text, L"hello world!"); // two items changed: refused
    // The refused mixed group stays in the history with this one on top. The text now ends in two
    // marks, and undoText takes back one.
    editText(false);
    undo.undoText(&effect->text);
    EXPECT_EQ(effect->text.text, L"hello world!");
    undo.redoText(&effect->text);
    EXPECT_EQ(effect->text.text, L"hello world!!");
    undo.undo();
    undo.undo(); // the Edit menu's undo takes the mixed group too
    EXPECT_EQ(effect->text.text, L"hello world");
    EXPECT_EQ(effect->a.values.at(0), 0);
}

TEST_F(UndoService, ExceptionAfterTheFirstPushStillCommitsTheChangedItems)
{
    auto object = createObject(0, 0, 9);
    EXPECT_THROW(
        {
            Edit::UpdateSection scope(edit);
            scope.beginUndo();
            undo.pushObjectUpdate(object);
            object->start = 4;
            scope.updateLayer = true;
            throw std::runtime_error("command failed");
        },
        std::runtime_error);
    EXPECT_EQ(scene().undoHistory.groups.size(), 2u);
    // The lock can be taken again, so unwinding has closed the scope. It must be released before
    // undo() runs, which needs the same lock.
    EXPECT_TRUE(edit.getEditLock().try_lock());
    edit.getEditLock().unlock();
    undo.undo();
    EXPECT_EQ(object->start, 0);
}

} // namespace
} // namespace UndoTest
