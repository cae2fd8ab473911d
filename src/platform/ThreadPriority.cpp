#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace Platform {

bool niceValueForPriority(int level, int& nice)
{
    switch (level) {
    case -15:
        nice = 19;
        return true;
    case -2:
        nice = 10;
        return true;
    case -1:
        nice = 5;
        return true;
    case 0:
        nice = 0;
        return true;
    case 1:
        nice = -5;
        return true;
    case 2:
        nice = -10;
        return true;
    case 15:
        nice = -20;
        return true;
    default:
        return false;
    }
}

int setCurrentThreadPriority(int level)
{
    int nice = 0;
    if (!niceValueForPriority(level, nice))
        return EINVAL;
    // On Linux the nice value belongs to the thread named by its id, so this
    // changes the calling thread only.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    if (level < 0) {
        // A level below normal only ever lowers the priority: a thread that
        // inherited a nice value at or above the level's (the editor started
        // under nice) keeps it, rather than being raised above it where the
        // process may raise priorities (as root).
        errno = 0;
        const int inherited = ::getpriority(PRIO_PROCESS, thread);
        if (errno == 0 && inherited >= nice)
            return 0;
    }
    if (::setpriority(PRIO_PROCESS, thread, nice) != 0)
        return errno;
    return 0;
}

void setCurrentThreadName(const std::string& name)
{
    // The kernel keeps 15 bytes and the terminating zero.
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

int usableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace Platform
