#pragma once

// The audio side of the renderer, built like the video side: the
// "RenderAudioWorker" thread takes requests and walks a scene's layers for
// one frame, and the "RenderObjectWorkerAudio" thread runs the per-object
// audio tasks in the order the walk queued them (queue bounded to 10 tasks;
// the walk waits while it is full), mixing each object's sound into the
// frame's block.
//
// Three kinds of work:
// - requestRenderingAudio: one frame of the current scene for the preview
//   (kind 1, only the newest queued survives), the player (kind 2) or the
//   export (kind 3); the callback gets the frame's block.
// - createSceneAudioBlock: one second of another scene's sound for the audio
//   cache, assembled frame by frame on the object worker.
// - requestPreInputAudio: one frame's sound handed out at once, complete
//   when its event is set (the waveform input and scripts that draw sound).
//
// Samples are counted at the scene's audio rate A; frame f starts at sample
// llround(A × f × scale ÷ rate), halves away from zero.

#include "media/AudioBuffer.h"
#include "render/RenderWorkerBase.h"
#include "sync/Event.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Edit {
class EditService;
class Scene;
} // namespace Edit
namespace Media {
class AudioBlockBuffer;
}

namespace Render {

class RenderAudioWorker : public RenderWorkerBase {
public:
    static constexpr int kObjectQueueBound = 10;

    // Called on "RenderAudioWorker" once per request, after every object
    // task of the frame has run and the edit lock has been released: the
    // frame and its block (2 channels, the frame's sample count), valid only
    // during the call.
    using AudioCallback = std::function<void(std::int32_t frame, Media::AudioBuffer& block)>;
    // Called on the object worker with one rendered second of a scene.
    using SceneAudioCallback = std::function<void(std::shared_ptr<Media::AudioBlockBuffer> block)>;

    // A frame's sound handed out before it is rendered. The event is set
    // once the block is complete, also when the render failed or was dropped
    // at shutdown; an empty block then means no sound.
    class RenderingBuffer : public PreInputBuffer, public Media::AudioBuffer {
    public:
        RenderingBuffer() = default;
        Sync::Event event;
    };

    // Starts both threads; keeps the edit service (null: the one that
    // exists now).
    explicit RenderAudioWorker(Edit::EditService* edit = nullptr);
    // Stops the block thread before the object thread it feeds.
    ~RenderAudioWorker();
    RenderAudioWorker(const RenderAudioWorker&) = delete;
    RenderAudioWorker& operator=(const RenderAudioWorker&) = delete;

    // Queues the render of one frame of the current scene; any thread. A
    // kind-1 request first drops every queued kind-1 request. Queued
    // playback requests are never skipped.
    void requestRenderingAudio(RenderTaskType kind, std::int32_t frame, AudioCallback callback);

    // Renders second `second` of the scene (A samples from sample second × A)
    // into a new block and calls callback with it on the object worker once
    // every frame has been copied in; does not wait. On "RenderAudioWorker"
    // (a walk of another scene), walks at once under the caller's edit lock;
    // from any other thread the walk is queued on "RenderAudioWorker", which
    // takes the edit lock itself. A callback that is dropped uncalled (the
    // scene is gone, a walk threw, the worker stopped) means no block.
    void createSceneAudioBlock(Edit::Scene& scene, std::int32_t second, SceneAudioCallback callback);

    // Queues the render of one frame of the scene and returns its buffer at
    // once; the buffer's event is set when the block is complete. The block
    // has 0 samples when nothing sounds at the frame or the walk failed.
    // Takes no edit lock: the caller (a video prepare step) holds it.
    std::shared_ptr<RenderingBuffer> requestPreInputAudio(Edit::Scene& scene, std::int32_t frame);

    // Queues an audio task on the object worker (waits while its queue is
    // full).
    void pushObjectTask(std::function<void()> task);

    Worker::WorkerThread& getObjectThread() { return objectThread_; }
    Edit::EditService* getEditService() const { return edit_; }

private:
    void audioRequestTask(RenderTaskType kind, std::int32_t frame, const AudioCallback& callback);
    // Walks the scene's frames of the second on this thread and queues the
    // copy tasks and the callback.
    void walkSceneAudioBlock(Edit::Scene& scene, std::int32_t second, SceneAudioCallback callback);
    static void preInputTask(RenderAudioWorker& worker, Edit::Scene& scene, std::int32_t frame,
                             const std::shared_ptr<RenderingBuffer>& buffer, AbandonKind kind);

    Edit::EditService* edit_;
    Worker::WorkerThread objectThread_{"RenderObjectWorkerAudio"};
};

} // namespace Render
