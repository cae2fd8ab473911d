// Thread priorities from "system.conf", set through the platform layer.
#include "system/Process.h"

#include "platform/ThreadPriority.h"
#include "setting/SettingService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Setting::SettingService;
using SettingTest::FakeMetrics;
using SettingTest::SettingEnvironment;
using ::testing::HasSubstr;
using TestSupport::LogCapture;

int currentNice()
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// Runs SetThreadPriority(key) on a fresh thread and returns the nice value
// before and after, so the test's own thread keeps its priority. Given a
// starting nice value at or above the inherited one, the thread lowers
// itself to it first (which needs no privilege), as if the editor had been
// started under nice.
std::pair<int, int> priorityChangeOnNewThread(const char* key, std::optional<int> startingNice = std::nullopt)
{
    std::pair<int, int> result;
    std::thread thread([&] {
        if (startingNice) {
            EXPECT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), *startingNice), 0);
        }
        result.first = currentNice();
        System::Process::SetThreadPriority(key);
        result.second = currentNice();
    });
    thread.join();
    return result;
}

int errorCount(const LogCapture& log)
{
    int errors = 0;
    for (const auto& line : log.lines())
        errors += line.type == &System::Log::Type::error;
    return errors;
}

class ProcessTest : public ::testing::Test {
protected:
    void writePriorities(const std::string& main, const std::string& worker)
    {
        environment.writeUser("system.conf",
                              "[Config]\nMainThreadPriority=" + main + "\nWorkerThreadPriority=" + worker + "\n");
    }

    SettingEnvironment environment;
    FakeMetrics metrics;
};

TEST(ThreadPriorityLevels, MapToNiceValues)
{
    const std::pair<int, int> table[] = {{-15, 19}, {-2, 10}, {-1, 5}, {0, 0}, {1, -5}, {2, -10}, {15, -20}};
    for (const auto& [level, expected] : table) {
        int nice = 99;
        EXPECT_TRUE(Platform::niceValueForPriority(level, nice)) << level;
        EXPECT_EQ(nice, expected) << level;
    }
    for (int level : {-16, -3, 3, 7, 14, 16}) {
        int nice = 99;
        EXPECT_FALSE(Platform::niceValueForPriority(level, nice)) << level;
        EXPECT_EQ(Platform::setCurrentThreadPriority(level), EINVAL) << level;
    }
}

TEST_F(ProcessTest, LowerLevelsSetTheCallingThreadOnly)
{
    const int before = currentNice();
    for (const auto& [level, nice] : {std::pair{"-1", 5}, std::pair{"-2", 10}, std::pair{"-15", 19}}) {
        writePriorities(level, "0");
        SettingService service(metrics);
        LogCapture log;
        auto [old, now] = priorityChangeOnNewThread("MainThreadPriority");
        EXPECT_EQ(now, std::max(old, nice)) << level;
        EXPECT_EQ(errorCount(log), 0);
    }
    EXPECT_EQ(currentNice(), before);
}

// A thread that inherited a lower priority than a level below normal gives
// (the editor started under "nice -n 10") keeps it, whoever runs the editor:
// the levels below normal never raise a thread. A level lower still lowers
// it further.
TEST_F(ProcessTest, LowerLevelsNeverRaiseAThreadAboveWhatItInherited)
{
    const int before = currentNice();
    const int inherited = std::max(before, 10);
    for (const auto& [level, nice] : {std::pair{"-1", inherited}, std::pair{"-2", inherited}, std::pair{"-15", 19}}) {
        writePriorities(level, "0");
        SettingService service(metrics);
        LogCapture log;
        auto [old, now] = priorityChangeOnNewThread("MainThreadPriority", inherited);
        EXPECT_EQ(old, inherited) << level;
        EXPECT_EQ(now, nice) << level;
        EXPECT_EQ(errorCount(log), 0) << level;
    }
    EXPECT_EQ(currentNice(), before);
}

TEST_F(ProcessTest, ZeroMissingOrEmptyLeavesThePriority)
{
    writePriorities("0", "");
    SettingService service(metrics);
    LogCapture log;
    for (const char* key : {"MainThreadPriority", "WorkerThreadPriority", "NoSuchKey"}) {
        auto [old, now] = priorityChangeOnNewThread(key);
        EXPECT_EQ(now, old) << key;
    }
    EXPECT_TRUE(log.lines().empty());
}

// Every worker reads its priority as it starts, while the main thread goes on
// reading the same setting file: a missing key must be read without being
// created, so no thread ever changes the shared tables.
TEST_F(ProcessTest, MissingKeyIsReadOnSeveralThreadsWithoutCreatingIt)
{
    environment.writeShipped("system.conf", "[Config]\nMainThreadPriority=0\n");
    SettingService service(metrics);
    const ::System::IniFile::KeyTable& keys = service.systemIni.getSection("Config").getKeys();
    ASSERT_EQ(keys.count("WorkerThreadPriority"), 0u);
    const std::size_t keyCount = keys.size();
    LogCapture log;

    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            System::Process::SetThreadPriority("WorkerThreadPriority");
            System::Process::SetThreadPriority("NoSuchKey");
        });
    }
    while (ready.load() < kThreads)
        std::this_thread::yield();
    go = true;
    // The main thread reads the table meanwhile, as the services do.
    std::size_t reads = 0;
    for (int i = 0; i < 1000; ++i) {
        reads += service.systemIni.getSection("Config").findValue("MainThreadPriority").text.size();
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(reads, 1000u);
    EXPECT_EQ(keys.size(), keyCount);
    EXPECT_EQ(keys.count("WorkerThreadPriority"), 0u);
    EXPECT_EQ(keys.count("NoSuchKey"), 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ProcessTest, MalformedValueLogsOneErrorAndTheThreadGoesOn)
{
    writePriorities("abc", "0");
    SettingService service(metrics);
    LogCapture log;
    auto [old, now] = priorityChangeOnNewThread("MainThreadPriority");
    EXPECT_EQ(now, old);
    ASSERT_EQ(errorCount(log), 1);
    EXPECT_THAT(log.lines()[0].message, HasSubstr("ini file parameter invalid format(int). in "
                                                  "System::IniFile::VALUE::toInt()"));
    EXPECT_THAT(log.lines()[0].message, HasSubstr("section=Config key=MainThreadPriority"));
}

TEST_F(ProcessTest, LevelThePlatformRefusesIsLoggedAndDropped)
{
    writePriorities("0", "7");
    SettingService service(metrics);
    LogCapture log;
    auto [old, now] = priorityChangeOnNewThread("WorkerThreadPriority");
    EXPECT_EQ(now, old);
    ASSERT_EQ(errorCount(log), 1);
    EXPECT_THAT(log.lines()[0].message,
                HasSubstr("::SetThreadPriority() failed in System::Process::SetThreadPriority()"));
}

TEST_F(ProcessTest, NoSettingServiceLeavesThePriority)
{
    LogCapture log;
    auto [old, now] = priorityChangeOnNewThread("MainThreadPriority");
    EXPECT_EQ(now, old);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ProcessTest, RaisingWithoutPrivilegeIsRefusedLoggedAndDropped)
{
    writePriorities("2", "0");
    SettingService service(metrics);
    // Root may always raise a priority: the check runs in a child process
    // that gives the privilege up first.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(10);
        struct rlimit limit {
            0, 0
        };
        ::setrlimit(RLIMIT_NICE, &limit);
        const int error = Platform::setCurrentThreadPriority(2);
        if (error != EACCES && error != EPERM)
            ::_exit(11);
        std::atomic<int> errors{0};
        std::string message;
        System::Log::setHandler([&](const System::Log::Type& type, const char*, const char* text) {
            if (&type == &System::Log::Type::error) {
                ++errors;
                message = text;
            }
        });
        const int before = currentNice();
        System::Process::SetThreadPriority("MainThreadPriority");
        if (currentNice() != before)
            ::_exit(12);
        if (errors != 1)
            ::_exit(13);
        if (message.find("::SetThreadPriority() failed in System::Process::SetThreadPriority()") != 0)
            ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
