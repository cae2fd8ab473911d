#pragma once

// What the video and audio render workers share: the request kinds, the set
// of scene keys being walked (the guard against a scene that contains
// itself), the worker's main thread, the read access to the current scene
// under the edit lock, and the abandoning of frames.
//
// A frame is abandoned when nobody will want it any more: the editor ends
// (abandonForGood, before the threads are joined), or the project it renders
// is replaced (beginAbandon before the edit scope takes the edit lock,
// endAbandon once it holds it), or a wait finds it stale: the frames of the
// kinds the waiter no longer wants (AbandonKind: a stop does not want the
// playback frames, an edit the preview's) are abandoned, never an export's
// or a copy's. Its abandon signal (AbandonSignal.h) is set then, which also
// stops a script that would otherwise never end and keep the lock or the
// thread from ever being given up.

#include "render/AbandonSignal.h"
#include "worker/WorkerThread.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>
#include <vector>

namespace Edit {
class EditService;
class Scene;
} // namespace Edit

namespace Render {

// The kind of a request; also the id of its queued task, so queued requests
// can be removed by kind.
enum class RenderTaskType : std::int32_t {
    // Edit preview: a new request drops the queued ones, only the newest
    // survives; the frame's anchors are collected.
    Preview = 1,
    // Playback: a frame below the worker's playback frame is skipped.
    Playback = 2,
    // Export, frame capture and pre-input: never dropped.
    Export = 3,
};

// The abandon kind of a request of the kind: a request of kind Export is an
// export's unless it says it is a copy's (AbandonKind::Capture).
constexpr AbandonKind abandonKindOf(RenderTaskType kind)
{
    switch (kind) {
    case RenderTaskType::Preview:
        return AbandonKind::Preview;
    case RenderTaskType::Playback:
        return AbandonKind::Playback;
    case RenderTaskType::Export:
        break;
    }
    return AbandonKind::Export;
}

// A result buffer a worker hands out before it has rendered into it.
struct PreInputBuffer {
    virtual ~PreInputBuffer() = default;
};

// Waits for a worker's object queue to drain when it goes out of scope:
// declared after the buffers a task renders into and the scene holder, it
// runs before any of them is released, on every way out of the task, so a
// queued object task never touches a freed buffer or reads the project
// without the edit lock.
class ObjectQueueDrain {
public:
    explicit ObjectQueueDrain(Worker::WorkerThread& objectThread) : objectThread_(objectThread) {}
    ~ObjectQueueDrain()
    {
        if (!drained_)
            objectThread_.waitTasks();
    }
    ObjectQueueDrain(const ObjectQueueDrain&) = delete;
    ObjectQueueDrain& operator=(const ObjectQueueDrain&) = delete;

    void drain()
    {
        objectThread_.waitTasks();
        drained_ = true;
    }

private:
    Worker::WorkerThread& objectThread_;
    bool drained_ = false;
};

class RenderWorkerBase {
public:
    // The walk of one frame of one scene on the walking thread (the video
    // section, RenderSection.h).
    class RenderSection;
    // The walk of one frame's sound (AudioSection.h).
    class AudioSection;

    // Holds a scene key in the worker's rendering set for as long as a
    // section walks it. A key already in the set is not taken (the scene is
    // being walked further out: recursion) and is left there on destruction.
    class RenderingSceneGuard {
    public:
        RenderingSceneGuard(RenderWorkerBase& worker, std::int32_t key)
            : RenderingSceneGuard(worker.renderingScenes_, key)
        {
        }
        // The same on a set of keys that a walk outside the worker keeps.
        RenderingSceneGuard(std::unordered_set<std::int32_t>& scenes, std::int32_t key)
            : scenes_(scenes), key_(key), inserted_(scenes.insert(key).second)
        {
        }
        ~RenderingSceneGuard()
        {
            if (inserted_)
                scenes_.erase(key_);
        }
        RenderingSceneGuard(const RenderingSceneGuard&) = delete;
        RenderingSceneGuard& operator=(const RenderingSceneGuard&) = delete;

        // False when the key was already being walked.
        bool isInserted() const { return inserted_; }

    private:
        std::unordered_set<std::int32_t>& scenes_;
        std::int32_t key_;
        bool inserted_;
    };

    // The current scene with the edit lock held shared. Releasing the holder
    // drops the scene first, then the lock.
    class SceneHolder {
    public:
        SceneHolder() = default;
        SceneHolder(SceneHolder&&) = default;
        SceneHolder& operator=(SceneHolder&&) = default;
        ~SceneHolder() { release(); }

        Edit::Scene* get() const { return scene_.get(); }
        const std::shared_ptr<Edit::Scene>& getScene() const { return scene_; }
        bool ownsLock() const { return lock_.owns_lock(); }
        void release()
        {
            scene_.reset();
            if (lock_.owns_lock())
                lock_.unlock();
        }

    private:
        friend class RenderWorkerBase;
        std::shared_lock<std::shared_timed_mutex> lock_;
        std::shared_ptr<Edit::Scene> scene_;
    };

    RenderWorkerBase(const RenderWorkerBase&) = delete;
    RenderWorkerBase& operator=(const RenderWorkerBase&) = delete;

    // Takes the edit lock shared, then reads the current scene: the pointer
    // is read under the lock, so an edit cannot replace the scene between
    // the two.
    static SceneHolder lockCurrentScene(Edit::EditService& edit);

    // Empties the set of scenes being walked, so that a set left filled by an
    // exception in an earlier task cannot make a later frame look recursive.
    void clearRenderingScenes() { renderingScenes_.clear(); }
    // Scene keys being walked: the scene id, plus 1000000000 for a scene
    // change's previous frame. Used on the worker's main thread only.
    std::unordered_set<std::int32_t>& getRenderingScenes() { return renderingScenes_; }

    Worker::WorkerThread& getThread() { return thread_; }

    // Abandons the frames of the kinds being rendered now and every frame
    // of them that starts until the matching endAbandon with the same kinds
    // (holds nest). Any thread.
    void beginAbandon(AbandonKinds kinds = AbandonKinds::all());
    void endAbandon(AbandonKinds kinds = AbandonKinds::all());
    // Abandons the frames being rendered now and every later one: the
    // worker is ending. Any thread.
    void abandonForGood();

    // Returns when every task queued on the worker's thread before the call
    // has finished. A frame of the unwanted kinds that holds the wait up for
    // longer than Edit::EditService::kStaleFrameWait (a script that never
    // ends, a frame of the largest size) is abandoned, as one that holds an
    // edit up is: whoever waits no longer wants it. The abandoning is logged
    // at INFO as text from place. The frames of the other kinds are waited
    // for, except a copy to the clipboard that still holds the wait up after
    // Edit::EditService::kCaptureFrameWait: nothing else ever ends a copy
    // whose script never ends, so it is cancelled then and the user told
    // (RenderVideoWorker). Returns at once on a stopped worker and on the
    // worker's own thread. Any other thread.
    void waitTasksAbandoningStale(AbandonKinds unwanted, const char* place, const char* text);

    // One frame task of the worker, from its start to its end: its abandon
    // signal of the kind (set already when the frame starts under an
    // abandon of its kind), made current on this thread while it lives.
    class RunningFrame {
    public:
        RunningFrame(RenderWorkerBase& worker, AbandonKind kind);
        ~RunningFrame();
        RunningFrame(const RunningFrame&) = delete;
        RunningFrame& operator=(const RunningFrame&) = delete;

        bool isAbandoned() const { return signal_->isSet(); }
        // Whether the worker was ending when the frame was abandoned (or
        // is ending now).
        bool isAbandonedForGood() const;

    private:
        RenderWorkerBase& worker_;
        std::shared_ptr<AbandonSignal> signal_;
        AbandonSignal::Scope current_;
    };

protected:
    explicit RenderWorkerBase(const char* threadName);
    ~RenderWorkerBase() = default;

    // Queues a task on an object thread that runs with the abandon signal of
    // the frame that queued it (the caller's current one) made current.
    static void pushWithAbandonSignal(Worker::WorkerThread& objectThread, std::function<void()> task);

    std::unordered_set<std::int32_t> renderingScenes_;
    Worker::WorkerThread thread_;

private:
    // The holds of one kind (AbandonKind's bit).
    std::int32_t& abandonHoldsOf(AbandonKind kind);

    std::mutex abandonMutex_; // guards the three below
    // Per kind: Preview, Playback, Export, Capture.
    std::array<std::int32_t, 4> abandonHolds_{};
    bool abandonedForGood_ = false;
    std::vector<std::shared_ptr<AbandonSignal>> runningFrames_;
};

} // namespace Render
