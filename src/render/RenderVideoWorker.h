#pragma once

// The video side of the renderer: the "RenderVideoWorker" thread takes frame
// requests, and the "RenderObjectWorkerVideo" thread runs one task per
// visible object of a frame, its queue bounded to 8 tasks. So far the two
// threads run and wait; frame requests follow with the renderer.

#include "worker/WorkerThread.h"

namespace Render {

class RenderVideoWorker {
public:
    static constexpr int kObjectQueueBound = 8;

    // Starts both threads.
    RenderVideoWorker();
    // Stops the frame thread before the object thread it feeds.
    ~RenderVideoWorker();
    RenderVideoWorker(const RenderVideoWorker&) = delete;
    RenderVideoWorker& operator=(const RenderVideoWorker&) = delete;

    Worker::WorkerThread& getThread() { return thread_; }
    Worker::WorkerThread& getObjectThread() { return objectThread_; }

private:
    Worker::WorkerThread objectThread_{"RenderObjectWorkerVideo"};
    Worker::WorkerThread thread_{"RenderVideoWorker"};
};

} // namespace Render
