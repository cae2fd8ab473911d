#include "render/RenderAudioWorker.h"

#include "edit/EditService.h"
#include "edit/Project.h"
#include "edit/Scene.h"
#include "media/AudioBlockBuffer.h"
#include "render/AudioSection.h"
#include "system/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <shared_mutex>

namespace Render {

namespace {

// Sets a pre-input buffer's event when the last share of it goes away: held
// by the queued task, so the event is set when the task has run, when it
// threw, and when the worker stopped and dropped it unrun. A waiter never
// hangs; an unfilled block then means no sound.
class CompleteOnRelease {
public:
    explicit CompleteOnRelease(std::shared_ptr<RenderAudioWorker::RenderingBuffer> buffer) : buffer_(std::move(buffer))
    {
    }
    ~CompleteOnRelease() { buffer_->event.set(); }
    CompleteOnRelease(const CompleteOnRelease&) = delete;
    CompleteOnRelease& operator=(const CompleteOnRelease&) = delete;

private:
    std::shared_ptr<RenderAudioWorker::RenderingBuffer> buffer_;
};

} // namespace

RenderAudioWorker::RenderAudioWorker(Edit::EditService* edit)
    : RenderWorkerBase("RenderAudioWorker"), edit_(edit ? edit : Edit::EditService::current())
{
    objectThread_.getBound().setMax(kObjectQueueBound);
}

RenderAudioWorker::~RenderAudioWorker()
{
    // A frame still rendering is abandoned, so no script keeps the join
    // from ending. A request task may wait on the full object queue: the
    // producer goes first (stopping the consumer would not release it).
    abandonForGood();
    thread_.stop();
    objectThread_.stop();
}

void RenderAudioWorker::pushObjectTask(std::function<void()> task)
{
    pushWithAbandonSignal(objectThread_, std::move(task));
}

void RenderAudioWorker::requestRenderingAudio(RenderTaskType kind, std::int32_t frame, AudioCallback callback)
{
    const auto id = static_cast<std::uint32_t>(kind);
    if (kind == RenderTaskType::Preview)
        thread_.removeTask(id);
    thread_.pushTask(id,
                     [this, kind, frame, callback = std::move(callback)] { audioRequestTask(kind, frame, callback); });
}

void RenderAudioWorker::audioRequestTask(RenderTaskType kind, std::int32_t frame, const AudioCallback& callback)
{
    const auto started = std::chrono::steady_clock::now();
    const RunningFrame running(*this, abandonKindOf(kind));
    Media::AudioBuffer block;
    // Without an edit service (a worker made alone) there is no scene: the
    // block stays empty.
    SceneHolder scene = edit_ ? lockCurrentScene(*edit_) : SceneHolder();
    ObjectQueueDrain drain(objectThread_);
    clearRenderingScenes();
    if (scene.get() && !running.isAbandoned())
        AudioSection(*this, *scene.get(), frame, block);
    drain.drain();
    scene.release();

    // Nobody wants an abandoned frame, and its sound may be cut short.
    if (running.isAbandoned())
        return;
    callback(frame, block);

    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    System::Log::verbose(
        "Render::RenderAudioWorker::audioRequestTask", "%s",
        fmt::format("rendered audio frame [{}] kind {} {:.3f} ms", frame, static_cast<int>(kind), milliseconds)
            .c_str());
}

void RenderAudioWorker::createSceneAudioBlock(Edit::Scene& scene, std::int32_t second, SceneAudioCallback callback)
{
    // The rendering set belongs to the "RenderAudioWorker" thread: a caller
    // on any other thread (a loader, a script on the video side) hands the
    // walk to it. The task takes the edit lock shared itself and finds the
    // scene again by id, since the caller's lock may be gone by then; it
    // keeps the lock until the object tasks that read the project are done.
    // The walk is abandoned as the frame that asked for it (the caller's
    // current one) is.
    if (edit_ && !thread_.isCurrentThread()) {
        const std::int32_t sceneId = scene.getId();
        thread_.pushTask(static_cast<std::uint32_t>(RenderTaskType::Export),
                         [this, sceneId, second, kind = AbandonSignal::currentKind(), callback = std::move(callback)] {
                             const RunningFrame running(*this, kind);
                             std::shared_lock lock(edit_->getEditLock());
                             ObjectQueueDrain drain(objectThread_);
                             if (std::shared_ptr<Edit::Scene> found = edit_->getProject().getScene(sceneId))
                                 walkSceneAudioBlock(*found, second, callback);
                             drain.drain();
                         });
        return;
    }
    walkSceneAudioBlock(scene, second, std::move(callback));
}

void RenderAudioWorker::walkSceneAudioBlock(Edit::Scene& scene, std::int32_t second, SceneAudioCallback callback)
{
    const std::int64_t audioRate = scene.audioRate;
    const std::int64_t rate = scene.getVideoRate();
    const std::int64_t scale = scene.getVideoScale();

    auto block = std::make_shared<Media::AudioBlockBuffer>();
    block->allocate(static_cast<std::uint32_t>(std::max<std::int64_t>(audioRate, 0)), 2);
    block->clear();
    auto frameBlock = std::make_shared<Media::AudioBuffer>();
    const std::int64_t length = block->samples;

    if (audioRate > 0 && rate > 0 && scale > 0) {
        const std::int64_t firstSample = std::int64_t{second} * audioRate;
        // The frame that holds the second's first sample.
        std::int64_t frame = (rate * firstSample) / (scale * audioRate);
        std::int64_t filled = 0;
        const std::int64_t lastFrame = scene.getLastEndFrame();
        while (filled < length) {
            if (frame > lastFrame)
                break;
            AudioSection(*this, scene, static_cast<std::int32_t>(frame), *frameBlock);
            const std::int64_t frameStart = frameToSample(scene.audioRate, frame, scene.getVideoRate(), scale);
            const std::int64_t skip = firstSample - frameStart + filled;
            const std::int64_t frameLength =
                frameToSample(scene.audioRate, frame + 1, scene.getVideoRate(), scale) - frameStart;
            if (frameLength < skip) {
                System::Log::error("Render::RenderAudioWorker::createSceneAudioBlock", "%s",
                                   "invalid rendering sample position.");
                break;
            }
            const auto at = static_cast<std::uint32_t>(filled);
            const auto begin = static_cast<std::uint32_t>(skip);
            const auto end = static_cast<std::uint32_t>(frameLength);
            pushObjectTask([block, frameBlock, at, begin, end] {
                if (frameBlock->samples != end) {
                    System::Log::error("Render::RenderAudioWorker::createSceneAudioBlock", "%s",
                                       "invalid rendering sample num.");
                    return;
                }
                block->copyFrom(at, *frameBlock, begin, end);
            });
            filled += frameLength - skip;
            ++frame;
        }
    }
    pushObjectTask([block, callback = std::move(callback)] {
        // A second cut short by abandoning is not handed out: the dropped
        // callback means no block.
        const AbandonSignal* abandon = AbandonSignal::current();
        if (callback && !(abandon && abandon->isSet()))
            callback(block);
    });
}

std::shared_ptr<RenderAudioWorker::RenderingBuffer> RenderAudioWorker::requestPreInputAudio(Edit::Scene& scene,
                                                                                            std::int32_t frame)
{
    auto buffer = std::make_shared<RenderingBuffer>();
    auto completion = std::make_shared<CompleteOnRelease>(buffer);
    Edit::Scene* target = &scene;
    // Abandoned as the frame that asked for it (the caller's current one) is.
    thread_.pushTask(static_cast<std::uint32_t>(RenderTaskType::Export),
                     [this, target, frame, buffer, completion, kind = AbandonSignal::currentKind()] {
                         preInputTask(*this, *target, frame, buffer, kind);
                     });
    return buffer;
}

void RenderAudioWorker::preInputTask(RenderAudioWorker& worker, Edit::Scene& scene, std::int32_t frame,
                                     const std::shared_ptr<RenderingBuffer>& buffer, AbandonKind kind)
{
    // Set on every way out, after the queue has drained (the drain guard is
    // released first).
    CompleteOnRelease complete(buffer);
    const RunningFrame running(worker, kind);
    ObjectQueueDrain drain(worker.objectThread_);
    worker.clearRenderingScenes();
    // A failed walk, or a frame where nothing sounds, hands out no sound
    // (0 samples) rather than the silence the section's first task made:
    // the block is emptied once the queued tasks have run, before the event.
    std::int32_t sounding = 0;
    try {
        AudioSection section(worker, scene, frame, *buffer);
        sounding = section.getSoundingCount();
    } catch (...) {
        drain.drain();
        buffer->allocate(0, 2);
        throw;
    }
    drain.drain();
    if (sounding == 0)
        buffer->allocate(0, 2);
}

} // namespace Render
