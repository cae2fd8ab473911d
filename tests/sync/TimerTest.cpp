/*
 * Checks the timers that call back from the main loop and are listed by id in one static table.
 * Tests that count entries compare with the size at their start, since the table is shared by all
 * timers. A run of the loop ends with the code given to postQuit(), with kTimedOut at its time
 * limit, or with an exception from a callback. Setting and clearing belong to the main thread, and
 * the last two tests try them from a worker.
 */
#include "system/Timer.h"

#include "event/MainLoopSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using MainLoopTest::kTimedOut;
using MainLoopTest::runMainLoop;
using System::Timer;
using TestSupport::LogCapture;

TEST(TimerTest, ClearOnATimerNeverSetDoesNothing)
{
    const std::size_t before = Timer::getTableSize();
    Timer timer;
    timer.clear();
    EXPECT_EQ(timer.getId(), 0u);
    EXPECT_EQ(Timer::getTableSize(), before);
}

TEST(TimerTest, SettingTwiceKeepsOneIdAndOneEntryAndTheSecondCallbackWithItsInterval)
{
    const std::size_t before = Timer::getTableSize();
    int firstCalls = 0;
    int secondCalls = 0;
    Timer timer;
    timer.set(60000, [&] { ++firstCalls; });
    const std::uintptr_t id = timer.getId();
    ASSERT_NE(id, 0u);

    timer.set(10, [&] {
        // Quits on the first call only. Another tick may still come before the loop ends, so the
        // count is checked as at least 1.
        if (++secondCalls == 1)
            Platform::MainDispatcher::postQuit(1);
    });
    // The second set() replaces the entry under the same id instead of adding one, so the table
    // has grown by one in all.
    EXPECT_EQ(timer.getId(), id);
    EXPECT_EQ(Timer::getTableSize(), before + 1);
    EXPECT_TRUE(Timer::hasTableEntry(id));

    // Only the new 10 ms period can end the loop before the time limit.
    EXPECT_EQ(runMainLoop(30s), 1);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_GE(secondCalls, 1);
    timer.clear();
    EXPECT_EQ(Timer::getTableSize(), before);
}

TEST(TimerTest, CallbackThatClearsItsOwnTimerIsNotCalledAgain)
{
    int selfClearingCalls = 0;
    int pacerTicks = 0;
    Timer selfClearing;
    Timer pacer;
    selfClearing.set(10, [&] {
        ++selfClearingCalls;
        // The entry is removed while its own callback is still running, which the timer has to
        // withstand.
        selfClearing.clear();
    });
    // Noted now, because getId() gives 0 once the callback has cleared the timer.
    const std::uintptr_t selfClearingId = selfClearing.getId();
    // Due well after the first timer; ends the loop on its third tick.
    pacer.set(50, [&] {
        // The third tick comes about 150 ms after the start. That leaves room for some 14 more
        // periods of the 10 ms timer, so a failed clear would show in its count.
        if (++pacerTicks == 3) {
            pacer.clear();
            Platform::MainDispatcher::postQuit(0);
        }
    });

    EXPECT_EQ(runMainLoop(30s), 0);
    EXPECT_EQ(selfClearingCalls, 1);
    EXPECT_EQ(pacerTicks, 3);
    EXPECT_EQ(selfClearing.getId(), 0u);
    EXPECT_FALSE(Timer::hasTableEntry(selfClearingId));
}

TEST(TimerTest, LateTickForAClearedIdDoesNothing)
{
    int calls = 0;
    Timer timer;
    timer.set(60000, [&] { ++calls; });
    const std::uintptr_t id = timer.getId();
    // No loop runs in this test. Calling timerProc() by hand plays the tick, so the count changes
    // only through these calls.
    Timer::timerProc(id);
    EXPECT_EQ(calls, 1);

    timer.clear();
    const std::size_t after = Timer::getTableSize();
    EXPECT_FALSE(Timer::hasTableEntry(id));
    // Stands for a tick that was already on its way when the timer was cleared. It must find no
    // entry, call nothing and leave the table as it is.
    Timer::timerProc(id);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Timer::getTableSize(), after);
}

TEST(TimerTest, EmptyCallbackFailsWithBadFunctionCallThroughTheLoop)
{
    Timer timer;
    // set() accepts the empty callback. The failure comes only when the first tick calls it, and
    // the exception passes out through the loop to the caller.
    timer.set(10, Timer::Callback{});
    EXPECT_THROW(runMainLoop(30s), std::bad_function_call);
    timer.clear();
}

TEST(TimerTest, DestroyingASetTimerClearsIt)
{
    std::uintptr_t id = 0;
    {
        Timer timer;
        timer.set(10, [] {});
        // Copied out of the block, as the timer is gone when the table is checked.
        id = timer.getId();
        EXPECT_TRUE(Timer::hasTableEntry(id));
    }
    EXPECT_FALSE(Timer::hasTableEntry(id));
    // No stale tick arrives for it.
    EXPECT_EQ(runMainLoop(50ms), kTimedOut);
}

TEST(TimerTest, SetOffTheMainThreadThrowsSetTimerAndChangesNothing)
{
    LogCapture log;
    const std::size_t before = Timer::getTableSize();
    Timer timer;
    std::string text;
    std::thread worker([&] {
        // An exception that leaves a thread's function ends the whole process, so it is caught
        // here and only its text is carried out.
        try {
            timer.set(10, [] {});
        } catch (const std::runtime_error& error) {
            text = error.what();
        }
    });
    // After the join the worker's write to text is complete and can be read here.
    worker.join();
    EXPECT_EQ(text.rfind("SetTimer() failed.", 0), 0u) << text;
    EXPECT_NE(text.find("[Place]\nSystem::Timer::set()"), std::string::npos) << text;
    EXPECT_EQ(timer.getId(), 0u);
    EXPECT_EQ(Timer::getTableSize(), before);
}

TEST(TimerTest, ClearOffTheMainThreadThrowsKillTimerAndKeepsTheTimer)
{
    LogCapture log;
    Timer timer;
    // A long period keeps the timer set throughout; the refusal is tested on a timer that really
    // has an entry.
    timer.set(60000, [] {});
    const std::uintptr_t id = timer.getId();
    std::string text;
    std::thread worker([&] {
        try {
            timer.clear();
        } catch (const std::runtime_error& error) {
            text = error.what();
        }
    });
    worker.join();
    EXPECT_EQ(text.rfind("KillTimer() failed.", 0), 0u) << text;
    EXPECT_NE(text.find("[Place]\nSystem::Timer::clear()"), std::string::npos) << text;
    // The refused clear() must leave both the id and the entry, or the clear() on the main thread
    // below would have nothing to remove.
    EXPECT_EQ(timer.getId(), id);
    EXPECT_TRUE(Timer::hasTableEntry(id));
    timer.clear();
    EXPECT_FALSE(Timer::hasTableEntry(id));
}

} // namespace
