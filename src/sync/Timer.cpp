/*
 * Drives a timerfd on the monotonic clock: setInterval arms it, the kernel counts expirations, and
 * consume reads that count, which sets it back to zero.
 */
#include "sync/Timer.h"

#include "system/Exception.h"
#include "system/LastError.h"

#include <sys/timerfd.h>
#include <unistd.h>

namespace Sync {

Timer::Timer()
{
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) {
        System::setLastErrorFromErrno();
        throw System::makeLastErrorException("CreateWaitableTimer", "Sync::Timer::Timer");
    }
}

Timer::~Timer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void Timer::setInterval(std::uint32_t intervalMs)
{
    itimerspec spec{};
    // tv_nsec must stay below one second, so the period is split: 1500 ms becomes 1 s and
    // 500000000 ns.
    spec.it_interval.tv_sec = intervalMs / 1000;
    spec.it_interval.tv_nsec = static_cast<long>(intervalMs % 1000) * 1000000L;
    // A period of 0 would disarm the timer: arm it with the shortest period.
    if (intervalMs == 0)
        spec.it_interval.tv_nsec = 1;
    // An it_value of zero would disarm the timer, so the first expiry is set to the period too.
    spec.it_value = spec.it_interval;
    if (::timerfd_settime(fd_, 0, &spec, nullptr) != 0) {
        System::setLastErrorFromErrno();
        throw System::makeLastErrorException("SetWaitableTimer", "Sync::Timer::setInterval");
    }
}

void Timer::clear()
{
    itimerspec spec{};
    if (::timerfd_settime(fd_, 0, &spec, nullptr) != 0) {
        System::setLastErrorFromErrno();
        throw System::makeLastErrorException("CancelWaitableTimer", "Sync::Timer::clear");
    }
    consume();
}

std::uint64_t Timer::consume()
{
    std::uint64_t expirations = 0;
    // The descriptor is non-blocking: with no expiration pending the read fails at once.
    if (::read(fd_, &expirations, sizeof(expirations)) != static_cast<ssize_t>(sizeof(expirations)))
        return 0;
    return expirations;
}

} // namespace Sync
