#include "platform/MainDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimerEvent>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Platform {

namespace {

// Windows' limits for thread timers, which the program's intervals were
// chosen against: shorter periods run at 10 ms.
constexpr std::uint32_t kTimerMinimumMs = 10;
constexpr std::uint32_t kTimerMaximumMs = 0x7FFFFFFF;

// What a sender waits on.
struct SendState {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    bool ran = false;
};

// One queued command. Destroying it destroys the command first and then
// releases a waiting sender, so a sender never sees its command's captured
// state still alive, whether the command ran or was dropped.
class PendingCommand {
public:
    PendingCommand(MainDispatcher::Command command, std::shared_ptr<SendState> send)
        : command_(std::move(command)), send_(std::move(send))
    {
    }
    ~PendingCommand()
    {
        command_ = nullptr;
        if (send_) {
            std::lock_guard lock(send_->mutex);
            send_->finished = true;
            send_->ran = ran_;
            send_->finishedChanged.notify_all();
        }
    }
    PendingCommand(const PendingCommand&) = delete;
    PendingCommand& operator=(const PendingCommand&) = delete;

    // Runs on the main thread; what the command throws is passed on.
    void run()
    {
        ran_ = true;
        command_();
    }

private:
    MainDispatcher::Command command_;
    std::shared_ptr<SendState> send_;
    bool ran_ = false;
};

struct WaitHandle {
    QSocketNotifier* notifier = nullptr; // child of the receiver
    std::shared_ptr<const std::function<void()>> callback;
};

class Receiver;

// The dispatcher's state lives for the whole process (it may be reached from
// static destructors) and is never destroyed.
struct DispatcherState {
    // Guards receiver, queue and timerProcedure: the only members other
    // threads touch.
    std::mutex mutex;
    Receiver* receiver = nullptr;
    std::deque<std::unique_ptr<PendingCommand>> queue;
    std::shared_ptr<const std::function<void(std::uintptr_t)>> timerProcedure;

    // Main thread only.
    std::exception_ptr pendingException;
    // Command and quit events that arrived while an exception waited to be
    // rethrown, in arrival order (a quit event carries its exit code). They
    // are posted again once the exception has left, so that nothing queued
    // behind a failing command runs before its exception has reached the
    // loop's caller, and nothing is lost.
    std::vector<std::optional<int>> deferredEvents;
    std::vector<QEventLoop*> loops;
    // How to leave each modal loop run by runModal, innermost last; set while
    // keepException leaves them, so that what leaving one sets off does not
    // leave them again.
    std::vector<const std::function<void()>*> modalLoops;
    bool leavingModalLoops = false;
    std::unordered_map<std::uintptr_t, int> qtTimerIds;  // own id -> Qt id
    std::unordered_map<int, std::uintptr_t> ownTimerIds; // Qt id -> own id
    std::uintptr_t nextTimerId = 1;
    std::unordered_map<std::uint64_t, WaitHandle> waitHandles;
    std::uint64_t nextWaitHandleId = 1;
};

DispatcherState& state()
{
    static DispatcherState* instance = new DispatcherState;
    return *instance;
}

QEvent::Type commandEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type quitEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Qt hands a posted event to the receiving thread under the lock of its
// post-event queue. Qt is not built with the thread sanitizer, which therefore
// cannot see that hand-over: without a word from us, the receiver's first
// look at an event made on another thread would seem unordered with the
// event's making. The poster releases the event and the receiver acquires
// it, as Qt's queue does; both do nothing in other builds.
void postToReceiver(QObject* receiver, QEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(receiver, event);
}

void takeFromQueue([[maybe_unused]] QEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#endif
}

class QuitEvent : public QEvent {
public:
    explicit QuitEvent(int exitCode) : QEvent(quitEventType()), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// Keeps what a callback threw and leaves every loop run by runLoop or
// runModal, whose caller rethrows it. The first exception wins until it is
// rethrown.
void keepException(std::exception_ptr exception)
{
    DispatcherState& s = state();
    if (!s.pendingException)
        s.pendingException = std::move(exception);
    for (QEventLoop* loop : s.loops)
        loop->exit(-1);
    if (s.leavingModalLoops)
        return;
    // Closing a dialog or menu hides widgets, whose handlers may call back
    // (and keep another exception) while this runs.
    s.leavingModalLoops = true;
    const std::vector<const std::function<void()>*> modalLoops = s.modalLoops;
    for (auto loop = modalLoops.rbegin(); loop != modalLoops.rend(); ++loop) {
        try {
            (**loop)();
        } catch (...) {
            // The first exception is kept already; the loop ends all the same
            // once its owner sees it.
        }
    }
    s.leavingModalLoops = false;
}

void repostDeferredEvents();

void rethrowPendingException()
{
    DispatcherState& s = state();
    if (s.pendingException) {
        std::exception_ptr exception;
        std::swap(exception, s.pendingException);
        repostDeferredEvents();
        std::rethrow_exception(exception);
    }
}

void runNextCommand()
{
    DispatcherState& s = state();
    if (s.pendingException) {
        // The command stays at the front of the queue; its event comes back
        // after the exception has been rethrown.
        s.deferredEvents.emplace_back(std::nullopt);
        return;
    }
    std::unique_ptr<PendingCommand> next;
    {
        std::lock_guard lock(s.mutex);
        if (s.queue.empty())
            return;
        next = std::move(s.queue.front());
        s.queue.pop_front();
    }
    try {
        next->run();
    } catch (...) {
        keepException(std::current_exception());
    }
    // next is destroyed here, which releases a waiting sender.
}

void runTimer(int qtTimerId)
{
    DispatcherState& s = state();
    auto found = s.ownTimerIds.find(qtTimerId);
    if (found == s.ownTimerIds.end())
        return;
    const std::uintptr_t id = found->second;
    std::shared_ptr<const std::function<void(std::uintptr_t)>> procedure;
    {
        std::lock_guard lock(s.mutex);
        procedure = s.timerProcedure;
    }
    if (!procedure || !*procedure)
        return;
    try {
        (*procedure)(id);
    } catch (...) {
        keepException(std::current_exception());
    }
}

void runWaitHandle(std::uint64_t id)
{
    DispatcherState& s = state();
    auto found = s.waitHandles.find(id);
    if (found == s.waitHandles.end())
        return;
    // A copy, so the callback may remove its own handle while it runs.
    std::shared_ptr<const std::function<void()>> callback = found->second.callback;
    try {
        (*callback)();
    } catch (...) {
        keepException(std::current_exception());
    }
}

// Lives on the main thread and receives the dispatcher's events and the
// timers' ticks. Qt must never see an exception leave these handlers.
class Receiver : public QObject {
public:
    bool event(QEvent* event) override
    {
        takeFromQueue(event);
        if (event->type() == commandEventType()) {
            runNextCommand();
            return true;
        }
        if (event->type() == quitEventType()) {
            const int exitCode = static_cast<QuitEvent*>(event)->exitCode();
            if (state().pendingException) {
                state().deferredEvents.emplace_back(exitCode);
                return true;
            }
            for (QEventLoop* loop : state().loops)
                loop->exit(exitCode);
            return true;
        }
        return QObject::event(event);
    }

protected:
    void timerEvent(QTimerEvent* event) override { runTimer(event->timerId()); }
};

// Called by Qt on the main thread while the application object is destroyed:
// the receiver goes with it, and commands still queued are dropped unrun
// (their senders are released).
void releaseReceiver()
{
    DispatcherState& s = state();
    Receiver* receiver = nullptr;
    std::deque<std::unique_ptr<PendingCommand>> dropped;
    {
        std::lock_guard lock(s.mutex);
        receiver = s.receiver;
        s.receiver = nullptr;
        dropped.swap(s.queue);
    }
    s.deferredEvents.clear();
    s.qtTimerIds.clear();
    s.ownTimerIds.clear();
    s.waitHandles.clear();
    delete receiver; // its timers and notifiers go with it
    dropped.clear();
}

// The receiver of the current application object, made on first use; null
// without an application object. Called with s.mutex held.
Receiver* receiverLocked(DispatcherState& s)
{
    if (s.receiver != nullptr)
        return s.receiver;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return nullptr;
    auto* receiver = new Receiver;
    if (receiver->thread() != application->thread())
        receiver->moveToThread(application->thread());
    s.receiver = receiver;
    qAddPostRoutine(&releaseReceiver);
    return receiver;
}

Receiver* mainReceiver()
{
    DispatcherState& s = state();
    std::lock_guard lock(s.mutex);
    return receiverLocked(s);
}

void repostDeferredEvents()
{
    DispatcherState& s = state();
    std::vector<std::optional<int>> deferred;
    deferred.swap(s.deferredEvents);
    Receiver* receiver = mainReceiver();
    if (receiver == nullptr)
        return;
    for (const std::optional<int>& event : deferred) {
        if (event)
            postToReceiver(receiver, new QuitEvent(*event));
        else
            postToReceiver(receiver, new QEvent(commandEventType()));
    }
}

// Queues one command; false when there is no application object. The
// command is destroyed outside the lock when it cannot be queued.
bool enqueue(std::unique_ptr<PendingCommand> pending)
{
    DispatcherState& s = state();
    {
        std::lock_guard lock(s.mutex);
        Receiver* receiver = receiverLocked(s);
        if (receiver != nullptr) {
            s.queue.push_back(std::move(pending));
            postToReceiver(receiver, new QEvent(commandEventType()));
            return true;
        }
    }
    pending.reset();
    return false;
}

void requireMainThread(const char* function)
{
    if (!MainDispatcher::isMainThread())
        throw std::logic_error(std::string("Platform::MainDispatcher::") + function + ": called off the main thread");
}

} // namespace

bool MainDispatcher::isMainThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

bool MainDispatcher::post(Command command)
{
    return enqueue(std::make_unique<PendingCommand>(std::move(command), nullptr));
}

bool MainDispatcher::send(Command command)
{
    if (isMainThread()) {
        command();
        return true;
    }
    auto sendState = std::make_shared<SendState>();
    if (!enqueue(std::make_unique<PendingCommand>(std::move(command), sendState)))
        return false;
    std::unique_lock lock(sendState->mutex);
    sendState->finishedChanged.wait(lock, [&] { return sendState->finished; });
    return sendState->ran;
}

int MainDispatcher::runLoop()
{
    requireMainThread("runLoop");
    rethrowPendingException();
    DispatcherState& s = state();
    QEventLoop loop;
    s.loops.push_back(&loop);
    // Note: QEventLoop::exec returns at once while QCoreApplication::exit is
    // in force (it is lifted only by QCoreApplication::exec), so the program
    // leaves its loops with postQuit, never with QCoreApplication::exit.
    const int exitCode = loop.exec();
    s.loops.erase(std::find(s.loops.begin(), s.loops.end(), &loop));
    rethrowPendingException();
    return exitCode;
}

void MainDispatcher::runModal(const std::function<void()>& run, const std::function<void()>& leave)
{
    requireMainThread("runModal");
    rethrowPendingException();
    DispatcherState& s = state();
    // Taken off the list again however run ends.
    class Registration {
    public:
        Registration(DispatcherState& s, const std::function<void()>* leave) : s_(s), leave_(leave)
        {
            s_.modalLoops.push_back(leave_);
        }
        ~Registration() { s_.modalLoops.erase(std::find(s_.modalLoops.begin(), s_.modalLoops.end(), leave_)); }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        DispatcherState& s_;
        const std::function<void()>* leave_;
    };
    {
        const Registration registration(s, &leave);
        run();
    }
    rethrowPendingException();
}

void MainDispatcher::processEvents()
{
    requireMainThread("processEvents");
    QCoreApplication::processEvents();
    rethrowPendingException();
}

void MainDispatcher::keepException(std::exception_ptr exception)
{
    requireMainThread("keepException");
    Platform::keepException(std::move(exception));
}

void MainDispatcher::postQuit(int exitCode)
{
    DispatcherState& s = state();
    std::lock_guard lock(s.mutex);
    if (Receiver* receiver = receiverLocked(s))
        postToReceiver(receiver, new QuitEvent(exitCode));
}

std::uint64_t MainDispatcher::addWaitHandle(int fd, std::function<void()> callback)
{
    if (fd < 0 || !isMainThread()) {
        errno = EINVAL;
        return 0;
    }
    Receiver* receiver = mainReceiver();
    DispatcherState& s = state();
    const std::uint64_t id = s.nextWaitHandleId++;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, receiver);
    QObject::connect(notifier, &QSocketNotifier::activated, receiver, [id] { runWaitHandle(id); });
    s.waitHandles.emplace(id, WaitHandle{notifier, std::make_shared<const std::function<void()>>(std::move(callback))});
    return id;
}

bool MainDispatcher::removeWaitHandle(std::uint64_t id)
{
    if (!isMainThread())
        return false;
    DispatcherState& s = state();
    auto found = s.waitHandles.find(id);
    if (found == s.waitHandles.end())
        return false;
    // Deleted later, since this may run inside the notifier's own signal.
    found->second.notifier->setEnabled(false);
    found->second.notifier->deleteLater();
    s.waitHandles.erase(found);
    return true;
}

std::uintptr_t MainDispatcher::setTimer(std::uintptr_t id, std::uint32_t intervalMs)
{
    if (!isMainThread()) {
        errno = EINVAL;
        return 0;
    }
    Receiver* receiver = mainReceiver();
    DispatcherState& s = state();
    intervalMs = std::clamp(intervalMs, kTimerMinimumMs, kTimerMaximumMs);

    // The new Qt timer starts before the old one stops, so a failure leaves a
    // set timer as it was.
    const int qtId = receiver->startTimer(std::chrono::milliseconds(intervalMs));
    if (qtId == 0) {
        errno = EINVAL;
        return 0;
    }
    auto found = s.qtTimerIds.find(id);
    if (found != s.qtTimerIds.end()) {
        // Qt gives every start a new id; the program's id stays.
        receiver->killTimer(found->second);
        s.ownTimerIds.erase(found->second);
        found->second = qtId;
        s.ownTimerIds[qtId] = id;
        return id;
    }
    std::uintptr_t newId = s.nextTimerId;
    while (newId == 0 || s.qtTimerIds.count(newId) != 0)
        ++newId;
    s.nextTimerId = newId + 1;
    s.qtTimerIds[newId] = qtId;
    s.ownTimerIds[qtId] = newId;
    return newId;
}

bool MainDispatcher::killTimer(std::uintptr_t id)
{
    if (!isMainThread()) {
        errno = EINVAL;
        return false;
    }
    DispatcherState& s = state();
    auto found = s.qtTimerIds.find(id);
    if (found == s.qtTimerIds.end()) {
        errno = EINVAL;
        return false;
    }
    if (Receiver* receiver = mainReceiver())
        receiver->killTimer(found->second);
    s.ownTimerIds.erase(found->second);
    s.qtTimerIds.erase(found);
    return true;
}

void MainDispatcher::setTimerProcedure(std::function<void(std::uintptr_t id)> procedure)
{
    auto next = procedure ? std::make_shared<const std::function<void(std::uintptr_t)>>(std::move(procedure)) : nullptr;
    DispatcherState& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.timerProcedure.swap(next);
    }
    // next holds the previous procedure, released outside the lock.
}

} // namespace Platform
