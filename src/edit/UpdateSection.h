#pragma once

// The edit scope: every change of the project happens inside one. Opening
// stops playback, pins the current scene and takes the edit lock
// exclusively, so no render task reads the project while it changes. The
// code inside records what it touched in the flags below and calls
// beginUndo before its first undo push. Closing runs the follow-up in one
// fixed order: rebuild the changed layers (dropping a deleted focus object),
// commit the undo group, release the lock, refresh the setting windows, and
// only then call the hub lists 9, 10, 5, 3 and 0, so listeners can take the
// lock shared (to request a preview frame) at once.
//
//     {
//         Edit::UpdateSection scope(edit);
//         scope.beginUndo();
//         undo.pushObjectUpdate(object);
//         object->start += 10;
//         scope.updateLayer = true;
//         scope.notifyObject = true;
//     }   // closing steps run here, also during unwinding
//
// The lock is not re-entrant, and a modal box inside a scope runs a nested
// event loop from which a second scope could be opened on the same thread.
// Such an opening is refused (logged, and the program's exception thrown)
// rather than left to deadlock. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>

namespace Event {
class EventService;
}

namespace Edit {

class EditService;
class Object;
class Scene;

class UpdateSection {
public:
    // Opens the scope. Throws "edit scope already open." when this thread
    // has a scope open.
    explicit UpdateSection(EditService& edit);
    // Closes the scope; never throws (a failing step is logged and the
    // later steps still run).
    ~UpdateSection();
    UpdateSection(const UpdateSection&) = delete;
    UpdateSection& operator=(const UpdateSection&) = delete;

    // Whether this thread has a scope open now.
    static bool isOpen();

    // Begins the undo group once per scope.
    void beginUndo();

    // Sets the flag of that index in the order of the fields below
    // (0 updateLayer ... 11 notifyFrame); other indices are ignored.
    static constexpr std::size_t kFlagCount = 12;
    void setFlag(std::size_t index);
    bool getFlag(std::size_t index) const;

    Event::EventService* event = nullptr;
    // The current scene at opening; every edit in the scope addresses it.
    std::shared_ptr<Scene> scene;
    // Objects created, deleted, moved to another layer or changed in start
    // or end: the scene's layers are rebuilt.
    bool updateLayer = false;
    // An effect chain changed its composition.
    bool updateEffect = false;
    // Section boundaries or object lengths changed.
    bool updateSection = false;
    // Disable or lock flags, or item values shown in place, changed.
    bool updateEffectState = false;
    bool updateTimeSetting = false;
    bool updateColorSetting = false;
    bool updateTextSetting = false;
    bool notifyObject = false; // hub list 9 with object
    bool notifyLayer = false;  // hub list 10
    bool notifyScene = false;  // hub list 5 with sceneId
    bool notifyFocus = false;  // hub list 3 with the scene's focus object
    bool notifyFrame = false;  // hub list 0 with the scene's cursor frame
    // The one object the edit concerns; empty for several or none.
    std::shared_ptr<Object> object;
    // Passed to the scene listeners; set together with notifyScene.
    std::int32_t sceneId = 0;
    bool undoGroup = false;
    // Held exclusively from opening until closing step 3; null once released.
    std::shared_timed_mutex* lock = nullptr;

private:
    void close() noexcept;
    void refreshWindows() noexcept;
    void notifyListeners() noexcept;
    void releaseLock() noexcept;
};

} // namespace Edit
