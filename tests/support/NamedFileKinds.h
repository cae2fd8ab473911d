#pragma once

// Names that stand for no file of data, as a project, a setting or the user
// may hand them to a reader: links to /dev/zero and /dev/urandom (devices
// that never end), a FIFO (whose plain open waits for a writer for ever) and
// a folder; and a regular file far larger than any file read whole (sparse,
// so it costs no disk). Also the watch a test keeps over a reader given one:
// the reader must return within a bound, and the process's peak memory must
// stay close to what it was.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

struct NamedFileKind {
    std::string kind;           // what the name stands for, for messages
    std::filesystem::path path; // <folder>/<kind's own folder>/<name>
};

// The four kinds that are not regular files, each below folder in a folder of
// its own and under the same file name, so that every reader sees the
// extension it reads.
inline std::vector<NamedFileKind> makeNotRegularFiles(const std::filesystem::path& folder, const std::string& name)
{
    std::vector<NamedFileKind> kinds = {{"a link to /dev/zero", folder / "zero" / name},
                                        {"a link to /dev/urandom", folder / "urandom" / name},
                                        {"a FIFO", folder / "fifo" / name},
                                        {"a folder", folder / "folder" / name}};
    for (const NamedFileKind& kind : kinds)
        std::filesystem::create_directories(kind.path.parent_path());
    std::filesystem::create_symlink("/dev/zero", kinds[0].path);
    std::filesystem::create_symlink("/dev/urandom", kinds[1].path);
    if (::mkfifo(kinds[2].path.c_str(), 0644) != 0)
        ADD_FAILURE() << "mkfifo " << kinds[2].path;
    std::filesystem::create_directories(kinds[3].path);
    return kinds;
}

// A regular file of bytes zero bytes below folder/large/name, made sparse.
inline NamedFileKind makeOversizedFile(const std::filesystem::path& folder, const std::string& name,
                                       std::uint64_t bytes)
{
    NamedFileKind kind{"a regular file of " + std::to_string(bytes >> 20) + " MiB", folder / "large" / name};
    std::filesystem::create_directories(kind.path.parent_path());
    {
        std::ofstream create(kind.path, std::ios::binary);
    }
    std::filesystem::resize_file(kind.path, bytes);
    return kind;
}

// Runs call while a watch on a thread of its own waits for it to return, at
// most limit, and for the process's resident memory to grow no more than
// growth over what it held before. A reader that never returns, or reads
// without end, cannot be stopped: breaking either bound ends the whole test
// program at once, with a line naming what. A call that returns is then
// checked for its peak memory, which must also have stayed within growth.
inline void expectReturnsPromptlyInLittleMemory(const std::string& what, const std::function<void()>& call,
                                                std::chrono::seconds limit = std::chrono::seconds(20),
                                                std::uint64_t growth = 256ull << 20)
{
    const bool peakReset = resetPeakMemory();
    const std::uint64_t before = processMemoryBytes(peakReset ? "VmRSS" : "VmHWM");
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    std::thread watch([&] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex);
        // Woken when the call returns; the memory is looked at in between.
        while (!changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return returned; })) {
            const char* broken = nullptr;
            if (std::chrono::steady_clock::now() >= deadline)
                broken = "did not return";
            else if (processMemoryBytes("VmRSS") > before + growth)
                broken = "grew the memory without end";
            if (broken != nullptr) {
                std::fprintf(stderr, "%s: the reader %s; the test program ends here.\n", what.c_str(), broken);
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        }
    });
    struct Returned {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& returned;
        std::thread& watch;
        ~Returned()
        {
            {
                std::lock_guard lock(mutex);
                returned = true;
            }
            changed.notify_all();
            watch.join();
        }
    } whenReturned{mutex, changed, returned, watch};
    call();
    const std::uint64_t peak = processMemoryBytes("VmHWM");
    EXPECT_LE(peak, before + growth) << what << ": the peak memory grew by " << ((peak - before) >> 20) << " MiB";
}

} // namespace TestSupport
