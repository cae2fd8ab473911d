/*
 * Wraps an unnamed POSIX semaphore, where a null pointer stands for no bound: setMax creates it,
 * acquire and tryAcquire take one unit, and release posts units back one at a time.
 */
#include "sync/Semaphore.h"

#include "system/Exception.h"
#include "system/LastError.h"

#include <cerrno>

namespace Sync {

Semaphore::~Semaphore()
{
    if (semaphore_)
        ::sem_destroy(semaphore_.get());
}

void Semaphore::setMax(std::int32_t n)
{
    if (semaphore_ || n == 0)
        return;
    auto semaphore = std::make_unique<sem_t>();
    // A negative count reads as a value above SEM_VALUE_MAX, which sem_init
    // refuses with EINVAL, as the platform refuses a negative maximum.
    if (::sem_init(semaphore.get(), 0, static_cast<unsigned>(n)) != 0) {
        System::setLastErrorFromErrno();
        throw System::makeLastErrorException("CreateSemaphore", "Sync::Semaphore::setMax");
    }
    // Stored only once sem_init has succeeded, so the destructor never destroys an uninitialised
    // semaphore and a refused count leaves the object unbounded.
    semaphore_ = std::move(semaphore);
    max_ = n;
}

void Semaphore::acquire()
{
    if (!semaphore_)
        return;
    while (::sem_wait(semaphore_.get()) != 0) {
        // A signal handler can interrupt the wait before a unit is taken, so the wait starts
        // again.
        if (errno == EINTR)
            continue;
        System::setLastErrorFromErrno();
        throw System::makeLastErrorException("WaitForSingleObject", "Sync::Semaphore::acquire");
    }
}

bool Semaphore::tryAcquire()
{
    if (!semaphore_)
        return true;
    while (::sem_trywait(semaphore_.get()) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void Semaphore::release(std::int32_t count)
{
    if (!semaphore_)
        return;
    for (std::int32_t unit = 0; unit < count; ++unit)
        ::sem_post(semaphore_.get());
}

} // namespace Sync
