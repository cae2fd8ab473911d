#pragma once

// A named background thread that runs the tasks of its own queue one at a
// time, in the order queued. Any thread may queue tasks, drop queued tasks by
// id, and wait until everything queued before it is done; the owner may bound
// the queue right after construction (getBound().setMax), so that producers
// wait while the worker falls behind.
//
// A task that throws is logged ("[name] exception.\n<text>") and its
// exception is handed to the main thread (event command 3); the worker goes
// on with the next task.

#include "sync/Event.h"
#include "sync/Semaphore.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Worker {

class WorkerThread {
public:
    using Task = std::function<void()>;

    // The id of the marker task that waitTasks queues.
    static constexpr std::uint32_t kWaitMarkerId = 0xFFFFFFFF;

    // Starts the thread. When the platform cannot start one, throws
    // std::system_error (resource unavailable, try again).
    explicit WorkerThread(const char* name);
    // Stops the thread first (as stop).
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues a copy of the task at the back. On a bounded queue, waits while
    // the queue holds as many tasks as the bound. When the worker is stopped
    // (also while this call waits), the task is destroyed without running.
    void pushTask(std::uint32_t id, const Task& task);

    // Drops every queued task with the id, keeping the others in order; a
    // running task is not affected.
    void removeTask(std::uint32_t id);

    // Returns when every task queued before the call has been taken and has
    // finished. Returns at once on a stopped worker, and when the worker is
    // stopped while this waits. Must not be called from the worker itself
    // (std::system_error, resource deadlock would occur).
    void waitTasks();
    // The same, for at most timeout: false when the tasks had not all
    // finished by then (they go on; the marker is left in the queue).
    bool waitTasksFor(std::chrono::milliseconds timeout);

    // Ends the thread: the running task finishes, queued tasks are destroyed
    // unrun and their bound units are given back, so producers waiting on a
    // full queue wake and drop their tasks. A second call does nothing.
    // Called from the worker itself it throws std::system_error (resource
    // deadlock would occur).
    void stop();

    // The number of queued tasks not yet started, read under the queue's
    // mutex (the player paces its requests by it).
    std::size_t getTaskCount();

    bool isRunning() const { return running_.load(); }
    // Whether the caller runs on this worker's thread (a task that must not
    // wait for tasks queued behind it checks this).
    bool isCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    const std::string& getName() const { return name_; }

    // The queue's bound; unbounded until the owner sets a maximum, right
    // after construction.
    Sync::Semaphore& getBound() { return bound_; }

    // Runs at the start of every worker thread, on that thread, after its
    // priority was set from "WorkerThreadPriority" and before its first task.
    // Empty by default.
    static void setThreadStartHook(std::function<void()> hook);

private:
    struct QueuedTask {
        std::uint32_t id;
        Task callable;
    };

    void threadMain();
    // Takes the front task and runs it; false when nothing was taken.
    bool processTask();
    void reportTaskException(const char* text);

    std::mutex mutex_; // guards queue_
    Sync::Event wake_; // set when a task is queued or the worker is told to stop
    std::thread thread_;
    std::deque<QueuedTask> queue_; // oldest at the front
    Sync::Semaphore bound_;
    std::atomic<bool> running_{true};
    std::string name_; // for log lines only
};

} // namespace Worker
