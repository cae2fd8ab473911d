/*
 * Records edits as groups of undo items and replays them on the history it was given. Between
 * beginUndo and commitUndo the push methods gather items in pending_; the commit asks each item
 * whether its target changed and puts those that say yes at the front of the history as one group.
 * The history's position counts the undone groups at the front: groups[position] is the next to
 * undo, groups[position - 1] the next to redo. Undo and redo move that position by one and pass
 * the group to runGroup, which restores the items inside a single edit scope.
 */
#include "undo/UndoService.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/ObjectUndo.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectUndoUpdate.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <atomic>
#include <utility>

namespace Undo {

namespace {

std::atomic<UndoService*> currentService{nullptr};

} // namespace

UndoService::UndoService() : binding_(config_, Setting::SettingServiceSystem::getMainIni())
{
    // Published in the body, when the members are built and the settings read. A second service
    // throws from singleInstance_ before it gets here, so it can't displace the first.
    currentService.store(this);
}

UndoService::~UndoService()
{
    UndoService* expected = this;
    // Clears the pointer only while it still names this service. On a mismatch the call overwrites
    // its first argument, hence the local copy.
    currentService.compare_exchange_strong(expected, nullptr);
}

UndoService* UndoService::current()
{
    return currentService.load();
}

// ---- recording ----

void UndoService::beginUndo()
{
    inGroup_ = 1;
    pending_.clear();
}

void UndoService::commitUndo()
{
    inGroup_ = 0;
    UndoGroup group;
    group.reserve(pending_.size());
    // Pending is emptied before any commit can throw, so a failing item
    // never leaves half a group behind for the next edit.
    std::vector<std::unique_ptr<UndoItem>> items = std::move(pending_);
    pending_.clear();
    for (auto& item : items) {
        // An item built on UndoItemTemplate captures its after state in this call, so the target
        // must have its final state by now. Items that report no change stay in the local vector
        // and are freed with it.
        if (item->commit())
            group.push_back(std::move(item));
    }
    if (group.empty() || history_ == nullptr)
        return;
    // A new change makes the undone groups unreachable.
    for (; history_->position > 0; --history_->position)
        history_->groups.pop_front();
    // With groups D, C, B, A and position 2, the loop has dropped D and C; the new group E goes in
    // front of B, and position 0 makes E the next to undo.
    history_->groups.push_front(std::move(group));
    // A negative maximum would turn into a huge limit in the cast, so it counts as 0. The group
    // just added is then dropped as well, yet modified_ is still set, because the edit did take
    // place.
    const std::size_t keep = undoMax_ > 0 ? static_cast<std::size_t>(undoMax_) : 0;
    while (history_->groups.size() > keep)
        history_->groups.pop_back();
    modified_ = 1;
}

template <class Item>
void UndoService::push(std::unique_ptr<Item> item)
{
    // Captured before the append: if this throws, pending_ is unchanged and the item is freed by
    // its pointer.
    item->storeBefore();
    pending_.push_back(std::move(item));
}

void UndoService::pushObjectUpdate(const std::shared_ptr<Edit::Object>& object)
{
    push(std::make_unique<Edit::ObjectUpdateItem>(object));
}

void UndoService::pushObjectCreate(const std::shared_ptr<Edit::Object>& object)
{
    // Bypasses push(), whose storeBefore would read the object's present state. The index -1
    // stands for an object that is not on the timeline.
    auto item = std::make_unique<Edit::ObjectCreateDeleteItem>(object);
    item->before.layerIndex = -1;
    item->after.layerIndex = -1;
    pending_.push_back(std::move(item));
}

void UndoService::pushObjectCreateDelete(const std::shared_ptr<Edit::Object>& object)
{
    auto item = std::make_unique<Edit::ObjectCreateDeleteItem>(object);
    // The before state is the real place on the timeline, which undo needs to put the object back;
    // only the after side is preset to -1.
    item->storeBefore();
    item->after.layerIndex = -1;
    pending_.push_back(std::move(item));
}

void UndoService::pushObjectSection(const std::shared_ptr<Edit::Object>& object)
{
    push(std::make_unique<Edit::ObjectSectionItem>(object));
    // An object with three effects yields four items. Redo restores the section offsets first and
    // the effects after them; undo runs the other way and restores the offsets last.
    for (const auto& effect : object->effects)
        pushEffectUpdate(effect);
}

void UndoService::pushObjectGroup(const std::shared_ptr<Edit::Object>& object)
{
    push(std::make_unique<Edit::ObjectGroupItem>(object));
}

void UndoService::pushObjectEffect(const std::shared_ptr<Edit::Object>& object)
{
    push(std::make_unique<Edit::ObjectEffectItem>(object));
}

void UndoService::pushObjectFlag(const std::shared_ptr<Edit::Object>& object)
{
    push(std::make_unique<Edit::ObjectFlagItem>(object));
}

void UndoService::pushObjectLayerRange(const std::shared_ptr<Edit::Object>& object)
{
    push(std::make_unique<Edit::ObjectLayerRangeItem>(object));
}

void UndoService::pushEffectUpdate(const std::shared_ptr<Effect::EffectBase>& effect)
{
    push(std::make_unique<Effect::EffectUpdateItem>(effect));
}

void UndoService::pushLayerUpdate(const std::shared_ptr<Edit::Layer>& layer)
{
    push(std::make_unique<Edit::LayerUpdateItem>(layer));
}

void UndoService::pushLayerMove(const std::shared_ptr<Edit::Layer>& layer)
{
    auto item = std::make_unique<Edit::LayerMoveItem>(layer);
    item->storeBefore();
    pushItem(std::move(item));
}

void UndoService::pushLayerCreateDelete(const std::shared_ptr<Edit::Layer>& layer, std::int32_t previousIndex)
{
    auto item = std::make_unique<Edit::LayerCreateDeleteItem>(layer);
    // Taken from the caller instead of storeBefore, so the index the layer reports at this moment
    // plays no part.
    item->before.layerIndex = previousIndex;
    pushItem(std::move(item));
}

void UndoService::pushItem(std::unique_ptr<UndoItem> item)
{
    // commitUndo and runGroup call through the items without a check, so a null must not enter the
    // list.
    if (item)
        pending_.push_back(std::move(item));
}

// ---- undo and redo ----

bool UndoService::canUndo() const
{
    // With three groups, position 3 means that all are undone and nothing is left to undo.
    return history_ != nullptr && history_->position < history_->groups.size();
}

bool UndoService::canRedo() const
{
    return history_ != nullptr && history_->position > 0;
}

bool UndoService::canOpenScope(const char* place)
{
    // runGroup dereferences the edit service unchecked and relies on this test. The callers make
    // it before they move the position, so a refusal leaves the history as it was.
    if (Edit::EditService::current() == nullptr)
        return false;
    if (Edit::UpdateSection::isOpen()) {
        // Undo from inside an edit (a shortcut reaching a nested event loop)
        // would wait for the lock its own thread holds.
        System::Log::error(place, "edit scope already open.");
        return false;
    }
    return true;
}

void UndoService::runGroup(UndoGroup& group, bool forward, bool textOnly)
{
    Edit::UpdateSection scope(*Edit::EditService::current());
    scope.notifyObject = true;
    scope.updateTimeSetting = true;
    if (forward) {
        for (auto& item : group)
            item->redo(scope);
    } else {
        // Backwards, so that each item finds the state its own change left, with the later changes
        // of the group already taken back.
        for (auto it = group.rbegin(); it != group.rend(); ++it)
            (*it)->undo(scope);
    }
    // Done after the items have run: restoring an item sets flags on the scope, which would undo
    // an earlier clearing.
    if (textOnly) {
        // The text window made the change itself: it is not rebuilt.
        scope.updateEffect = false;
        scope.updateTimeSetting = false;
        scope.updateColorSetting = false;
    }
}

void UndoService::undo()
{
    if (!canUndo() || !canOpenScope("Undo::UndoService::undo"))
        return;
    // From position 0 this takes groups[0], the newest, and leaves position 1, which makes the
    // same group the next to redo.
    UndoGroup& group = history_->groups[history_->position++];
    System::Log::info("Undo::UndoService::undo", "Undo: %d", static_cast<int>(group.size()));
    runGroup(group, false, false);
}

void UndoService::redo()
{
    if (!canRedo() || !canOpenScope("Undo::UndoService::redo"))
        return;
    // The mirror of undo: from position 1 it steps back to 0 and takes groups[0], the group undone
    // last.
    UndoGroup& group = history_->groups[--history_->position];
    System::Log::info("Undo::UndoService::redo", "Redo: %d", static_cast<int>(group.size()));
    runGroup(group, true, false);
}

void UndoService::undoText(const Effect::EffectItem* textItem)
{
    // The order of the tests matters: canUndo proves the index is in range before the group is
    // looked at, and canOpenScope, which may log an error, is asked only for a group that matches.
    if (!canUndo() || !isOnlyEffectItem(history_->groups[history_->position], textItem) ||
        !canOpenScope("Undo::UndoService::undoText"))
        return;
    UndoGroup& group = history_->groups[history_->position++];
    System::Log::info("Undo::UndoService::undoText", "UndoText: %d", static_cast<int>(group.size()));
    runGroup(group, false, true);
}

void UndoService::redoText(const Effect::EffectItem* textItem)
{
    // canRedo must come first: at position 0 the unsigned subtraction would wrap to a huge index.
    if (!canRedo() || !isOnlyEffectItem(history_->groups[history_->position - 1], textItem) ||
        !canOpenScope("Undo::UndoService::redoText"))
        return;
    UndoGroup& group = history_->groups[--history_->position];
    System::Log::info("Undo::UndoService::redoText", "Redo: %d", static_cast<int>(group.size()));
    runGroup(group, true, true);
}

bool UndoService::isOnlyEffectItem(const UndoGroup& group, const Effect::EffectItem* item)
{
    if (group.size() != 1)
        return false;
    // The cast gives null for another kind of item, such as a layer or object change, and the
    // group then doesn't qualify.
    const auto* update = dynamic_cast<const Effect::EffectUpdateItem*>(group.front().get());
    if (update == nullptr)
        return false;
    // Both states must pass, because undo puts back the before state and redo the after state, and
    // this one test serves both directions.
    return Effect::EffectUndoUpdate::hasOnlyEffectItem(update->before, *update->target, item) &&
           Effect::EffectUndoUpdate::hasOnlyEffectItem(update->after, *update->target, item);
}

} // namespace Undo
