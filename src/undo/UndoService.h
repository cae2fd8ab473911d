#pragma once

// The undo service: collects the undo items of the edit being recorded,
// commits them as one group into the current scene's history, and runs undo
// and redo. Each scene has its own history (Edit::Scene::undoHistory); the
// edit service points the service at the current scene's one whenever the
// current scene changes, so switching scenes switches histories.
//
// Its setting is the group "Undo" of the main ini, "UndoMax" (default 100),
// the most groups a history keeps; it is read when the service is made and
// written back when it goes.
//
// Recording: an edit scope begins a group on the first change
// (beginUndo); each push captures the before state of one target, and the
// caller changes the target only after the push; the closing scope commits
// (commitUndo), which keeps only the items whose target really changed.
//
// One service exists at a time; while it does, current() reaches it. Main
// thread only.

#include "event/EventInstance.h"
#include "system/Config.h"
#include "system/SingleInstance.h"
#include "undo/UndoHistory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Edit {
class Layer;
class Object;
} // namespace Edit
namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect

namespace Undo {

class UndoService : public Event::EventInstance {
public:
    // Loads the group; no history, nothing pending. Throws when a service
    // exists already.
    UndoService();
    // Writes the group into the main ini.
    ~UndoService();
    UndoService(const UndoService&) = delete;
    UndoService& operator=(const UndoService&) = delete;

    // The undo service that exists now, or null.
    static UndoService* current();

    std::int32_t getUndoMax() const { return undoMax_; }
    void setUndoMax(std::int32_t undoMax) { undoMax_ = undoMax; }

    // ---- recording ----
    // Opens a group: sets the in-group flag and drops every pending item of
    // a group that was never committed.
    void beginUndo();
    // Ends the group: keeps the pending items whose commit reports a change,
    // in push order. An empty result leaves the history, its redo part and
    // the modified flag alone. Otherwise the redo part is dropped, the group
    // goes to the front, the oldest groups beyond "UndoMax" (0 when not
    // positive) go, and the modified flag is set. Without a history the
    // items are dropped.
    void commitUndo();
    bool isInGroup() const { return inGroup_; }
    std::size_t getPendingCount() const { return pending_.size(); }

    // Each push captures the before state of its target and appends one item.
    // Position, start, end and, when it has any, the section offsets.
    void pushObjectUpdate(const std::shared_ptr<Edit::Object>& object);
    // An object about to be placed on the timeline (before and after -1).
    void pushObjectCreate(const std::shared_ptr<Edit::Object>& object);
    // An object on the timeline about to leave it (after -1).
    void pushObjectCreateDelete(const std::shared_ptr<Edit::Object>& object);
    // The section offsets, then one effect update per effect of the object
    // in chain order (sections add or remove values of the number items).
    void pushObjectSection(const std::shared_ptr<Edit::Object>& object);
    void pushObjectGroup(const std::shared_ptr<Edit::Object>& object);
    // The effect chain as shared pointers: no effect is copied.
    void pushObjectEffect(const std::shared_ptr<Edit::Object>& object);
    void pushObjectFlag(const std::shared_ptr<Edit::Object>& object);
    // The layer count of the first effect's layer-range item.
    void pushObjectLayerRange(const std::shared_ptr<Edit::Object>& object);
    // A copy of every item, the disable flag and the lock flag.
    void pushEffectUpdate(const std::shared_ptr<Effect::EffectBase>& effect);
    // Hide, lock and name of a layer setting.
    void pushLayerUpdate(const std::shared_ptr<Edit::Layer>& layer);
    // The layer's index, for a layer moved by adjacent swaps (undo moves it
    // back from wherever it is then).
    void pushLayerMove(const std::shared_ptr<Edit::Layer>& layer);
    // A layer setting about to be inserted (previousIndex -1) or deleted
    // (its index now); the commit reads its index after the change (-1 once
    // a deleted setting was detached).
    void pushLayerCreateDelete(const std::shared_ptr<Edit::Layer>& layer, std::int32_t previousIndex);
    // Appends an item its maker has filled (the timeline's layer moves,
    // creations and deletions).
    void pushItem(std::unique_ptr<UndoItem> item);

    // ---- undo and redo (main thread, no edit scope open) ----
    bool canUndo() const;
    bool canRedo() const;
    // Each runs the group in one edit scope that notifies the object
    // listeners and refreshes the time window; nothing happens (and no
    // scope opens) when there is nothing to undo or redo, no edit service
    // exists or an edit scope is open already.
    void undo();
    void redo();
    // The same, for a group that changed nothing but that one text item; the
    // scope then leaves the effect, time and colour windows as they are.
    void undoText(const Effect::EffectItem* textItem);
    void redoText(const Effect::EffectItem* textItem);
    // Whether group holds exactly one effect update that changed only item.
    static bool isOnlyEffectItem(const UndoGroup& group, const Effect::EffectItem* item);

    // ---- edit service access ----
    void setHistory(UndoHistory* history) { history_ = history; }
    UndoHistory* getHistory() const { return history_; }
    bool isModified() const { return modified_ != 0; }
    void clearModified() { modified_ = 0; }

private:
    template <class Item>
    void push(std::unique_ptr<Item> item);
    // Runs the group at index in one scope; forward: redo first to last,
    // else undo last to first. textOnly clears the window refresh flags.
    void runGroup(UndoGroup& group, bool forward, bool textOnly);
    // Whether a scope may be opened now; logs the refusal.
    static bool canOpenScope(const char* place);

    // Refuses a second one before anything else of it is made or read.
    ::System::SingleInstance<UndoService> singleInstance_{"Undo::UndoService::UndoService",
                                                          "undo service already exists"};
    std::int32_t undoMax_ = 100;
    System::Config config_{"Undo"};
    System::Config::Int undoMaxParameter_{config_, "UndoMax", &undoMax_, 100};
    // Declared after the parameter: reads it now, writes it when the service
    // goes.
    System::Config::Binding binding_;

    UndoHistory* history_ = nullptr;
    std::vector<std::unique_ptr<UndoItem>> pending_;
    std::uint8_t modified_ = 0;
    std::uint8_t inGroup_ = 0;
};

} // namespace Undo
