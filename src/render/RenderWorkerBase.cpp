/*
 * Lets other threads cut short the frames a worker is rendering, and hands frame tasks the current
 * scene under the shared edit lock. Each frame registers a signal through RunningFrame, while the
 * abandon calls raise per-kind hold counts or a permanent flag and set the signals of matching
 * running frames. Both sides use one mutex, so a frame starting during an abandon is either found
 * in the list or sees the hold itself. Tasks passed on to an object thread carry their frame's
 * signal.
 */
#include "render/RenderWorkerBase.h"

#include "edit/EditService.h"
#include "system/Log.h"

#include <algorithm>

namespace Render {

RenderWorkerBase::RenderWorkerBase(const char* threadName) : thread_(threadName)
{
    renderingScenes_.max_load_factor(1.0f);
    renderingScenes_.rehash(8);
}

RenderWorkerBase::SceneHolder RenderWorkerBase::lockCurrentScene(Edit::EditService& edit)
{
    SceneHolder holder;
    holder.lock_ = std::shared_lock<std::shared_timed_mutex>(edit.getEditLock());
    holder.scene_ = edit.getProject().getScene(edit.getCurrentSceneId());
    return holder;
}

namespace {

constexpr AbandonKind kAbandonKinds[] = {AbandonKind::Preview, AbandonKind::Playback, AbandonKind::Export,
                                         AbandonKind::Capture};

} // namespace

// Callers hold abandonMutex_, since the returned reference points into the guarded array.
std::int32_t& RenderWorkerBase::abandonHoldsOf(AbandonKind kind)
{
    switch (kind) {
    case AbandonKind::Preview:
        return abandonHolds_[0];
    case AbandonKind::Playback:
        return abandonHolds_[1];
    case AbandonKind::Export:
        return abandonHolds_[2];
    case AbandonKind::Capture:
        break;
    }
    return abandonHolds_[3];
}

void RenderWorkerBase::beginAbandon(AbandonKinds kinds)
{
    std::vector<std::shared_ptr<AbandonSignal>> running;
    {
        std::lock_guard lock(abandonMutex_);
        for (const AbandonKind kind : kAbandonKinds)
            if (kinds.contains(kind))
                ++abandonHoldsOf(kind);
        for (const auto& signal : runningFrames_)
            if (kinds.contains(signal->getKind()))
                running.push_back(signal);
    }
    // Set outside the mutex: setting calls the frames' interrupters.
    for (const auto& signal : running)
        signal->set();
}

// Lowers the counts only: a signal already set stays set, so a frame caught by the abandon still
// ends as abandoned. A count never drops below zero.
void RenderWorkerBase::endAbandon(AbandonKinds kinds)
{
    std::lock_guard lock(abandonMutex_);
    for (const AbandonKind kind : kAbandonKinds) {
        std::int32_t& holds = abandonHoldsOf(kind);
        if (kinds.contains(kind) && holds > 0)
            --holds;
    }
}

void RenderWorkerBase::abandonForGood()
{
    std::vector<std::shared_ptr<AbandonSignal>> running;
    {
        std::lock_guard lock(abandonMutex_);
        abandonedForGood_ = true;
        running = runningFrames_;
    }
    for (const auto& signal : running)
        signal->set();
}

void RenderWorkerBase::waitTasksAbandoningStale(AbandonKinds unwanted, const char* place, const char* text)
{
    // The worker's own thread would otherwise wait for the very task it is running.
    if (!thread_.isRunning() || thread_.isCurrentThread())
        return;
    if (thread_.waitTasksFor(Edit::EditService::kStaleFrameWait))
        return;
    System::Log::info(place, "%s", text);
    beginAbandon(unwanted);
    // With only Preview unwanted, a timeout here adds a Capture hold around the final wait; if
    // Capture is already unwanted, the short-circuit skips this timed wait.
    if (!unwanted.contains(AbandonKind::Capture) && !thread_.waitTasksFor(Edit::EditService::kCaptureFrameWait)) {
        // Whatever holds the wait up still is wanted: an export's frame is
        // waited for, a copy's is cancelled (the frame task tells it).
        beginAbandon({AbandonKind::Capture});
        thread_.waitTasks();
        endAbandon({AbandonKind::Capture});
    } else {
        thread_.waitTasks();
    }
    endAbandon(unwanted);
}

RenderWorkerBase::RunningFrame::RunningFrame(RenderWorkerBase& worker, AbandonKind kind)
    : worker_(worker), signal_(std::make_shared<AbandonSignal>(kind)), current_(signal_)
{
    bool abandoned = false;
    {
        std::lock_guard lock(worker_.abandonMutex_);
        worker_.runningFrames_.push_back(signal_);
        abandoned = worker_.abandonHoldsOf(kind) > 0 || worker_.abandonedForGood_;
    }
    // Set after the mutex is released, as in beginAbandon, because setting runs interrupters.
    if (abandoned)
        signal_->set();
}

RenderWorkerBase::RunningFrame::~RunningFrame()
{
    std::lock_guard lock(worker_.abandonMutex_);
    auto& running = worker_.runningFrames_;
    // Compares pointers, so another running frame of the same kind stays registered.
    running.erase(std::remove(running.begin(), running.end(), signal_), running.end());
}

bool RenderWorkerBase::RunningFrame::isAbandonedForGood() const
{
    std::lock_guard lock(worker_.abandonMutex_);
    return worker_.abandonedForGood_;
}

void RenderWorkerBase::pushWithAbandonSignal(Worker::WorkerThread& objectThread, std::function<void()> task)
{
    // The signal is captured here, on the queuing thread, because the object thread has no frame
    // of its own; shared ownership keeps it alive until the task has run.
    objectThread.pushTask(0, [signal = AbandonSignal::currentShared(), task = std::move(task)] {
        const AbandonSignal::Scope current(signal);
        task();
    });
}

} // namespace Render
