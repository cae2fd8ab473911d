#pragma once

// The bound of a worker's queue: a counting semaphore made once, with as
// many free units as its maximum. Without a semaphore (the maximum never set,
// or set to 0) acquire and release do nothing, so the queue is unbounded.

#include <cstdint>
#include <memory>

#include <semaphore.h>

namespace Sync {

class Semaphore {
public:
    Semaphore() = default;
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Makes the semaphore with n free units when there is none yet and n is
    // not 0; otherwise does nothing, so the bound can be set once. A count
    // the platform refuses (a negative one) throws the last-error exception
    // for "CreateSemaphore" at "Sync::Semaphore::setMax".
    void setMax(std::int32_t n);
    // The maximum set, 0 while unbounded.
    std::int32_t getMax() const { return max_; }

    // Waits without time limit for one unit. A failed wait throws the
    // last-error exception for "WaitForSingleObject" at
    // "Sync::Semaphore::acquire".
    void acquire();
    // Takes a unit when one is free at once; true when taken (always true
    // while unbounded).
    bool tryAcquire();
    // Gives count units back; a count of 0 or less does nothing.
    void release(std::int32_t count);

private:
    std::unique_ptr<sem_t> semaphore_;
    std::int32_t max_ = 0;
};

} // namespace Sync
