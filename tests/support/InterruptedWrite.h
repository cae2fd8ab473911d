#pragma once

// Interrupted writes: a child process runs a save and is killed part way,
// over and over; after each kill the target must hold exactly the old
// content or the new one. The child is forked from the test, so the content
// to save is made in the test before.
//
// The kill points are chosen by what the save has done, never by time, so
// the same points are reached however busy the machine is:
// - before its n-th system call: the child runs under ptrace, which stops
//   it at the entry of every system call, and is killed at the chosen one;
//   a sweep over every call of a whole save meets each step of it (the
//   temporary file opened, written, flushed, closed, renamed);
// - the moment a write would take a file past k bytes: the child runs with
//   RLIMIT_FSIZE k, so the kernel writes up to k bytes and then ends the
//   process with SIGXFSZ; this stops a save inside one large write.
// The first point of a sweep comes before any system call, so it leaves
// the old file; the sweep ends with a save let run to its end, which leaves
// the new one. Both outcomes thus occur by construction, and the target
// holds the new content afterwards whatever the kills before did.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace TestSupport {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Where a child running a save is stopped.
struct KillPoint {
    enum Kind { Never, BeforeSystemCall, AtFileSize };
    Kind kind = Never;
    std::uint64_t value = 0; // the system call's index from 0, or the byte count

    static KillPoint never() { return {}; }
    static KillPoint beforeSystemCall(std::uint64_t index) { return {BeforeSystemCall, index}; }
    static KillPoint atFileSize(std::uint64_t bytes) { return {AtFileSize, bytes}; }

    std::string describe() const
    {
        switch (kind) {
        case BeforeSystemCall:
            return "killed before system call " + std::to_string(value);
        case AtFileSize:
            return "stopped at a file size of " + std::to_string(value) + " bytes";
        case Never:
            break;
        }
        return "not killed";
    }
};

namespace InterruptedWriteDetail {

// A child that cannot be traced ends with this code before it writes.
constexpr int kCannotTrace = 97;
// Whatever the kill point, a child still alive after this long ends by
// SIGALRM, so no wait here is without a time limit.
constexpr unsigned kChildLimitSeconds = 120;

[[noreturn]] inline void runInChild(const std::function<void()>& write, const KillPoint& point)
{
    // The test's output is no place for the child's, and a file limit must
    // not meet a redirected standard output.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGALRM, SIG_DFL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::alarm(kChildLimitSeconds);

    if (point.kind == KillPoint::AtFileSize) {
        const rlimit size{point.value, point.value};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(kCannotTrace);
    } else {
        // Stopped until the parent has set its options; from then on every
        // system call stops at its entry and its exit.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(kCannotTrace);
        ::raise(SIGSTOP);
    }
    // Only the write runs here; nothing of the test's own state is torn down
    // in the child.
    try {
        write();
    } catch (...) {
        ::_exit(1);
    }
    ::_exit(0);
}

// Whether the stopped tracee is at the entry of a system call (and not at
// its exit). The first byte of the kernel's syscall information is its kind.
inline bool atSystemCallEntry(pid_t child)
{
    constexpr unsigned char kEntry = 1;
    unsigned char info[128] = {};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, info) <= 0)
        return false;
    return info[0] == kEntry;
}

} // namespace InterruptedWriteDetail

// Result of one child run.
struct ChildRun {
    bool killed = false;           // the kill point was reached
    std::uint64_t systemCalls = 0; // system calls begun (traced runs only)
};

// Runs write in a child process stopped at point. A traced run (every kind
// but AtFileSize) counts the child's system calls; one never killed must end
// by itself and succeed.
inline ChildRun runChild(const std::function<void()>& write, const KillPoint& point)
{
    using namespace InterruptedWriteDetail;
    ChildRun run;
    const pid_t child = ::fork();
    if (child == 0)
        runInChild(write, point);
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }

    int status = 0;
    if (point.kind != KillPoint::AtFileSize) {
        ::waitpid(child, &status, 0);
        if (WIFSTOPPED(status)) {
            ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
            int signal = 0;
            for (;;) {
                ::ptrace(PTRACE_SYSCALL, child, nullptr, signal);
                signal = 0;
                if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
                    break;
                if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                    // A signal for the child (the time limit's): delivered.
                    signal = WSTOPSIG(status);
                    continue;
                }
                if (!atSystemCallEntry(child))
                    continue;
                if (point.kind == KillPoint::BeforeSystemCall && run.systemCalls == point.value) {
                    ::kill(child, SIGKILL);
                    ::waitpid(child, &status, 0);
                    run.killed = true;
                    break;
                }
                ++run.systemCalls;
            }
        }
    } else {
        ::waitpid(child, &status, 0);
        run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
    }

    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotTrace) {
        ADD_FAILURE() << "the child could not be traced or limited (ptrace or setrlimit refused)";
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        ADD_FAILURE() << "the write did not end within " << kChildLimitSeconds << " s";
    } else if (!run.killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "the write failed without a kill (" << point.describe() << ")";
    }
    return run;
}

// The kill points of a save that makes systemCalls system calls and writes
// size bytes: before each of its system calls, then byteCounts file sizes
// spread evenly from 0 to size (the last lets the whole content through),
// then a run never killed.
inline std::vector<KillPoint> killPoints(std::uint64_t systemCalls, std::uint64_t size, int byteCounts)
{
    std::vector<KillPoint> points;
    for (std::uint64_t call = 0; call < systemCalls; ++call)
        points.push_back(KillPoint::beforeSystemCall(call));
    for (int k = 0; k < byteCounts; ++k) {
        const std::uint64_t bytes = byteCounts == 1 ? 0 : size * static_cast<std::uint64_t>(k) / (byteCounts - 1);
        points.push_back(KillPoint::atFileSize(bytes));
    }
    points.push_back(KillPoint::never());
    return points;
}

struct Outcome {
    int old = 0;     // the kill left the old file
    int written = 0; // the write had finished
    int rounds = 0;  // kill points tried
};

// Puts oldBytes at target and lets write replace it in a child stopped at
// every kill point in turn (byteCounts of them by file size), checking the
// target after each. Ends with the new content at target.
inline Outcome interruptWrites(const fs::path& target, const std::string& oldBytes, const std::function<void()>& write,
                               int byteCounts)
{
    // One uninterrupted write gives the new content and its system calls.
    writeFile(target, oldBytes);
    const ChildRun whole = runChild(write, KillPoint::never());
    const std::string newBytes = readFile(target);
    EXPECT_NE(newBytes, oldBytes);
    EXPECT_GT(whole.systemCalls, 0u);

    Outcome outcome;
    for (const KillPoint& point : killPoints(whole.systemCalls, newBytes.size(), byteCounts)) {
        writeFile(target, oldBytes);
        const ChildRun run = runChild(write, point);
        ++outcome.rounds;
        // A limit below the new content's size must stop the save: the
        // limit works, and the save wrote the content out in full.
        if (point.kind == KillPoint::AtFileSize) {
            EXPECT_EQ(run.killed, point.value < newBytes.size()) << point.describe();
        }
        const std::string found = readFile(target);
        if (found == oldBytes) {
            ++outcome.old;
        } else if (found == newBytes) {
            ++outcome.written;
        } else {
            ADD_FAILURE() << point.describe() << ": the target holds " << found.size() << " bytes, neither the old "
                          << oldBytes.size() << " nor the new " << newBytes.size();
            return outcome;
        }
        if (point.kind == KillPoint::Never) {
            EXPECT_EQ(found, newBytes) << "a whole write left the old content";
        }
    }
    // By construction: the first point comes before any system call, the
    // last is a whole write.
    EXPECT_GT(outcome.old, 0);
    EXPECT_GT(outcome.written, 0);
    return outcome;
}

} // namespace TestSupport
