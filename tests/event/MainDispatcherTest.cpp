/*
 * Checks how work reaches the main thread: posted and sent commands, quits, exceptions, modal
 * loops, wait handles and timers. The test body itself runs on the main thread, so nothing queued
 * happens until it calls runMainLoop, processEventsUntil or processEvents. The dispatcher's state
 * is static and shared by the tests, which is why many end by checking that nothing is left: a
 * forgotten quit, exception or timer would surface in a later test.
 */
#include "platform/MainDispatcher.h"

#include "event/MainLoopSupport.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using MainLoopTest::kTimedOut;
using MainLoopTest::processEventsUntil;
using MainLoopTest::runMainLoop;
using Platform::MainDispatcher;

TEST(MainDispatcherTest, PostedCommandsRunOnTheMainThreadInEachPostersOrder)
{
    constexpr int kThreads = 4;
    constexpr int kCommandsPerThread = 200;
    // Written by the commands, on the main thread only.
    std::vector<std::pair<int, int>> ran;
    bool allOnMainThread = true;

    std::vector<std::thread> posters;
    for (int thread = 0; thread < kThreads; ++thread) {
        // thread is captured by value, because the loop variable changes while the posters run.
        posters.emplace_back([&, thread] {
            for (int sequence = 0; sequence < kCommandsPerThread; ++sequence) {
                ASSERT_TRUE(MainDispatcher::post([&, thread, sequence] {
                    allOnMainThread = allOnMainThread && MainDispatcher::isMainThread();
                    ran.emplace_back(thread, sequence);
                }));
            }
        });
    }
    for (std::thread& poster : posters)
        poster.join();
    // Posted after all posters were joined, so it lies behind all 4 x 200 = 800 commands and
    // cannot cut the loop short.
    MainDispatcher::postQuit(0);
    ASSERT_EQ(runMainLoop(30s), 0);

    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kThreads * kCommandsPerThread));
    EXPECT_TRUE(allOnMainThread);
    // next[t] is the sequence number expected next from thread t. Threads may interleave freely:
    // (0,0), (2,0), (0,1) passes, while (0,1) before (0,0) fails.
    std::vector<int> next(kThreads, 0);
    for (const auto& [thread, sequence] : ran) {
        EXPECT_EQ(sequence, next[static_cast<std::size_t>(thread)]) << "thread " << thread;
        next[static_cast<std::size_t>(thread)] = sequence + 1;
    }
}

TEST(MainDispatcherTest, SendFromAWorkerReturnsOnlyAfterTheMainThreadRanIt)
{
    bool ranOnMainThread = false; // written by the command, read by the sender after send
    std::atomic<bool> sendReturned{false};
    bool sawCommandDone = false;
    bool sendResult = false;

    std::thread sender([&] {
        sendResult = MainDispatcher::send([&] { ranOnMainThread = MainDispatcher::isMainThread(); });
        // Read right after send returns. Had send come back early, the command would not have run
        // yet and this would stay false.
        sawCommandDone = ranOnMainThread;
        sendReturned = true;
        // Posted only once send has returned, so the loop can end with 0 only if it ran the sent
        // command and released the sender.
        MainDispatcher::postQuit(0);
    });
    // The main thread handles no events yet, so the sender must still wait.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(sendReturned.load());

    EXPECT_EQ(runMainLoop(30s), 0);
    // Joining comes before the checks because sendResult and sawCommandDone are plain variables
    // written by the sender.
    sender.join();
    EXPECT_TRUE(sendResult);
    EXPECT_TRUE(sawCommandDone);
}

TEST(MainDispatcherTest, SendOnTheMainThreadRunsAtOnceAndThrowsToTheCaller)
{
    int calls = 0;
    // On the main thread send calls the command directly. Queueing it and waiting would hang,
    // since the waiting thread is the one that has to run it.
    EXPECT_TRUE(MainDispatcher::send([&] { ++calls; }));
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(MainDispatcher::send([] { throw std::runtime_error("direct"); }), std::runtime_error);
    // Nothing was kept for the loop.
    EXPECT_NO_THROW(MainDispatcher::processEvents());
}

TEST(MainDispatcherTest, ExceptionsLeaveTheLoopOneAtATimeAndLaterCommandsKeepTheirOrder)
{
    std::vector<int> ran;
    MainDispatcher::post([&] { ran.push_back(1); });
    MainDispatcher::post([] { throw std::runtime_error("first"); });
    MainDispatcher::post([&] { ran.push_back(2); });
    MainDispatcher::post([] { throw std::logic_error("second"); });
    MainDispatcher::post([&] { ran.push_back(3); });
    // Waits in the queue behind both throwing commands. The first run stops after 1, the second
    // after 2, and the third runs 3 and returns this 7: an exception ends the loop but does not
    // discard what is queued behind it.
    MainDispatcher::postQuit(7);

    try {
        runMainLoop(30s);
        FAIL() << "the loop ended without the first exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "first");
    }
    EXPECT_EQ(ran, (std::vector<int>{1}));

    try {
        runMainLoop(30s);
        FAIL() << "the loop ended without the second exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "second");
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    EXPECT_EQ(runMainLoop(30s), 7);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(MainDispatcherTest, NonStandardExceptionAlsoReachesTheLoopsCaller)
{
    // An int does not derive from std::exception, so a dispatcher catching only that type would
    // lose it.
    MainDispatcher::post([] { throw 42; });
    EXPECT_THROW(runMainLoop(30s), int);
}

TEST(MainDispatcherTest, ProcessEventsRethrowsWhatACommandThrew)
{
    MainDispatcher::post([] { throw std::runtime_error("processed"); });
    // The condition stays false, so within the limit only the exception can end this call.
    EXPECT_THROW(processEventsUntil([] { return false; }, 30s), std::runtime_error);
    // An exception is handed out once; the next call finds nothing kept.
    EXPECT_NO_THROW(MainDispatcher::processEvents());
}

TEST(MainDispatcherTest, GuardedCallsKeepWhatTheyThrowAndGiveTheFallback)
{
    EXPECT_EQ(MainDispatcher::guarded([] { return 3; }, -1), 3);
    // The lambda names its return type because its body returns nothing to deduce one from. The
    // caller gets the fallback -1 at once, while the exception is kept for the next processEvents.
    EXPECT_EQ(MainDispatcher::guarded([]() -> int { throw std::runtime_error("guarded"); }, -1), -1);
    // The first exception kept waits; the second is dropped.
    MainDispatcher::guarded([] { throw std::logic_error("dropped"); });
    EXPECT_THROW(MainDispatcher::processEvents(), std::runtime_error);
    EXPECT_NO_THROW(MainDispatcher::processEvents());
}

TEST(MainDispatcherTest, AnExceptionKeptInsideAModalLoopEndsItAndComesOutOfRunModal)
{
    // A modal loop of Qt's stands in: it handles events (rethrowing
    // nothing) until it is left.
    const auto modalLoop = [](bool& left) {
        // Builds the loop as a callable that watches the caller's flag by reference, so the leave
        // callback can end it from outside. The deadline keeps a failed leave from hanging the
        // run.
        return [&left] {
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (!left && std::chrono::steady_clock::now() < deadline)
                MainLoopTest::ApplicationEnvironment::application().processEvents();
        };
    };
    bool outerLeft = false;
    bool innerLeft = false;
    std::vector<std::string> leaves;
    // Queued before any loop runs, so the inner loop, the first to handle events, is the one that
    // meets it.
    MainDispatcher::post([] { throw std::runtime_error("modal"); });
    try {
        // Leaving is asked again when the exception passes the inner loop's
        // guard: a loop already left stays left.
        MainDispatcher::runModal(
            [&] {
                // A loop opened from inside the outer one, like a menu from a
                // dialog's event handler, whose guard keeps what comes out.
                MainDispatcher::guarded([&] {
                    MainDispatcher::runModal(modalLoop(innerLeft), [&] {
                        // Leaving may be asked more than once; recording only the first time keeps
                        // leaves at one entry for each loop.
                        if (!innerLeft)
                            leaves.push_back("inner");
                        innerLeft = true;
                    });
                });
                // Ends early only because the outer leave callback sets outerLeft; otherwise it
                // would run to its 30 s deadline.
                modalLoop(outerLeft)();
            },
            [&] {
                if (!outerLeft)
                    leaves.push_back("outer");
                outerLeft = true;
            });
        FAIL() << "runModal returned without the exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "modal");
    }
    // Innermost first; the inner runModal's rethrow, kept again by the
    // guard around it, reaches the outer one's caller.
    EXPECT_EQ(leaves, (std::vector<std::string>{"inner", "outer"}));
    EXPECT_NO_THROW(MainDispatcher::processEvents());

    // An exception kept before is rethrown without running the loop.
    MainDispatcher::guarded([] { throw std::runtime_error("before"); });
    bool ran = false;
    // The leave callback can be empty here, since the loop it would have to end does not start.
    EXPECT_THROW(MainDispatcher::runModal([&] { ran = true; }, [] {}), std::runtime_error);
    EXPECT_FALSE(ran);
}

TEST(MainDispatcherTest, QuitTakenWhileNoLoopRunsIsDropped)
{
    // No loop runs yet, so processEvents takes this quit and drops it. The next loop returning 6
    // and not 5 shows that it did not linger.
    MainDispatcher::postQuit(5);
    MainDispatcher::processEvents();
    MainDispatcher::post([] { MainDispatcher::postQuit(6); });
    EXPECT_EQ(runMainLoop(30s), 6);
}

TEST(MainDispatcherTest, LoopAndEventsRefuseOtherThreads)
{
    bool loopRefused = false;
    bool eventsRefused = false;
    // Both exceptions are caught inside the thread, because one that escapes a std::thread's
    // function terminates the process.
    std::thread other([&] {
        try {
            MainDispatcher::runLoop();
        } catch (const std::logic_error&) {
            loopRefused = true;
        }
        try {
            MainDispatcher::processEvents();
        } catch (const std::logic_error&) {
            eventsRefused = true;
        }
    });
    other.join();
    EXPECT_TRUE(loopRefused);
    EXPECT_TRUE(eventsRefused);
}

// Owns an eventfd, a kernel counter that polls as readable while it is above zero. Writing adds to
// it and reading resets it to zero.
class EventFd {
public:
    // Non-blocking, so reading an unsignalled counter fails at once instead of stalling the main
    // thread.
    EventFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~EventFd() { ::close(fd_); }
    int fd() const { return fd_; }
    void signal() const
    {
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    // The callback must call this: until the counter is read the descriptor stays readable, and
    // the callback would run again without a new signal.
    void consume() const
    {
        std::uint64_t value = 0;
        ASSERT_EQ(::read(fd_, &value, sizeof value), static_cast<ssize_t>(sizeof value));
    }

private:
    int fd_;
};

TEST(MainDispatcherTest, WaitHandleRunsItsCallbackOnTheMainThreadUntilRemoved)
{
    EventFd handle;
    ASSERT_GE(handle.fd(), 0);
    std::atomic<int> calls{0};
    bool allOnMainThread = true;
    // Declared before the registration so the callback can capture it by reference; it is filled
    // in by the time the loop calls back.
    std::uint64_t id = 0;
    id = MainDispatcher::addWaitHandle(handle.fd(), [&] {
        handle.consume();
        allOnMainThread = allOnMainThread && MainDispatcher::isMainThread();
        if (++calls == 2) {
            // Removed from inside its own callback.
            EXPECT_TRUE(MainDispatcher::removeWaitHandle(id));
            MainDispatcher::postQuit(0);
        }
    });
    ASSERT_NE(id, 0u);

    std::thread signaller([&] {
        handle.signal();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // The second signal waits for the first callback. Two quick writes would add up to 2 and
        // be taken by a single read, giving one call instead of two.
        while (calls.load() < 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        handle.signal();
    });
    EXPECT_EQ(runMainLoop(30s), 0);
    signaller.join();
    EXPECT_EQ(calls.load(), 2);
    EXPECT_TRUE(allOnMainThread);

    // Removed: a further signal reaches nobody.
    handle.signal();
    // Expected to run the full 100 ms without seeing a third call.
    EXPECT_FALSE(processEventsUntil([&] { return calls.load() != 2; }, 100ms));
    EXPECT_FALSE(MainDispatcher::removeWaitHandle(id));
}

TEST(MainDispatcherTest, WaitHandleIsRefusedOffTheMainThreadAndForABadDescriptor)
{
    errno = 0;
    EXPECT_EQ(MainDispatcher::addWaitHandle(-1, [] {}), 0u);
    EXPECT_EQ(errno, EINVAL);

    EventFd handle;
    // Starts at 1 so that the 0 checked below can only come from the refused call.
    std::uint64_t id = 1;
    int error = 0;
    std::thread other([&] {
        id = MainDispatcher::addWaitHandle(handle.fd(), [] {});
        // errno belongs to each thread, so it has to be copied here, on the thread that made the
        // call.
        error = errno;
    });
    other.join();
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(error, EINVAL);
}

TEST(MainDispatcherTest, ReArmedTimerKeepsItsIdAndTicksReachTheProcedure)
{
    std::vector<std::uintptr_t> ticks;
    MainDispatcher::setTimerProcedure([&](std::uintptr_t id) {
        // Only the first tick quits, so no second quit outlives this test.
        ticks.push_back(id);
        if (ticks.size() == 1)
            MainDispatcher::postQuit(0);
    });

    // 0 asks for a new timer. A minute is far longer than the test should take, so a tick soon
    // after shows that the 10 ms set below took effect.
    const std::uintptr_t id = MainDispatcher::setTimer(0, 60000);
    ASSERT_NE(id, 0u);
    // Qt gives the restarted timer a new id of its own; the program's id stays.
    EXPECT_EQ(MainDispatcher::setTimer(id, 10), id);
    EXPECT_EQ(runMainLoop(30s), 0);
    EXPECT_TRUE(MainDispatcher::killTimer(id));
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), id);

    errno = 0;
    // The timer is already gone, so a second kill fails; errno was cleared first so that EINVAL is
    // known to come from this call.
    EXPECT_FALSE(MainDispatcher::killTimer(id));
    EXPECT_EQ(errno, EINVAL);
    // An id that is not set makes a new timer.
    const std::uintptr_t other = MainDispatcher::setTimer(id, 60000);
    EXPECT_NE(other, 0u);
    // A killed id is not brought back: asking for it again gives a different one.
    EXPECT_NE(other, id);
    EXPECT_TRUE(MainDispatcher::killTimer(other));
    // The procedure refers to ticks, a local of this test, so it must be removed before the test
    // returns.
    MainDispatcher::setTimerProcedure(nullptr);
}

TEST(MainDispatcherTest, TimersAreRefusedOffTheMainThread)
{
    // id and killed start as the opposite of what a refusal gives, so the checks cannot pass on
    // values left unset.
    std::uintptr_t id = 1;
    bool killed = true;
    int setError = 0;
    int killError = 0;
    std::thread other([&] {
        id = MainDispatcher::setTimer(0, 10);
        setError = errno;
        killed = MainDispatcher::killTimer(1);
        killError = errno;
    });
    other.join();
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(setError, EINVAL);
    EXPECT_FALSE(killed);
    EXPECT_EQ(killError, EINVAL);
}

} // namespace
