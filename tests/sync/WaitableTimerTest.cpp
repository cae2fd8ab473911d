// The periodic waitable timer: its descriptor becomes readable once per
// period, missed periods read as one, clearing disarms it.
#include "sync/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <poll.h>

namespace {

bool becomesReadable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) == 1 && (entry.revents & POLLIN) != 0;
}

TEST(WaitableTimer, SignalsPeriodicallyAndMissedPeriodsReadAsOneWait)
{
    Sync::Timer timer;
    EXPECT_GE(timer.handle(), 0);
    EXPECT_FALSE(becomesReadable(timer.handle(), 30)); // disarmed at first
    EXPECT_EQ(timer.consume(), 0u);

    timer.setInterval(12);
    ASSERT_TRUE(becomesReadable(timer.handle(), 1000));
    EXPECT_GE(timer.consume(), 1u);
    // Several periods pass unread (the sleep is what lets them pass): one
    // read takes them all.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_GE(timer.consume(), 3u);
    // The handle is quiet until the next period. On a busy machine a period
    // may end between two reads; it does not end between the reads of every
    // one of many tries, unless a read leaves the count behind.
    bool quiet = false;
    for (int attempt = 0; attempt < 50 && !quiet; ++attempt) {
        timer.consume();
        quiet = timer.consume() == 0;
    }
    EXPECT_TRUE(quiet);
    ASSERT_TRUE(becomesReadable(timer.handle(), 1000));

    timer.clear();
    EXPECT_EQ(timer.consume(), 0u);
    EXPECT_FALSE(becomesReadable(timer.handle(), 50));
    timer.clear(); // clearing a disarmed timer is fine
}

} // namespace
