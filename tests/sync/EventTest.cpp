/*
 * Checks that an event starts unset, keeps its signal through repeated waits until reset() and
 * frees all waiting threads with one set().
 */
#include "sync/Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(SyncEventTest, StartsUnsignalledAndStaysSignalledUntilReset)
{
    Sync::Event event;
    EXPECT_FALSE(event.waitFor(0ms));
    event.set();
    // Manual reset: waiting does not consume the signal.
    EXPECT_TRUE(event.waitFor(0ms));
    EXPECT_TRUE(event.waitFor(0ms));
    // This wait has no time limit, so it would hang if the waits above had used up the signal.
    event.wait();
    event.reset();
    EXPECT_FALSE(event.waitFor(10ms));
}

TEST(SyncEventTest, SetReleasesEveryWaiter)
{
    Sync::Event event;
    std::vector<std::shared_ptr<Sync::Event>> released;
    std::vector<std::thread> waiters;
    for (int waiter = 0; waiter < 3; ++waiter) {
        // Each thread reports through an event of its own, so one that stays blocked is not hidden
        // by the others.
        auto done = std::make_shared<Sync::Event>();
        released.push_back(done);
        waiters.emplace_back([&event, done] {
            event.wait();
            done->set();
        });
    }
    for (const auto& done : released)
        EXPECT_FALSE(done->waitFor(10ms));
    event.set();
    for (const auto& done : released)
        EXPECT_TRUE(done->waitFor(30s));
    for (std::thread& waiter : waiters)
        waiter.join();
}

} // namespace
