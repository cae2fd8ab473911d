#pragma once

// A periodic waitable timer: a timerfd that becomes readable once per period.
// It only arms the timer; its users (the player, the export, the log view)
// register handle() with the main loop as a wait handle after arming it and
// remove it when they clear it. The window service's main loop reads the
// expiration count before it runs the callback: expirations missed while the
// main thread was busy are read as one, so a late loop runs one tick, not a
// burst. consume() does the same for code that waits on the handle itself.

#include <cstdint>

namespace Sync {

class Timer {
public:
    // Makes the timer, disarmed. Failure throws "CreateWaitableTimer" in
    // "Sync::Timer::Timer".
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Arms it to signal every intervalMs milliseconds (first after one
    // period), replacing an earlier period. Failure throws "SetWaitableTimer"
    // in "Sync::Timer::setInterval".
    void setInterval(std::uint32_t intervalMs);
    // Disarms it and drops an expiration not yet read. Failure throws
    // "CancelWaitableTimer" in "Sync::Timer::clear".
    void clear();
    // Reads the expirations that happened since the last read; 0 when none
    // (the read never blocks).
    std::uint64_t consume();

    // The file descriptor the main loop waits on.
    int handle() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace Sync
