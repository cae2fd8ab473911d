/*
 * Tests the worker's queue: order, removal by id, the bound on queued tasks, exceptions, stopping
 * and the thread start hook. Several tests park the worker in a Gate task, arrange the queue
 * behind it and then open the gate, which makes the outcome independent of timing. Results are
 * read after waitTasks or a joined stop. Where stop has to meet a running task, it is called on a
 * second thread while the test thread processes events until isRunning turns false, and only then
 * does the gate open.
 */
#include "worker/WorkerThread.h"

#include "event/MainLoopSupport.h"
#include "support/LogCapture.h"
#include "sync/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using MainLoopTest::processEventsUntil;
using TestSupport::LogCapture;
using Worker::WorkerThread;

constexpr auto kLimit = 30s; // every wait of these tests ends by then

// Runs fn on a thread of its own and reports whether it returned within the
// limit. The thread owns everything it uses, so a hang cannot touch freed
// memory; it is left behind (and the test fails) when it does not return.
bool returnsWithin(std::function<void()> fn, std::chrono::milliseconds limit = kLimit)
{
    auto done = std::make_shared<Sync::Event>();
    std::thread([fn = std::move(fn), done] {
        fn();
        done->set();
    }).detach();
    return done->waitFor(limit);
}

// A task that holds the worker until the test opens the gate.
struct Gate {
    // Set from inside the task, so once it is seen the task has left the queue and occupies the
    // worker.
    Sync::Event started;
    Sync::Event open;
    // Set as the last step, which tells a task that ran to its end from one that merely started.
    std::atomic<bool> finished{false};

    // The task captures this, so the Gate has to outlive its run.
    WorkerThread::Task task()
    {
        return [this] {
            started.set();
            // A timed wait, so a gate left shut becomes a test failure and does not hold the
            // worker for good.
            EXPECT_TRUE(open.waitFor(kLimit)) << "the gate was never opened";
            finished = true;
        };
    }
};

// Order in which the worker ran tasks. Read after waitTasks, whose marker
// orders these writes before the read.
struct Recorder {
    std::mutex mutex;
    std::vector<int> ran;

    // Captures this as well: the Recorder must still exist when the worker runs the task.
    WorkerThread::Task task(int value)
    {
        return [this, value] {
            std::lock_guard lock(mutex);
            ran.push_back(value);
        };
    }
    // Returns a copy made under the lock, so the caller can compare it while the worker goes on.
    std::vector<int> values()
    {
        std::lock_guard lock(mutex);
        return ran;
    }
};

TEST(WorkerThreadTest, TasksRunOneAtATimeInQueueOrderOnTheWorker)
{
    WorkerThread worker("TestWorker");
    Gate gate;
    Recorder recorder;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> onCallerThread{false};
    const auto caller = std::this_thread::get_id();

    // First in the queue, it keeps the 20 tasks below waiting until all of them are pushed, so the
    // order checked is that of a full queue.
    worker.pushTask(1, gate.task());
    for (int value = 0; value < 20; ++value) {
        worker.pushTask(2, [&, value] {
            // Raised on entry and lowered on exit, so a count above 1 means that two tasks were
            // inside at the same time.
            if (++running > 1)
                overlapped = true;
            if (std::this_thread::get_id() == caller)
                onCallerThread = true;
            // Builds the recording task and calls it on the spot, still on the worker. value is
            // captured by copy because the loop changes it.
            recorder.task(value)();
            --running;
        });
    }
    gate.open.set();
    worker.waitTasks();

    std::vector<int> expected;
    for (int value = 0; value < 20; ++value)
        expected.push_back(value);
    EXPECT_EQ(recorder.values(), expected);
    EXPECT_FALSE(overlapped.load());
    EXPECT_FALSE(onCallerThread.load());
}

// The system's tools (top, perf) show the worker's name for its thread,
// cut to the 15 bytes the kernel keeps.
TEST(WorkerThreadTest, TheThreadCarriesTheWorkersName)
{
    // The first name fits in 15 bytes and is kept whole; the second has 23 and is expected as
    // "RenderObjectWor".
    for (const char* name : {"PreLoadCache", "RenderObjectWorkerVideo"}) {
        WorkerThread worker(name);
        std::string seen;
        worker.pushTask(1, [&seen] {
            // thread-self stands for the thread that opens the path, so the read has to happen
            // inside the task.
            std::ifstream comm("/proc/thread-self/comm");
            std::getline(comm, seen);
        });
        worker.waitTasks();
        EXPECT_EQ(seen, std::string(name).substr(0, 15));
    }
}

TEST(WorkerThreadTest, RemoveTaskDropsEveryQueuedTaskWithTheIdKeepsTheRestInOrderAndFreesTheirUnits)
{
    WorkerThread worker("TestWorker");
    // Exactly as many units as tasks are queued below, so one more acquire must fail.
    worker.getBound().setMax(4);
    Gate gate;
    Recorder recorder;

    // The running task carries the id too and is not affected.
    worker.pushTask(1, gate.task());
    // Without this wait the gate task could still be queued, where it would hold a unit and be
    // dropped by removeTask(1).
    ASSERT_TRUE(gate.started.waitFor(kLimit));
    worker.pushTask(1, recorder.task(1));
    worker.pushTask(2, recorder.task(2));
    worker.pushTask(1, recorder.task(11));
    worker.pushTask(3, recorder.task(3));
    EXPECT_FALSE(worker.getBound().tryAcquire()) << "four queued tasks should hold all four units";

    // Drops the tasks recording 1 and 11, which leaves 2 and 3 in their old order.
    worker.removeTask(1);
    // Two units came back, no more.
    EXPECT_TRUE(worker.getBound().tryAcquire());
    EXPECT_TRUE(worker.getBound().tryAcquire());
    EXPECT_FALSE(worker.getBound().tryAcquire());
    // Gives back the two units that the checks above took for themselves.
    worker.getBound().release(2);

    gate.open.set();
    worker.waitTasks();
    EXPECT_TRUE(gate.finished.load());
    EXPECT_EQ(recorder.values(), (std::vector<int>{2, 3}));
}

TEST(WorkerThreadTest, WaitTasksReturnsAfterEveryEarlierTaskHasFinished)
{
    WorkerThread worker("TestWorker");
    std::atomic<int> finished{0};
    for (int task = 0; task < 3; ++task) {
        worker.pushTask(7, [&] {
            // The sleep makes an early return visible: three tasks in a row need at least 60 ms,
            // so a wait that came back sooner would find a count below 3.
            std::this_thread::sleep_for(20ms);
            ++finished;
        });
    }
    worker.waitTasks();
    EXPECT_EQ(finished.load(), 3);
}

TEST(WorkerThreadTest, PushBlocksOnAFullBoundedQueueUntilTheWorkerTakesTheNextTask)
{
    WorkerThread worker("TestWorker");
    worker.getBound().setMax(2);
    Gate gate;
    std::atomic<int> ran{0};

    worker.pushTask(1, gate.task());
    // The bound counts queued tasks, so the gate task must be off the queue before the two units
    // are filled.
    ASSERT_TRUE(gate.started.waitFor(kLimit));
    // The running task holds no unit: two more fit.
    worker.pushTask(1, [&] { ++ran; });
    worker.pushTask(1, [&] { ++ran; });

    Sync::Event pushed;
    // The push is expected to block, so it needs a thread of its own; on the test thread it would
    // keep the gate from ever being opened.
    std::thread producer([&] {
        worker.pushTask(1, [&] { ++ran; });
        pushed.set();
    });
    // That a push does not happen can only be watched for a while, here 50 ms.
    EXPECT_FALSE(pushed.waitFor(50ms)) << "a third task went into a full queue of bound 2";

    gate.open.set();
    EXPECT_TRUE(pushed.waitFor(kLimit)) << "the producer did not wake when the worker took a task";
    producer.join();
    worker.waitTasks();
    // The two queued tasks and the producer's one; the gate task does not count itself.
    EXPECT_EQ(ran.load(), 3);
}

TEST(WorkerThreadTest, ThrowingTaskIsLoggedHandedToTheMainThreadAndTheWorkerGoesOn)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* text;
    };
    const Case cases[] = {
        {"RenderVideoWorker", [] { throw std::runtime_error("x"); }, "x"},
        // Not a standard exception: treated the same, and never ends the process.
        {"OutputFileWorker", [] { throw 42; }, "unknown exception"},
    };
    for (const Case& example : cases) {
        // Declared before the worker, so it is destroyed after it and still captures while the
        // worker shuts down.
        LogCapture log;
        WorkerThread worker(example.name);
        std::atomic<bool> nextRan{false};
        worker.pushTask(1, example.fail);
        worker.pushTask(2, [&] { nextRan = true; });
        // Returning at all shows that the worker survived the throw, since the wait ends behind
        // the second task.
        worker.waitTasks();
        EXPECT_TRUE(nextRan.load()) << example.name;

        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << example.name;
        EXPECT_EQ(lines[0].type, &System::Log::Type::error);
        EXPECT_EQ(lines[0].function, "Worker::WorkerThread::processTask");
        // For the first case the whole message is "[RenderVideoWorker] exception.", a line break
        // and "x".
        EXPECT_EQ(lines[0].message, std::string("[") + example.name + "] exception.\n" + example.text);

        // Command 3 raises it again on the main thread.
        try {
            // The condition is never true, so the call ends either by the exception passing
            // through it or at the limit. Both cases arrive as a std::runtime_error, the thrown 42
            // with the text "unknown exception".
            processEventsUntil([] { return false; }, kLimit);
            ADD_FAILURE() << "no exception reached the main thread for " << example.name;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), example.text);
        }
    }
}

TEST(WorkerThreadTest, StopFinishesTheRunningTaskAndDestroysTheQueuedOnesUnrun)
{
    auto worker = std::make_shared<WorkerThread>("TestWorker");
    auto gate = std::make_shared<Gate>();
    // Its use count shows whether closures still exist: 1 for the test's own pointer plus 3 for
    // the queued tasks gives 4, and back to 1 once they are destroyed.
    auto token = std::make_shared<int>(0); // every queued copy holds it
    std::atomic<int> ran{0};

    worker->pushTask(1, gate->task());
    ASSERT_TRUE(gate->started.waitFor(kLimit));
    for (int task = 0; task < 3; ++task)
        worker->pushTask(2, [token, &ran] { ++ran; });
    EXPECT_EQ(token.use_count(), 4);

    // stop has to let the running task finish, and that task waits for a gate opened further down,
    // so stop cannot be called on this thread.
    std::thread stopper([worker] { worker->stop(); });
    // The gate must stay shut until the stop has taken hold; opened earlier, it would let the
    // worker go on to the queued tasks and ran would not stay 0.
    ASSERT_TRUE(processEventsUntil([&] { return !worker->isRunning(); }, kLimit));
    gate->open.set();
    stopper.join();

    EXPECT_TRUE(gate->finished.load());
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(token.use_count(), 1) << "queued tasks were not destroyed";

    // A stopped worker drops what it is given.
    worker->pushTask(3, [token, &ran] { ++ran; });
    // The refused task's closure is gone too, not kept in a queue that nobody empties.
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(ran.load(), 0);
}

TEST(WorkerThreadTest, StopWakesEveryProducerBlockedOnAFullQueue)
{
    auto worker = std::make_shared<WorkerThread>("RenderVideoWorker");
    // With a bound of 1 the single queued task below takes the only unit, and each producer after
    // it has to wait.
    worker->getBound().setMax(1);
    auto gate = std::make_shared<Gate>();
    auto ran = std::make_shared<std::atomic<int>>(0);

    worker->pushTask(1, gate->task());
    ASSERT_TRUE(gate->started.waitFor(kLimit));
    worker->pushTask(1, [ran] { ++*ran; }); // fills the queue

    constexpr int kProducers = 3;
    std::vector<std::shared_ptr<Sync::Event>> returned;
    for (int producer = 0; producer < kProducers; ++producer) {
        auto done = std::make_shared<Sync::Event>();
        returned.push_back(done);
        // Detached, so a producer that never wakes fails the test and does not block it in a join.
        // It therefore holds the worker, counter and event by shared pointer.
        std::thread([worker, ran, done] {
            worker->pushTask(1, [ran] { ++*ran; });
            done->set();
        }).detach();
    }
    // Gives the producers time to block in pushTask. One that arrives late still returns, because
    // a stopped worker drops the task.
    std::this_thread::sleep_for(20ms);

    std::thread stopper([worker] { worker->stop(); });
    ASSERT_TRUE(processEventsUntil([&] { return !worker->isRunning(); }, kLimit));
    gate->open.set();
    stopper.join();

    for (int producer = 0; producer < kProducers; ++producer)
        EXPECT_TRUE(returned[static_cast<std::size_t>(producer)]->waitFor(kLimit)) << "producer " << producer;
    // Neither the task that filled the queue nor those of the woken producers may run.
    EXPECT_EQ(ran->load(), 0);
}

TEST(WorkerThreadTest, WaitTasksOnAStoppedWorkerReturnsAtOnce)
{
    auto worker = std::make_shared<WorkerThread>("TestWorker");
    worker->stop();
    // The lambda holds the worker by shared pointer, so a wait that hangs past the limit still has
    // a live object.
    EXPECT_TRUE(returnsWithin([worker] { worker->waitTasks(); }));
}

TEST(WorkerThreadTest, WaitTasksReturnsWhenTheWorkerStopsBeforeItsMarkerRuns)
{
    auto worker = std::make_shared<WorkerThread>("TestWorker");
    auto gate = std::make_shared<Gate>();
    worker->pushTask(1, gate->task());
    ASSERT_TRUE(gate->started.waitFor(kLimit));

    auto waiterDone = std::make_shared<Sync::Event>();
    // Waits on a thread of its own because the marker cannot run while the gate is shut. If this
    // thread is slow, it finds a stopped worker instead, the case of the test above.
    std::thread([worker, waiterDone] {
        worker->waitTasks();
        waiterDone->set();
    }).detach();
    // The marker is queued behind the gate; then the worker is stopped.
    std::this_thread::sleep_for(20ms);
    std::thread stopper([worker] { worker->stop(); });
    ASSERT_TRUE(processEventsUntil([&] { return !worker->isRunning(); }, kLimit));
    // Opened only after the stop has taken hold, so the worker ends without reaching the marker
    // and the waiter has to be released by the stop itself.
    gate->open.set();
    stopper.join();
    EXPECT_TRUE(waiterDone->waitFor(kLimit));
}

TEST(WorkerThreadTest, StopAndWaitFromTheWorkerItselfAreRefusedAndASecondStopDoesNothing)
{
    WorkerThread worker("TestWorker");
    // Both codes start as 0, meaning no error, so a call that does not throw fails the comparisons
    // below.
    std::error_code stopError;
    std::error_code waitError;
    worker.pushTask(1, [&] {
        try {
            worker.stop();
        } catch (const std::system_error& error) {
            stopError = error.code();
        }
        // A separate try, so that the wait is attempted even though stop has already thrown.
        try {
            worker.waitTasks();
        } catch (const std::system_error& error) {
            waitError = error.code();
        }
    });
    // The same call is allowed from the test thread, and it shows that the worker still runs tasks
    // after the refusals.
    worker.waitTasks();
    EXPECT_EQ(stopError, std::errc::resource_deadlock_would_occur);
    EXPECT_EQ(waitError, std::errc::resource_deadlock_would_occur);
    EXPECT_TRUE(worker.isRunning());

    worker.stop();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_NO_THROW(worker.stop());
}

TEST(WorkerThreadTest, StartHookRunsOnEachWorkerThreadBeforeItsFirstTask)
{
    std::mutex mutex;
    std::vector<std::thread::id> hookThreads;
    // The hook is set for the class, not for one worker, so it must be in place before the workers
    // are built. It runs on their threads, hence the mutex.
    WorkerThread::setThreadStartHook([&] {
        std::lock_guard lock(mutex);
        hookThreads.push_back(std::this_thread::get_id());
    });
    {
        WorkerThread first("First");
        WorkerThread second("Second");
        std::thread::id firstTask;
        std::thread::id secondTask;
        std::size_t hooksBeforeFirstTask = 0;
        first.pushTask(1, [&] {
            firstTask = std::this_thread::get_id();
            std::lock_guard lock(mutex);
            // Counts the entries of the current thread only, so the other worker's hook cannot
            // distort it; 1 means that the hook ran here once, before this task.
            hooksBeforeFirstTask = static_cast<std::size_t>(
                std::count(hookThreads.begin(), hookThreads.end(), std::this_thread::get_id()));
        });
        second.pushTask(1, [&] { secondTask = std::this_thread::get_id(); });
        first.waitTasks();
        second.waitTasks();

        // Declared after the workers, so the lock is released before their destructors run.
        std::lock_guard lock(mutex);
        ASSERT_EQ(hookThreads.size(), 2u);
        EXPECT_EQ(hooksBeforeFirstTask, 1u);
        EXPECT_NE(std::find(hookThreads.begin(), hookThreads.end(), firstTask), hookThreads.end());
        EXPECT_NE(std::find(hookThreads.begin(), hookThreads.end(), secondTask), hookThreads.end());
    }
    // Cleared once both workers are gone, because the hook refers to locals of this test.
    WorkerThread::setThreadStartHook(nullptr);
}

TEST(WorkerThreadTest, IdleWorkerAlwaysStops)
{
    // Stop's signal must reach a worker that is just about to sleep; a lost
    // signal would leave the join waiting for ever. The start hook holds each
    // worker until its stop begins, so that the worker's first look at its
    // flag and queue races with the stop.
    static std::atomic<bool> stopping{false};
    WorkerThread::setThreadStartHook([] {
        while (!stopping.load())
            std::this_thread::yield();
    });
    EXPECT_TRUE(returnsWithin(
        [] {
            for (int round = 0; round < 2000; ++round) {
                // Lowered before the worker is built so that its hook spins, and raised right
                // before stop so that both set off together.
                stopping = false;
                WorkerThread worker("TestWorker");
                stopping = true;
                worker.stop();
            }
        },
        60s));
    // Later tests would otherwise start their workers with this hook.
    WorkerThread::setThreadStartHook(nullptr);
}

TEST(WorkerThreadTest, ManyProducersAndRemovalsKeepTheBoundConsistent)
{
    WorkerThread worker("RenderObjectWorkerVideo");
    worker.getBound().setMax(8);
    std::atomic<int> ran{0};
    std::vector<std::thread> producers;
    for (int producer = 0; producer < 4; ++producer) {
        producers.emplace_back([&, producer] {
            for (int task = 0; task < 200; ++task) {
                // The producer's number is the task id, so a removal hits the tasks of one
                // producer at a time.
                worker.pushTask(static_cast<std::uint32_t>(producer), [&] { ++ran; });
                // True at tasks 49, 99, 149 and 199. Each producer then removes the queued tasks
                // of the next one, with 3 wrapping round to 0, while that one may be blocked on
                // the full queue.
                if (task % 50 == 49)
                    worker.removeTask(static_cast<std::uint32_t>((producer + 1) % 4));
            }
        });
    }
    for (std::thread& producer : producers)
        producer.join();
    // Comes after the joins, so every push is already done and the wait covers all tasks that were
    // not removed.
    worker.waitTasks();
    // Every unit is free again once the queue is empty: all 8 can be taken, no 9th.
    for (int unit = 0; unit < 8; ++unit)
        EXPECT_TRUE(worker.getBound().tryAcquire()) << unit;
    EXPECT_FALSE(worker.getBound().tryAcquire());
    worker.getBound().release(8);
    EXPECT_GT(ran.load(), 0);
    // 4 producers with 200 tasks each make 800 at most; how many the removals catch depends on
    // timing, so only the range is checked.
    EXPECT_LE(ran.load(), 800);
}

} // namespace
