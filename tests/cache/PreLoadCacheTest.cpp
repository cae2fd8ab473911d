// The preload store: one load per absent key however many threads ask, the
// least-recently-used limit, failed loads, gets that never wait for a
// delivery nobody makes, removal by key, and buffers freed outside the lock.

#include "cache/CacheKey.h"
#include "system/PreLoadCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Blob {
    int value = 0;
};
using Store = System::PreLoadCache<Cache::CacheKey, Blob>;

// Every wait in these tests ends: a hang fails the test instead of stalling.
constexpr auto kStoreTimeout = 60s;

template <typename T>
T resultWithin(std::future<T>& future)
{
    if (future.wait_for(kStoreTimeout) != std::future_status::ready) {
        ADD_FAILURE() << "timed out";
        std::abort(); // a thread still waits inside the store: nothing sound is left to run
    }
    return future.get();
}

// Whether the condition comes to hold within the time limit.
bool becomes(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kStoreTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The shares of a pending load: the store's entry, the delivery that will
// complete it, and one for each caller that waits for it. A new waiter has
// joined the load once the count has risen. (Asking for a pending key starts
// no load: the load under way is handed back.)
long loadShares(Store& store, const Cache::CacheKey& key)
{
    const auto load = store.produce(key, {});
    return load.use_count() - 1;
}

// A gate that a loader waits behind, so that tests can line callers up.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened{open.get_future().share()};
};

TEST(PreLoadCache, TwoThreadsGettingOneAbsentKeyShareOneLoad)
{
    Store store;
    store.setLimit(1000);
    const Cache::CacheKey key{L"/a.png", 0};
    std::atomic<int> loads{0};
    Gate gate;
    auto loader = [&] {
        ++loads;
        gate.opened.wait();
        store.setBuffer(key, std::make_shared<Blob>(Blob{7}), 10);
    };
    auto first = std::async(std::launch::async, [&] { return store.get(key, loader); });
    ASSERT_TRUE(becomes([&] { return loads.load() == 1; })); // the load runs, held at the gate
    const long shares = loadShares(store, key);
    auto second = std::async(std::launch::async, [&] { return store.get(key, loader); });
    // The second get waits on the pending load before the gate opens.
    ASSERT_TRUE(becomes([&] { return loadShares(store, key) > shares; }));
    gate.open.set_value();
    auto a = resultWithin(first);
    auto b = resultWithin(second);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->value, 7);
    EXPECT_EQ(loads.load(), 1);
    EXPECT_EQ(store.getStoredSize(), 10u);
    // Stored now: the next get does not load.
    EXPECT_EQ(store.get(key, loader), a);
    EXPECT_EQ(loads.load(), 1);
}

TEST(PreLoadCache, FailedLoadsWakeEveryWaiterEmptyAndTheNextGetLoadsAgain)
{
    Store store;
    store.setLimit(1000);
    const Cache::CacheKey key{L"/bad.png", 3};
    std::atomic<int> loads{0};
    Gate gate;
    auto throwing = [&] {
        ++loads;
        gate.opened.wait();
        throw std::runtime_error("decoder failed");
    };
    auto first = std::async(std::launch::async, [&] { return store.get(key, throwing); });
    ASSERT_TRUE(becomes([&] { return loads.load() == 1; }));
    const long shares = loadShares(store, key);
    auto second = std::async(std::launch::async, [&] { return store.get(key, throwing); });
    // Joined before the load fails, so it shares the failure and loads nothing.
    ASSERT_TRUE(becomes([&] { return loadShares(store, key) > shares; }));
    gate.open.set_value();
    EXPECT_EQ(resultWithin(first), nullptr);
    EXPECT_EQ(resultWithin(second), nullptr);
    EXPECT_EQ(loads.load(), 1);
    EXPECT_FALSE(store.isStoredOrPending(key));

    // A loader that produces nothing is a failed load too.
    EXPECT_EQ(store.get(key, [&] { ++loads; }), nullptr);
    EXPECT_EQ(loads.load(), 2);
    EXPECT_EQ(store.get(key, [&] { store.setBuffer(key, std::make_shared<Blob>(Blob{1}), 1); })->value, 1);
}

TEST(PreLoadCache, LimitZeroStoresNothingYetTheGetReturnsItsBuffer)
{
    Store store;
    store.setLimit(0);
    const Cache::CacheKey key{L"/a.png", 0};
    int loads = 0;
    auto loader = [&] {
        ++loads;
        store.setBuffer(key, std::make_shared<Blob>(Blob{loads}), 64);
    };
    for (int round = 1; round <= 3; ++round) {
        auto buffer = store.get(key, loader);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->value, round);
        EXPECT_EQ(store.getStoredSize(), 0u);
        EXPECT_EQ(store.getEntryCount(), 0u);
    }
}

TEST(PreLoadCache, LoweringTheLimitEvictsTheLeastRecentlyUsedAtOnce)
{
    Store store;
    store.setLimit(100);
    auto key = [](int i) { return Cache::CacheKey{L"/f" + std::to_wstring(i), i}; };
    for (int i = 0; i < 4; ++i)
        store.setBuffer(key(i), std::make_shared<Blob>(Blob{i}), 20);
    EXPECT_EQ(store.getStoredSize(), 80u);
    // Recency: 0 and 1 are used again; a preload of 2 does not refresh it.
    EXPECT_NE(store.find(key(0)), nullptr);
    EXPECT_NE(store.get(key(1), {}), nullptr);
    store.preload(key(2), [] { FAIL() << "stored keys are not loaded"; });
    store.setLimit(45);
    EXPECT_EQ(store.getStoredSize(), 40u);
    EXPECT_TRUE(store.isStored(key(0)));
    EXPECT_TRUE(store.isStored(key(1)));
    EXPECT_FALSE(store.isStored(key(2)));
    EXPECT_FALSE(store.isStored(key(3)));
    // Replacing an entry counts its new size only.
    store.setBuffer(key(0), std::make_shared<Blob>(Blob{9}), 5);
    EXPECT_EQ(store.getStoredSize(), 25u);
    EXPECT_EQ(store.find(key(0))->value, 9);
    // One entry alone above the limit goes too.
    store.setBuffer(key(5), std::make_shared<Blob>(), 46);
    EXPECT_EQ(store.getEntryCount(), 0u);
    EXPECT_EQ(store.getStoredSize(), 0u);
}

TEST(PreLoadCache, AGetWithoutLoaderNeverLeavesAKeyPending)
{
    Store store;
    store.setLimit(100);
    const Cache::CacheKey key{L"*12", 4};
    EXPECT_EQ(store.get(key, {}), nullptr);
    EXPECT_FALSE(store.isPending(key));
    // A later preload loads it (instead of waiting for a delivery that
    // nobody arranged).
    std::promise<void> loaded;
    store.preload(key, [&] {
        store.setBuffer(key, std::make_shared<Blob>(Blob{4}), 1);
        loaded.set_value();
    });
    auto future = loaded.get_future();
    ASSERT_EQ(future.wait_for(kStoreTimeout), std::future_status::ready);
    EXPECT_EQ(store.get(key, {})->value, 4);
}

TEST(PreLoadCache, ProducedKeysCompleteWhetherTheProducerDeliversFailsOrDropsIt)
{
    Store store;
    store.setLimit(100);
    const Cache::CacheKey key{L"*3", 0};

    // Delivered later, from another thread; a get in between waits for it.
    std::shared_ptr<Store::Delivery> kept;
    EXPECT_EQ(store.getOrProduce(
                  key, [&](auto delivery) { kept = delivery; }, false),
              nullptr);
    EXPECT_TRUE(store.isPending(key));
    const long shares = loadShares(store, key);
    auto waiter = std::async(std::launch::async, [&] { return store.get(key, {}); });
    ASSERT_TRUE(becomes([&] { return loadShares(store, key) > shares; }));
    std::thread([&, delivery = std::move(kept)] { delivery->deliver(std::make_shared<Blob>(Blob{3}), 1); }).join();
    EXPECT_EQ(resultWithin(waiter)->value, 3);

    // A producer that throws, or that drops the delivery, completes empty and
    // leaves nothing pending; the next request produces again.
    const Cache::CacheKey other{L"*3", 1};
    int produced = 0;
    EXPECT_EQ(store.getOrProduce(
                  other,
                  [&](auto) {
                      ++produced;
                      throw std::runtime_error("render failed");
                  },
                  true),
              nullptr);
    EXPECT_EQ(store.getOrProduce(
                  other, [&](auto) { ++produced; }, true),
              nullptr);
    EXPECT_FALSE(store.isPending(other));
    EXPECT_EQ(produced, 2);

    // A delivery that outlives its load (another producer delivered the key,
    // which was then evicted) leaves a newer load of the key alone.
    std::shared_ptr<Store::Delivery> stale;
    store.getOrProduce(
        other, [&](auto delivery) { stale = delivery; }, false);
    store.setBuffer(other, std::make_shared<Blob>(Blob{5}), 1);
    store.removeIf([](const Cache::CacheKey&) { return true; });
    std::shared_ptr<Store::Delivery> fresh;
    store.getOrProduce(
        other, [&](auto delivery) { fresh = delivery; }, false);
    stale.reset();
    EXPECT_TRUE(store.isPending(other));
    fresh->deliver(std::make_shared<Blob>(Blob{8}), 1);
    EXPECT_EQ(store.get(other, {})->value, 8);
}

TEST(PreLoadCache, ProduceHandsBackTheLoadWhoseBufferOutlivesTheStore)
{
    Store store;
    store.setLimit(0); // keeps nothing
    const Cache::CacheKey key{L"*4", 9};
    int produced = 0;
    std::shared_ptr<Store::Delivery> kept;
    auto producer = [&](auto delivery) {
        ++produced;
        kept = delivery;
    };
    // Absent: the producer starts, nothing waits; pending: the same load.
    auto load = store.produce(key, producer);
    ASSERT_NE(load, nullptr);
    EXPECT_FALSE(load->done.waitFor(0ms));
    EXPECT_EQ(store.produce(key, producer), load);
    EXPECT_EQ(produced, 1);
    // Delivered and evicted at once, yet the holder has the buffer.
    kept->deliver(std::make_shared<Blob>(Blob{4}), 10);
    kept.reset();
    EXPECT_FALSE(store.isStoredOrPending(key));
    ASSERT_TRUE(load->done.waitFor(0ms));
    ASSERT_NE(load->buffer, nullptr);
    EXPECT_EQ(load->buffer->value, 4);

    // Stored: a completed load of the stored buffer, no producer.
    store.setLimit(100);
    store.setBuffer(key, std::make_shared<Blob>(Blob{5}), 10);
    auto stored = store.produce(key, producer);
    EXPECT_TRUE(stored->done.waitFor(0ms));
    EXPECT_EQ(stored->buffer->value, 5);
    EXPECT_EQ(produced, 1);

    // A producer that throws completes its load empty.
    const Cache::CacheKey other{L"*4", 10};
    auto failed = store.produce(other, [](auto) { throw std::runtime_error("render failed"); });
    EXPECT_TRUE(failed->done.waitFor(0ms));
    EXPECT_EQ(failed->buffer, nullptr);
    EXPECT_FALSE(store.isPending(other));
}

TEST(PreLoadCache, StopWakesWaitersAndDropsQueuedLoads)
{
    Store store(2);
    store.setLimit(100);
    Gate gate;
    std::atomic<int> ran{0};
    std::promise<void> started;
    auto running = started.get_future();
    const Cache::CacheKey blocking{L"/slow", 0};
    store.preload(blocking, [&] {
        started.set_value();
        gate.opened.wait();
        ++ran;
    });
    // The loader thread holds the blocking load before anything is queued
    // behind it, so the stop below can only drop the queued one.
    running.wait();
    const Cache::CacheKey queued{L"/queued", 0};
    auto waiter = std::async(std::launch::async, [&] { return store.get(queued, [&] { ++ran; }); });
    ASSERT_TRUE(becomes([&] { return store.isPending(queued); }));
    auto stopper = std::async(std::launch::async, [&] { store.stop(); });
    // The stop has begun before the blocking load ends, so the loader thread
    // takes nothing more from its queue.
    ASSERT_TRUE(becomes([&] { return !store.getLoaderThread().isRunning(); }));
    gate.open.set_value();
    resultWithin(stopper);
    EXPECT_EQ(resultWithin(waiter), nullptr);
    EXPECT_EQ(ran.load(), 1); // the queued load never ran
    EXPECT_FALSE(store.isPending(queued));
    // A get after the stop returns instead of waiting for a dropped load.
    auto late = std::async(std::launch::async, [&] { return store.get(queued, [&] { ++ran; }); });
    EXPECT_EQ(resultWithin(late), nullptr);
}

TEST(PreLoadCache, RemoveIfComparesNamesWhole)
{
    Store store;
    store.setLimit(1000);
    for (const wchar_t* name : {L"*12", L"*120", L"*1", L":2*12"})
        for (int frame = 0; frame < 2; ++frame)
            store.setBuffer(Cache::CacheKey{name, frame}, std::make_shared<Blob>(), 1);
    const std::wstring removed = Cache::makeSceneFileName(12);
    store.removeIf([&](const Cache::CacheKey& key) { return key.name == removed; });
    EXPECT_EQ(store.getStoredSize(), 6u);
    EXPECT_FALSE(store.isStored({L"*12", 0}));
    EXPECT_FALSE(store.isStored({L"*12", 1}));
    EXPECT_TRUE(store.isStored({L"*120", 1}));
    EXPECT_TRUE(store.isStored({L"*1", 0}));
    EXPECT_TRUE(store.isStored({L":2*12", 0}));
}

// A buffer whose destructor, when armed, looks into its store from another
// thread and waits (with a time-out) for the answer. A render worker does
// that while it holds the GPU device's lock, which the destructor of a GPU
// buffer takes: were the store's lock held while a dropped buffer is freed,
// the two would wait for each other.
struct Probe;
using ProbeStore = System::PreLoadCache<Cache::CacheKey, Probe>;

struct Probe {
    ProbeStore* store = nullptr; // armed when set
    int* destroyed = nullptr;
    int* blocked = nullptr;
    std::vector<std::future<void>>* looks = nullptr;

    ~Probe()
    {
        if (!store)
            return;
        ++*destroyed;
        auto look = std::async(std::launch::async, [store = store] { store->getEntryCount(); });
        if (look.wait_for(kStoreTimeout) != std::future_status::ready)
            ++*blocked;
        // Kept past this destructor: a blocked look ends once the lock is free.
        looks->push_back(std::move(look));
    }
};

TEST(PreLoadCache, DroppedBuffersAreFreedOutsideTheStoresLock)
{
    const Cache::CacheKey kept{L"/kept.png", 0};
    const Cache::CacheKey other{L"/other.png", 0};
    const struct {
        const char* name;
        std::function<void(ProbeStore&)> drop;
    } cases[] = {
        {"a lower limit evicts it", [](ProbeStore& store) { store.setLimit(5); }},
        {"a new entry pushes it out",
         [&](ProbeStore& store) { store.setBuffer(other, std::make_shared<Probe>(), 95); }},
        {"a new buffer of its key replaces it",
         [&](ProbeStore& store) { store.setBuffer(kept, std::make_shared<Probe>(), 10); }},
        {"removal by key drops it",
         [&](ProbeStore& store) { store.removeIf([&](const Cache::CacheKey& key) { return key == kept; }); }},
    };
    for (const auto& dropCase : cases) {
        SCOPED_TRACE(dropCase.name);
        int destroyed = 0;
        int blocked = 0;
        std::vector<std::future<void>> looks;
        {
            ProbeStore store;
            store.setLimit(100);
            store.setBuffer(kept, std::make_shared<Probe>(&store, &destroyed, &blocked, &looks), 10);
            dropCase.drop(store);
            EXPECT_EQ(destroyed, 1); // the store held the last share
            EXPECT_EQ(blocked, 0);
            for (auto& look : looks)
                look.get();
        }
    }
}

} // namespace
