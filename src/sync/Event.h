#pragma once

// A manual-reset event: once set it stays signalled, releasing every waiter,
// until it is reset. It starts non-signalled.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Sync {

class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Waits without time limit until the event is signalled.
    void wait();
    // Waits at most timeout; true when the event is signalled.
    bool waitFor(std::chrono::milliseconds timeout);

    void set();
    void reset();

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

} // namespace Sync
