/*
 * Waiters sleep on a condition variable until a flag guarded by the same mutex is true, so a set
 * made before the wait counts.
 */
#include "sync/Event.h"

namespace Sync {

void Event::wait()
{
    std::unique_lock lock(mutex_);
    signalled_.wait(lock, [this] { return set_; });
}

bool Event::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return signalled_.wait_for(lock, timeout, [this] { return set_; });
}

void Event::set()
{
    std::lock_guard lock(mutex_);
    set_ = true;
    signalled_.notify_all();
}

void Event::reset()
{
    std::lock_guard lock(mutex_);
    set_ = false;
}

} // namespace Sync
