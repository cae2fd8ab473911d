#pragma once

// The audio render section: one frame of one scene turned into the ordered
// run of tasks on the audio object worker ("RenderObjectWorkerAudio"). The
// walk runs on the thread that asked for the frame, from layer 0 to the
// scene's last layer, and decides what sounds, in which audio group and at
// which time; the tasks mix in the order they were queued.
//
// Scopes kept during the walk: a stack of audio group controls, each
// covering the layers up to its last layer (the innermost is the context's
// audio group object), and a time control that rewrites frame, time and the
// window's start for the layers it covers. No camera, clipping or
// last-object image in audio.
//
// A scene already being walked by the same worker logs "recursive scene.
// index=%d num=%d" and its block stays silent.
//
// A walk may also run wholly on the asking thread: its object tasks then run
// at once, in order, where the worker would queue them, and the scene keys
// being walked are the asker's own. A script that draws its scene's sound
// renders it so: the audio worker's threads may need the script's engine,
// which the script holds.

#include "render/AudioRenderObject.h"
#include "render/RenderWorkerBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace Edit {
class Object;
class Scene;
} // namespace Edit
namespace Media {
class AudioBuffer;
}

namespace Render {

class RenderAudioWorker;

class RenderWorkerBase::AudioSection {
public:
    struct GroupScope {
        std::shared_ptr<Edit::Object> groupObject;
        // The last layer the group covers.
        std::int32_t lastLayer = 0;
    };

    // Walks the scene at frame and queues every task of the frame's block:
    // first the task that makes block 2 channels of the frame's sample count
    // filled with zeros, then one task per sounding object and audio control.
    // Returns when the walk is done, not when the tasks are; the caller keeps
    // block alive and holds the edit lock shared until the object queue has
    // drained. An exception from a prepare step leaves the constructor with
    // the scene key removed; tasks already queued still run.
    AudioSection(RenderAudioWorker& worker, Edit::Scene& scene, std::int32_t frame, Media::AudioBuffer& block);
    // The same walk on this thread: every task runs before the constructor
    // returns, so block is complete then. renderingScenes holds the scene
    // keys this thread is walking (the recursion guard).
    AudioSection(std::unordered_set<std::int32_t>& renderingScenes, Edit::Scene& scene, std::int32_t frame,
                 Media::AudioBuffer& block);
    AudioSection(const AudioSection&) = delete;
    AudioSection& operator=(const AudioSection&) = delete;

    const AudioRenderObject& getRenderObject() const { return object_; }
    // The object tasks queued for sounding objects (controls not counted).
    std::int32_t getSoundingCount() const { return soundingCount_; }

    // Whether this thread is inside a walk on its own thread (the second
    // constructor). Such a thread may hold what the audio worker's threads
    // need (a script engine), so it must never wait on them for long.
    static bool isWalkingOnThisThread();

    // Marks this thread as walking a scene's sound itself for the scope's
    // life (when counted); the second constructor holds one over its walk.
    class ThisThreadWalk {
    public:
        explicit ThisThreadWalk(bool counted = true);
        ~ThisThreadWalk();
        ThisThreadWalk(const ThisThreadWalk&) = delete;
        ThisThreadWalk& operator=(const ThisThreadWalk&) = delete;

    private:
        bool counted_;
    };

private:
    using TaskSink = std::function<void(std::function<void()>)>;

    AudioSection(TaskSink pushTask, bool onThisThread, std::unordered_set<std::int32_t>& renderingScenes,
                 Edit::Scene& scene, std::int32_t frame, Media::AudioBuffer& block);
    void walk();
    void restoreAskedTime();
    void pushAudioControlTask(const std::shared_ptr<Edit::Object>& object);
    void pushAudioObjectTask(const std::shared_ptr<Edit::Object>& object);

    // Queues (or runs) one object task.
    TaskSink pushTask_;
    std::unordered_set<std::int32_t>& renderingScenes_;
    Edit::Scene& scene_;
    AudioRenderObject object_;
    std::vector<GroupScope> groups_;
    bool timeControlActive_ = false;
    // 0: none.
    std::int32_t timeControlEndLayer_ = 0;
    std::int32_t askedFrame_ = 0;
    std::int32_t soundingCount_ = 0;
};

} // namespace Render
