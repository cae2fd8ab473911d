#pragma once

// Periodic callbacks on the user-interface thread: auto-backup, tooltip
// time-outs, button repeats and other delays. A timer fires only while the
// main thread's loop runs, never on another thread. All timers share one
// process-wide table from timer id to callback, reached from the main
// thread only and therefore not locked.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace System {

class Timer {
public:
    using Callback = std::function<void()>;

    Timer() = default;
    // Clears a timer still set, so no tick can reach a callback whose owner
    // is gone (a failure is logged by the exception builder and dropped).
    ~Timer();
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Arms the timer and stores the callback under its id, replacing the one
    // stored before. A timer not set gets a new id; a set timer keeps its id
    // and restarts with the new interval. A platform failure throws the
    // last-error exception for "SetTimer" at "System::Timer::set", leaving
    // the object and the table as they were.
    void set(std::uint32_t intervalMs, Callback callback);

    // Stops the timer and removes its table entry; the id becomes 0. Nothing
    // happens when it is not set. A platform failure throws the last-error
    // exception for "KillTimer" at "System::Timer::clear"; the id and the
    // table entry then stay.
    void clear();

    // The platform timer id; 0 while not set.
    std::uintptr_t getId() const { return id_; }

    // The procedure shared by all timers: calls the callback stored under id;
    // an id that is not in the table (a tick that was already queued when its
    // timer was cleared) is ignored. An empty callback throws
    // std::bad_function_call. The callback may clear or re-set its own timer:
    // it stays alive until it returns.
    static void timerProc(std::uintptr_t id);

    // Number of entries in the timer table, and whether id has one.
    static std::size_t getTableSize();
    static bool hasTableEntry(std::uintptr_t id);

private:
    std::uintptr_t id_ = 0;
};

} // namespace System
