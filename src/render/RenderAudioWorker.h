#pragma once

// The audio side of the renderer: the "RenderAudioWorker" thread takes audio
// block requests, and the "RenderObjectWorkerAudio" thread runs the
// per-object audio tasks, its queue bounded to 10 tasks. It reads the project
// through the edit service. So far the two threads run and wait; audio
// requests and the per-object state follow with the renderer.

#include "render/RenderWorkerBase.h"

namespace Edit {
class EditService;
}

namespace Render {

class RenderAudioWorker : public RenderWorkerBase {
public:
    static constexpr int kObjectQueueBound = 10;

    // Starts both threads; keeps the edit service.
    explicit RenderAudioWorker(Edit::EditService* edit);
    // Stops the block thread before the object thread it feeds.
    ~RenderAudioWorker();
    RenderAudioWorker(const RenderAudioWorker&) = delete;
    RenderAudioWorker& operator=(const RenderAudioWorker&) = delete;

    Worker::WorkerThread& getObjectThread() { return objectThread_; }
    Edit::EditService* getEditService() const { return edit_; }

private:
    Edit::EditService* edit_;
    Worker::WorkerThread objectThread_{"RenderObjectWorkerAudio"};
};

} // namespace Render
