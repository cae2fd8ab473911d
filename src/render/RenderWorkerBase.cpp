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

void RenderWorkerBase::beginAbandon()
{
    std::vector<std::shared_ptr<AbandonSignal>> running;
    {
        std::lock_guard lock(abandonMutex_);
        ++abandonHolds_;
        running = runningFrames_;
    }
    // Set outside the mutex: setting calls the frames' interrupters.
    for (const auto& signal : running)
        signal->set();
}

void RenderWorkerBase::endAbandon()
{
    std::lock_guard lock(abandonMutex_);
    if (abandonHolds_ > 0)
        --abandonHolds_;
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

void RenderWorkerBase::waitTasksAbandoningStale(const char* place, const char* text)
{
    if (!thread_.isRunning() || thread_.isCurrentThread())
        return;
    if (thread_.waitTasksFor(Edit::EditService::kStaleFrameWait))
        return;
    System::Log::info(place, "%s", text);
    beginAbandon();
    thread_.waitTasks();
    endAbandon();
}

RenderWorkerBase::RunningFrame::RunningFrame(RenderWorkerBase& worker)
    : worker_(worker), signal_(std::make_shared<AbandonSignal>()), current_(signal_)
{
    bool abandoned = false;
    {
        std::lock_guard lock(worker_.abandonMutex_);
        worker_.runningFrames_.push_back(signal_);
        abandoned = worker_.abandonHolds_ > 0 || worker_.abandonedForGood_;
    }
    if (abandoned)
        signal_->set();
}

RenderWorkerBase::RunningFrame::~RunningFrame()
{
    std::lock_guard lock(worker_.abandonMutex_);
    auto& running = worker_.runningFrames_;
    running.erase(std::remove(running.begin(), running.end(), signal_), running.end());
}

void RenderWorkerBase::pushWithAbandonSignal(Worker::WorkerThread& objectThread, std::function<void()> task)
{
    objectThread.pushTask(0, [signal = AbandonSignal::currentShared(), task = std::move(task)] {
        const AbandonSignal::Scope current(signal);
        task();
    });
}

} // namespace Render
