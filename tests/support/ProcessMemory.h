#pragma once

// What a process holds in memory, and what the system has available, as the
// kernel tells it, for tests that bound what a reader or a frame may cost.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

// A resident set measured under the address or the thread sanitizer says
// nothing of the program: the address sanitizer keeps freed blocks in its
// quarantine instead of giving them back, and both keep shadow memory for
// the pages the program touched. Tests that bound what memory goes back
// skip there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_ADDRESS_OR_THREAD_SANITIZER() GTEST_SKIP() << "the sanitizer keeps freed memory"
#else
#define SKIP_UNDER_ADDRESS_OR_THREAD_SANITIZER() (void)0
#endif

// The thread sanitizer keeps shadow memory of about four times every page
// the program touches: tests whose blocks take GiB (frames of 2 GiB) would
// need several times that beside them, and skip there.
#if defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_THREAD_SANITIZER() \
    GTEST_SKIP() << "the thread sanitizer's shadow memory of blocks of GiB leaves the machine no room"
#else
#define SKIP_UNDER_THREAD_SANITIZER() (void)0
#endif

namespace TestSupport {

// A field of a process's status in bytes ("VmHWM", "VmRSS"), of this process
// unless another's id is given; 0 when unknown.
inline std::uint64_t processMemoryBytes(const std::string& field, pid_t pid = 0)
{
    std::ifstream status(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
    }
    return 0;
}

// A field of the system's /proc/meminfo in bytes ("MemAvailable",
// "MemTotal"); 0 when unknown.
inline std::uint64_t systemMemoryBytes(const std::string& field)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
    }
    return 0;
}

// The memory the system has available now (MemAvailable) in bytes, for
// tests that need GiB and skip where they are not there; 0 when unknown.
inline std::uint64_t systemAvailableBytes()
{
    return systemMemoryBytes("MemAvailable");
}

// Sets the process's peak resident memory back to what it holds now; false
// where the system does not allow it.
inline bool resetPeakMemory()
{
    const int file = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool reset = ::write(file, "5", 1) == 1;
    ::close(file);
    return reset;
}

} // namespace TestSupport
