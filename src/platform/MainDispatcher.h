#pragma once

// The main thread's message handling: what the top-level window's message
// queue does for the rest of the program.
//
// - Commands posted from any thread run on the main thread, one per event, in
//   the order they were posted, whenever a loop of the main thread handles
//   events (the main loop, or the nested loop of a modal box).
// - A sent command blocks its sender until the main thread has run it.
// - Exceptions never cross the event loop: whatever a command, timer or wait
//   handle callback (or any call from Qt made through guarded) throws is
//   caught, kept, and every loop run by runLoop or runModal is left; runLoop,
//   runModal (or processEvents) then rethrows it to the code that ran it.
//   Commands and quit requests that come meanwhile wait, in order, until the
//   exception has been rethrown, so each failing command's exception reaches
//   a caller of its own. A timer or wait-handle callback that throws while an
//   exception already waits has its exception dropped.
// - Thread timers: the program's own timer ids stay the same while a timer is
//   re-armed; one process-wide procedure receives every tick.
// - Wait handles: file descriptors (eventfd, timerfd) whose readability runs
//   a callback on the main thread.
//
// Everything works on the process's Qt application object (Application.h);
// without one, nothing can be posted and no timer can be set. The main thread
// is the thread that made the application object.

#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>

namespace Platform {

class MainDispatcher {
public:
    using Command = std::function<void()>;

    MainDispatcher() = delete;

    // Whether the calling thread is the main thread of an existing
    // application object.
    static bool isMainThread();

    // Queues the command for the main thread and returns at once. False (and
    // the command destroyed without running) when there is no application
    // object. A command still queued when the application object goes is
    // destroyed without running.
    static bool post(Command command);

    // Runs the command on the main thread and returns after it has run. On the
    // main thread itself the command runs at once, and what it throws goes to
    // the caller. From another thread the caller waits, without a time limit,
    // until the main thread handles events; what the command throws then goes
    // to the main loop, like a posted command's. True when the command ran;
    // false when there was no application object, or when the command was
    // dropped unrun because the application object went.
    static bool send(Command command);

    // Runs the main thread's event loop until postQuit, or until a callback
    // throws; then rethrows that exception. Returns the code given to
    // postQuit. An exception kept from before is rethrown at once. Main thread
    // only (std::logic_error otherwise).
    static int runLoop();

    // Handles the events waiting now, then rethrows an exception a callback
    // threw meanwhile. Main thread only (std::logic_error otherwise).
    static void processEvents();

    // Keeps what a callback of the main thread threw and leaves every loop
    // run by runLoop or runModal, whose caller then rethrows it; the first
    // exception kept wins until it has been rethrown. For code that calls the
    // program from inside Qt's loop, so that nothing thrown crosses that
    // loop. Main thread only.
    static void keepException(std::exception_ptr exception);

    // The guard around every call Qt makes into the program: event handlers
    // and filters, widget hooks, slots and the lambdas connected as slots,
    // timers, the callbacks of dialogs and menus. Runs call and gives back
    // what it returns; what it throws is kept (keepException) instead of
    // crossing Qt's loop, and fallback comes back in its place. Main thread
    // only.
    template <typename Call>
    static std::invoke_result_t<Call&> guarded(Call&& call, std::invoke_result_t<Call&> fallback)
    {
        try {
            return call();
        } catch (...) {
            keepException(std::current_exception());
            return fallback;
        }
    }
    template <typename Call>
    static void guarded(Call&& call)
    {
        try {
            call();
        } catch (...) {
            keepException(std::current_exception());
        }
    }

    // Runs a modal loop of Qt's (a dialog's or a menu's exec) as one of the
    // loops an exception leaves: run runs the loop; an exception kept while
    // it runs calls leave, which must make run return (the innermost loop is
    // left first); once run has returned, that exception is rethrown here,
    // so it reaches the code that opened the dialog or menu. An exception
    // kept from before is rethrown at once, without running. Main thread only
    // (std::logic_error otherwise).
    static void runModal(const std::function<void()>& run, const std::function<void()>& leave);

    // Queues a request to leave every loop run by runLoop with exitCode. It is
    // taken in order with the posted commands; handled while no such loop
    // runs, it is dropped. Any thread.
    static void postQuit(int exitCode);

    // Wait handles (main thread only). The callback runs on the main thread
    // each time the loop finds fd readable; it must consume the readiness
    // (read the eventfd or timerfd), or it is called again. Returns an id
    // above 0, or 0 with errno set (EINVAL off the main thread or for a
    // negative fd).
    static std::uint64_t addWaitHandle(int fd, std::function<void()> callback);
    // Stops watching; false for an unknown id. May be called from the
    // handle's own callback.
    static bool removeWaitHandle(std::uint64_t id);

    // Thread timers (main thread only).
    //
    // setTimer arms a periodic timer. An id of 0, or one that is not set,
    // makes a new timer and returns its new id (never 0); the id of a set
    // timer is re-armed with the new period and returned unchanged. The
    // interval is clamped to 10 ms .. 0x7FFFFFFF ms. Returns 0 with errno set
    // (EINVAL) off the main thread or without an application object.
    static std::uintptr_t setTimer(std::uintptr_t id, std::uint32_t intervalMs);
    // Stops a timer; false with errno set (EINVAL) for an id that is not set
    // or off the main thread. A tick already due is not delivered afterwards.
    static bool killTimer(std::uintptr_t id);
    // The one procedure that receives every tick with the timer's id. An
    // empty procedure ignores ticks.
    static void setTimerProcedure(std::function<void(std::uintptr_t id)> procedure);
};

} // namespace Platform
