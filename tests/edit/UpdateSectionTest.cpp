// The edit scope: the order of its closing steps, the lock around them, the
// dropped focus object and the refused nested opening.

#include "undo/UndoFixture.h"

#include <gmock/gmock.h>

#include <string>
#include <thread>
#include <vector>

namespace UndoTest {
namespace {

using ::testing::ElementsAre;

// Records which listener lists fire when an edit scope closes, in what order, and whether the edit
// lock was still held at that moment.
class UpdateSection : public UndoFixture {
protected:
    // Notes each list called, and whether another thread could take the
    // lock shared while it ran.
    void recordLists()
    {
        // A list that runs under the lock is recorded with " locked" appended, so comparing
        // against bare names checks the order and the released lock together.
        const auto note = [this](std::string name) {
            bool free = false;
            // The probe needs its own thread, since the question is whether someone other than the
            // notifying thread could get in.
            std::thread reader([&] {
                free = edit.getEditLock().try_lock_shared();
                if (free)
                    edit.getEditLock().unlock_shared();
            });
            reader.join();
            calls.push_back(name + (free ? "" : " locked"));
        };
        // Copying `note` matters: these listeners run after recordLists() has returned and its
        // locals are gone.
        hub.add<Event::EventService::CursorFrame>([=](std::int32_t) { note("0"); });
        hub.add<Event::EventService::FocusObject>([=, this](const std::shared_ptr<Edit::Object>& object) {
            focusArguments.push_back(object);
            note("3");
        });
        hub.add<Event::EventService::CurrentScene>([=](std::int32_t) { note("5"); });
        hub.add<Event::EventService::ObjectsChanged>([=](const std::shared_ptr<Edit::Object>&) { note("9"); });
        hub.add<Event::EventService::LayersChanged>([=] { note("10"); });
    }

    std::vector<std::string> calls;
    // One entry for each "3" in `calls`; a null object is kept as an entry.
    std::vector<std::shared_ptr<Edit::Object>> focusArguments;
};

TEST_F(UpdateSection, ListsRunInOrderAfterTheLockIsReleased)
{
    recordLists();
    {
        Edit::UpdateSection scope(edit);
        EXPECT_FALSE(edit.getEditLock().try_lock_shared());
        // Flags are set in ascending order, yet the lists are expected as 9, 10, 5, 3, 0, so the
        // sequence comes from the closing and not from the setting.
        for (std::size_t flag = 7; flag < Edit::UpdateSection::kFlagCount; ++flag)
            scope.setFlag(flag);
    }
    EXPECT_THAT(calls, ElementsAre("9", "10", "5", "3", "0"));
}

TEST_F(UpdateSection, ScopeWithoutFlagsNotifiesAndCommitsNothing)
{
    recordLists();
    auto object = createObject(0, 0, 9);
    // Creating the object may itself notify and call the host, so both records are emptied and the
    // group count is taken only afterwards.
    calls.clear();
    host.calls.clear();
    const std::size_t groups = scene().undoHistory.groups.size();
    {
        Edit::UpdateSection scope(edit);
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(scene().undoHistory.groups.size(), groups);
    // It stopped the player (without returning to the start) and nothing else.
    EXPECT_THAT(host.calls, ElementsAre("stopPlayer 0"));
    // An exclusive attempt succeeds only if the closed scope left no hold of either kind.
    EXPECT_TRUE(edit.getEditLock().try_lock());
    edit.getEditLock().unlock();
}

TEST_F(UpdateSection, DeletedFocusObjectIsDroppedAndTheFocusListenersHearIt)
{
    auto object = createObject(1, 0, 9);
    edit.setFocusObject(object);
    // Listening starts after the focus is set, because setFocusObject() outside a scope would add
    // a "3" of its own.
    recordLists();
    {
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true; // notifyFocus left unset
        takeOff(scene(), *object);
    }
    EXPECT_EQ(scene().getFocusObject(), nullptr);
    EXPECT_THAT(calls, ElementsAre("3"));
    ASSERT_EQ(focusArguments.size(), 1u);
    EXPECT_EQ(focusArguments[0], nullptr);
}

TEST_F(UpdateSection, NestedOpeningIsRefusedInsteadOfDeadlocking)
{
    Edit::UpdateSection outer(edit);
    // The constructor throws, so no destructor runs for `inner` and the outer scope must still
    // count as open.
    EXPECT_THROW(Edit::UpdateSection inner(edit), std::runtime_error);
    EXPECT_TRUE(Edit::UpdateSection::isOpen());
}

TEST_F(UpdateSection, FocusIsSetOutsideAScopeOnlyWhenItChanges)
{
    auto object = createObject(0, 0, 9);
    recordLists();
    edit.setFocusObject(object);
    // The same object again: two calls, but a single "3".
    edit.setFocusObject(object);
    EXPECT_THAT(calls, ElementsAre("3"));
}

} // namespace
} // namespace UndoTest
