#include "worker/WorkerThread.h"

#include "event/EventService.h"
#include "platform/ThreadPriority.h"
#include "system/Log.h"
#include "system/Process.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace Worker {

namespace {

struct StartHook {
    std::mutex mutex;
    std::shared_ptr<const std::function<void()>> hook;
};

StartHook& startHook()
{
    static StartHook* instance = new StartHook;
    return *instance;
}

// Signals the waiter of waitTasks when the last copy of its marker goes,
// whether the marker ran or was dropped unrun (by stop or removeTask).
class MarkerSignal {
public:
    explicit MarkerSignal(std::shared_ptr<Sync::Event> done) : done_(std::move(done)) {}
    ~MarkerSignal() { done_->set(); }
    MarkerSignal(const MarkerSignal&) = delete;
    MarkerSignal& operator=(const MarkerSignal&) = delete;

    void signal() { done_->set(); }

private:
    std::shared_ptr<Sync::Event> done_;
};

} // namespace

WorkerThread::WorkerThread(const char* name) : name_(name ? name : "")
{
    // Started last, once every member it reads exists.
    thread_ = std::thread(&WorkerThread::threadMain, this);
}

WorkerThread::~WorkerThread()
{
    stop();
}

void WorkerThread::setThreadStartHook(std::function<void()> hook)
{
    auto next = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
    StartHook& state = startHook();
    std::lock_guard lock(state.mutex);
    state.hook.swap(next);
}

void WorkerThread::pushTask(std::uint32_t id, const Task& task)
{
    if (!running_)
        return;
    bound_.acquire();
    Task copy = task;
    {
        std::lock_guard lock(mutex_);
        // Checked again under the mutex: stop may have come while this
        // producer waited for a unit. The unit goes back, so that the next
        // waiting producer wakes as well.
        if (running_) {
            queue_.push_back(QueuedTask{id, std::move(copy)});
            wake_.set();
            return;
        }
    }
    bound_.release(1);
    // copy is destroyed unrun, outside the mutex.
}

std::size_t WorkerThread::getTaskCount()
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void WorkerThread::removeTask(std::uint32_t id)
{
    std::deque<QueuedTask> dropped;
    {
        std::lock_guard lock(mutex_);
        auto kept =
            std::stable_partition(queue_.begin(), queue_.end(), [id](const QueuedTask& task) { return task.id != id; });
        std::move(kept, queue_.end(), std::back_inserter(dropped));
        queue_.erase(kept, queue_.end());
        bound_.release(static_cast<std::int32_t>(dropped.size()));
    }
    // The dropped tasks are destroyed outside the mutex.
}

void WorkerThread::waitTasks()
{
    waitTasksFor(std::chrono::milliseconds::max());
}

bool WorkerThread::waitTasksFor(std::chrono::milliseconds timeout)
{
    if (!running_)
        return true;
    if (std::this_thread::get_id() == thread_.get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    auto done = std::make_shared<Sync::Event>();
    auto signal = std::make_shared<MarkerSignal>(done);
    pushTask(kWaitMarkerId, [signal] { signal->signal(); });
    // Only the queued copy (if any) holds the marker now: it signals when it
    // runs or when it is dropped.
    signal.reset();
    if (timeout == std::chrono::milliseconds::max()) {
        done->wait();
        return true;
    }
    return done->waitFor(timeout);
}

void WorkerThread::stop()
{
    if (std::this_thread::get_id() == thread_.get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    {
        // Under the mutex, so the signal cannot fall between the worker's
        // check of the flag and its reset of the wake event.
        std::lock_guard lock(mutex_);
        if (!running_)
            return;
        running_ = false;
        wake_.set();
    }
    thread_.join();

    std::deque<QueuedTask> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
    }
    // The units of the dropped tasks go back, which wakes producers waiting
    // on a full queue; they see the worker stopped and drop their tasks.
    bound_.release(static_cast<std::int32_t>(dropped.size()));
}

bool WorkerThread::processTask()
{
    QueuedTask task;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty())
            return false;
        task = std::move(queue_.front());
        queue_.pop_front();
        bound_.release(1);
    }
    if (!task.callable)
        return false;
    try {
        task.callable();
    } catch (const std::exception& exception) {
        reportTaskException(exception.what());
    } catch (...) {
        // Not a standard exception: treated like one, so that a task can never
        // end the worker or the process.
        reportTaskException("unknown exception");
    }
    return true;
}

void WorkerThread::reportTaskException(const char* text)
{
    System::Log::error("Worker::WorkerThread::processTask", "[%s] exception.\n%s", name_.c_str(), text);
    // The main thread raises it again (event command 3).
    Event::EventService::postException(Event::EventCommandType::RethrowException, std::runtime_error(text));
}

void WorkerThread::threadMain()
{
    Platform::setCurrentThreadName(name_);
    // Every worker runs at "WorkerThreadPriority" of "system.conf"; a refused
    // change is logged and dropped there.
    System::Process::SetThreadPriority("WorkerThreadPriority");

    std::shared_ptr<const std::function<void()>> hook;
    {
        StartHook& state = startHook();
        std::lock_guard lock(state.mutex);
        hook = state.hook;
    }
    if (hook) {
        try {
            (*hook)();
        } catch (const std::exception& exception) {
            // Setting the priority logs and drops its own failures; anything
            // else is logged here and the thread goes on.
            System::Log::error("Worker::WorkerThread::threadMain", "[%s] exception.\n%s", name_.c_str(),
                               exception.what());
        }
    }

    for (;;) {
        bool idle = false;
        {
            std::lock_guard lock(mutex_);
            if (!running_)
                break;
            // The reset happens under the mutex, as does every signal of
            // pushTask and stop, so none of them is lost before the wait.
            if (queue_.empty()) {
                wake_.reset();
                idle = true;
            }
        }
        if (idle)
            wake_.wait();
        while (running_ && processTask()) {}
    }
}

} // namespace Worker
