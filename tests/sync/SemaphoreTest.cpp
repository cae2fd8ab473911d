/*
 * Checks the semaphore's limits: unbounded until a maximum is set, then fixed to the first
 * positive one, with acquire() blocking when no unit is left. freeUnits() measures the free units
 * by taking and returning them, so the count is the same afterwards.
 */
#include "sync/Semaphore.h"

#include "support/LogCapture.h"
#include "sync/Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TestSupport::LogCapture;

// Takes units until none is left (at most limit) and gives them back.
int freeUnits(Sync::Semaphore& semaphore, int limit = 100)
{
    // An unbounded semaphore never refuses, so the limit is what ends the loop there. A result
    // equal to the limit means at least that many.
    int taken = 0;
    while (taken < limit && semaphore.tryAcquire())
        ++taken;
    semaphore.release(taken);
    return taken;
}

TEST(SemaphoreTest, WithoutAMaximumNothingIsBounded)
{
    Sync::Semaphore semaphore;
    semaphore.setMax(0);
    EXPECT_EQ(semaphore.getMax(), 0);
    EXPECT_EQ(freeUnits(semaphore), 100);
    semaphore.acquire(); // does not wait
    semaphore.release(5);
}

TEST(SemaphoreTest, MaximumIsSetOnceWithAsManyFreeUnits)
{
    Sync::Semaphore semaphore;
    semaphore.setMax(2);
    semaphore.setMax(5); // changes nothing
    semaphore.setMax(0); // changes nothing either
    EXPECT_EQ(semaphore.getMax(), 2);
    EXPECT_EQ(freeUnits(semaphore), 2);

    semaphore.acquire();
    semaphore.acquire();
    EXPECT_FALSE(semaphore.tryAcquire());
    semaphore.release(1);
    EXPECT_TRUE(semaphore.tryAcquire());
    // The only returned unit was taken again just above. Counts of zero and below add none, so the
    // next attempt still fails.
    semaphore.release(0);
    semaphore.release(-3);
    EXPECT_FALSE(semaphore.tryAcquire());
    // Gives back the two units still held.
    semaphore.release(2);
}

TEST(SemaphoreTest, AcquireWaitsForAUnitToComeBack)
{
    Sync::Semaphore semaphore;
    semaphore.setMax(1);
    semaphore.acquire();
    Sync::Event acquired;
    std::thread waiter([&] {
        semaphore.acquire();
        acquired.set();
    });
    // The short wait has to run out in full, as the only unit is held here. The 30 s below is just
    // an upper bound for a slow machine and normally ends early.
    EXPECT_FALSE(acquired.waitFor(30ms));
    semaphore.release(1);
    EXPECT_TRUE(acquired.waitFor(30s));
    waiter.join();
}

TEST(SemaphoreTest, NegativeMaximumIsRefusedWithTheCreateSemaphoreException)
{
    LogCapture log;
    Sync::Semaphore semaphore;
    try {
        semaphore.setMax(-1);
        FAIL() << "a negative maximum was accepted";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the text begins with this.
        EXPECT_EQ(text.rfind("CreateSemaphore() failed.\n\n[Note]\nHRESULT: 0x80070057\n", 0), 0u) << text;
        EXPECT_NE(text.find("\n\n[Place]\nSync::Semaphore::setMax()"), std::string::npos) << text;
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].type, &System::Log::Type::error);
    // Still unbounded afterwards.
    EXPECT_EQ(semaphore.getMax(), 0);
    EXPECT_TRUE(semaphore.tryAcquire());
}

} // namespace
