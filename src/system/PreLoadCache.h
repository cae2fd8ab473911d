#pragma once

// The store behind every media cache: a size-limited, least-recently-used
// map from key to shared buffer, with a "PreLoadCache" loader thread of its
// own on which missing buffers are loaded in the background.
//
// Per key: absent -> pending (a load or a producer has been started) ->
// stored -> evicted (absent again). A failed load goes from pending back to
// absent, and its waiters receive an empty buffer.
//
// Every pending key is owned by exactly one Delivery: the loader task, or a
// producer that a get or preload started (a render of a scene frame). When a
// Delivery is dropped without a buffer - the loader produced nothing or
// threw, the producer failed, the loader thread was stopped and dropped the
// task unrun - the key's waiters wake with an empty buffer. So a get never
// waits for a delivery that nobody will make: a get without a loader of a key
// that is neither stored nor pending returns empty at once and leaves
// nothing pending.
//
// Locking: one mutex per cache guards the pending map, the list, the index
// and the sizes. It is never held while a loader or producer runs, while a
// task is pushed (the bounded push may wait), while a caller waits or while a
// buffer the cache dropped is destroyed: a buffer's destructor may take other
// locks (a GPU buffer takes the device's), which the threads that look into
// the cache may hold already.
//
// Key must be equality-comparable and provide Key::Hash.

#include "sync/Event.h"
#include "worker/WorkerThread.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace System {

template <typename Key, typename Buffer>
class PreLoadCache {
public:
    // What a load completes: the event is set once, never reset; the buffer
    // is what was delivered (empty when nothing was).
    struct LoadTask {
        Sync::Event done;
        std::shared_ptr<Buffer> buffer;
    };

    // The right to complete one pending key. deliver stores the buffer (as
    // setBuffer does); dropping the last share of a Delivery that delivered
    // nothing completes the key's waiters with an empty buffer. A Delivery
    // must not outlive its cache.
    class Delivery {
    public:
        Delivery(PreLoadCache& cache, Key key, std::shared_ptr<LoadTask> task)
            : cache_(cache), key_(std::move(key)), task_(std::move(task))
        {
        }
        ~Delivery() { cache_.abandon(key_, task_); }
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

        void deliver(std::shared_ptr<Buffer> buffer, std::uint64_t size)
        {
            cache_.setBuffer(key_, std::move(buffer), size);
        }
        const Key& getKey() const { return key_; }

    private:
        PreLoadCache& cache_;
        Key key_;
        std::shared_ptr<LoadTask> task_;
    };

    // A loader runs on the loader thread and delivers through setBuffer (or
    // the Delivery it is given); one that produces nothing simply returns.
    using Loader = std::function<void()>;
    // A producer runs on the calling thread right after its key became
    // pending; it hands the Delivery to whoever will complete the key (a
    // render worker) and returns. Throwing, or dropping the Delivery
    // unused, completes the key empty.
    using Producer = std::function<void(std::shared_ptr<Delivery> delivery)>;

    // Starts the loader thread; a queueBound above 0 bounds its queue.
    explicit PreLoadCache(int queueBound = 16)
    {
        if (queueBound > 0)
            thread_.getBound().setMax(queueBound);
    }
    ~PreLoadCache() { stop(); }
    PreLoadCache(const PreLoadCache&) = delete;
    PreLoadCache& operator=(const PreLoadCache&) = delete;

    // The stored buffer, refreshed as most recently used; else waits for the
    // key's load (started now with the loader, or earlier) and returns its
    // buffer, empty when the load produced nothing. Without a loader, an
    // absent key that nobody loads gives empty at once and stays absent.
    std::shared_ptr<Buffer> get(const Key& key, const Loader& loader)
    {
        std::shared_ptr<LoadTask> task;
        bool inserted = false;
        {
            std::lock_guard lock(mutex_);
            if (auto stored = findLocked(key, true))
                return stored;
            auto pending = pending_.find(key);
            if (pending != pending_.end()) {
                task = pending->second;
            } else {
                if (!loader)
                    return nullptr;
                task = std::make_shared<LoadTask>();
                pending_.emplace(key, task);
                inserted = true;
            }
        }
        if (inserted)
            pushLoadTask(key, task, loader);
        task->done.wait();
        return task->buffer;
    }

    // Makes sure a load of the key is queued or done; never waits for the
    // load itself (the bounded push may wait for a place). A stored key keeps
    // its recency.
    void preload(const Key& key, const Loader& loader)
    {
        if (!loader)
            return;
        std::shared_ptr<LoadTask> task;
        {
            std::lock_guard lock(mutex_);
            if (index_.count(key) != 0 || pending_.count(key) != 0)
                return;
            task = std::make_shared<LoadTask>();
            pending_.emplace(key, task);
        }
        pushLoadTask(key, task, loader);
    }

    // For keys that a producer outside the loader thread delivers. Stored:
    // returns the buffer (refreshed). Pending: waits for it. Absent: makes it
    // pending, calls the producer on this thread and, when waitForStarted is
    // true, waits for the delivery (else returns empty at once).
    std::shared_ptr<Buffer> getOrProduce(const Key& key, const Producer& producer, bool waitForStarted)
    {
        std::shared_ptr<LoadTask> task;
        bool inserted = false;
        {
            std::lock_guard lock(mutex_);
            if (auto stored = findLocked(key, true))
                return stored;
            auto pending = pending_.find(key);
            if (pending != pending_.end()) {
                task = pending->second;
            } else {
                task = std::make_shared<LoadTask>();
                pending_.emplace(key, task);
                inserted = true;
            }
        }
        if (inserted) {
            auto delivery = std::make_shared<Delivery>(*this, key, task);
            try {
                if (producer)
                    producer(std::move(delivery));
            } catch (const std::exception&) {
                // Logged where it was built; the dropped Delivery completes
                // the key empty.
            }
            if (!waitForStarted)
                return nullptr;
        }
        task->done.wait();
        return task->buffer;
    }

    // getOrProduce without any wait that hands back the load itself: a
    // stored key gives a completed load holding its buffer, a pending key
    // its load, an absent key the load its producer was just started for.
    // Whoever holds the load gets the delivered buffer through it even when
    // the store keeps nothing (a limit of 0) or evicts it before the holder
    // looks.
    std::shared_ptr<LoadTask> produce(const Key& key, const Producer& producer)
    {
        std::shared_ptr<LoadTask> task;
        {
            std::lock_guard lock(mutex_);
            if (auto stored = findLocked(key, true)) {
                task = std::make_shared<LoadTask>();
                task->buffer = std::move(stored);
                task->done.set();
                return task;
            }
            auto pending = pending_.find(key);
            if (pending != pending_.end())
                return pending->second;
            task = std::make_shared<LoadTask>();
            pending_.emplace(key, task);
        }
        auto delivery = std::make_shared<Delivery>(*this, key, task);
        try {
            if (producer)
                producer(std::move(delivery));
        } catch (const std::exception&) {
            // Logged where it was built; the dropped Delivery completes the
            // key empty.
        }
        return task;
    }

    // The stored buffer (refreshed as most recently used) or empty; never
    // loads and never waits.
    std::shared_ptr<Buffer> find(const Key& key)
    {
        std::lock_guard lock(mutex_);
        return findLocked(key, true);
    }

    // Stores the buffer with its size and completes the key's pending load.
    // An empty buffer does nothing.
    void setBuffer(const Key& key, std::shared_ptr<Buffer> buffer, std::uint64_t size)
    {
        if (!buffer)
            return;
        std::shared_ptr<LoadTask> completed;
        Dropped dropped;
        {
            std::lock_guard lock(mutex_);
            insertLocked(key, buffer, size, dropped);
            auto pending = pending_.find(key);
            if (pending != pending_.end()) {
                completed = std::move(pending->second);
                pending_.erase(pending);
                completed->buffer = buffer;
            }
        }
        if (completed)
            completed->done.set();
    }

    void setLimit(std::uint64_t bytes)
    {
        Dropped dropped; // destroyed after the lock is released
        std::lock_guard lock(mutex_);
        limit_ = bytes;
        trimLocked(dropped);
    }

    // Drops every stored entry whose key satisfies the predicate; pending
    // loads are not touched.
    template <typename Predicate>
    void removeIf(Predicate predicate)
    {
        Dropped dropped; // destroyed after the lock is released
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (predicate(it->key)) {
                storedSize_ -= it->size;
                index_.erase(it->key);
                dropped.push_back(std::move(it->buffer));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Waits until the loader thread has run every load queued so far, then
    // drops every stored entry (the user's "discard the caches"). Loads
    // queued while this waits, and pending producers, are not touched. Not
    // from the loader thread itself.
    void clear()
    {
        thread_.waitTasks();
        removeIf([](const Key&) { return true; });
    }

    // Stops the loader thread (queued loads are dropped, which completes
    // their keys empty), then wakes every remaining waiter with an empty
    // buffer. The entries stay until the cache is destroyed. A second call
    // does nothing more.
    void stop()
    {
        thread_.stop();
        std::unordered_map<Key, std::shared_ptr<LoadTask>, typename Key::Hash> pending;
        {
            std::lock_guard lock(mutex_);
            pending.swap(pending_);
        }
        for (auto& [key, task] : pending)
            task->done.set();
    }

    std::uint64_t getLimit() const
    {
        std::lock_guard lock(mutex_);
        return limit_;
    }
    std::uint64_t getStoredSize() const
    {
        std::lock_guard lock(mutex_);
        return storedSize_;
    }
    std::size_t getEntryCount() const
    {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    bool isStored(const Key& key) const
    {
        std::lock_guard lock(mutex_);
        return index_.count(key) != 0;
    }
    bool isPending(const Key& key) const
    {
        std::lock_guard lock(mutex_);
        return pending_.count(key) != 0;
    }
    // Stored or pending: a load of the key is done or under way.
    bool isStoredOrPending(const Key& key) const
    {
        std::lock_guard lock(mutex_);
        return index_.count(key) != 0 || pending_.count(key) != 0;
    }

    Worker::WorkerThread& getLoaderThread() { return thread_; }

private:
    struct Entry {
        std::uint64_t size;
        std::shared_ptr<Buffer> buffer;
        Key key;
    };
    using EntryList = std::list<Entry>;
    // The buffers an update took out of the cache, kept until its lock is
    // released so that the last share of each is freed outside it.
    using Dropped = std::vector<std::shared_ptr<Buffer>>;

    // Task id 0 on the loader thread. The task holds the key's Delivery, so
    // a task that throws, produces nothing or is dropped unrun (a stopped
    // thread) still completes the key.
    void pushLoadTask(const Key& key, const std::shared_ptr<LoadTask>& task, const Loader& loader)
    {
        auto delivery = std::make_shared<Delivery>(*this, key, task);
        thread_.pushTask(0, [delivery = std::move(delivery), loader] {
            try {
                loader();
            } catch (const std::exception&) {
                // A failed load: nothing stored, nothing logged; the key's
                // waiters wake empty when the Delivery goes.
            }
        });
    }

    // Completes the key empty when task is still its pending load (a newer
    // load of the same key is left alone).
    void abandon(const Key& key, const std::shared_ptr<LoadTask>& task)
    {
        {
            std::lock_guard lock(mutex_);
            auto pending = pending_.find(key);
            if (pending == pending_.end() || pending->second != task)
                return;
            pending_.erase(pending);
        }
        task->done.set();
    }

    std::shared_ptr<Buffer> findLocked(const Key& key, bool refresh)
    {
        auto found = index_.find(key);
        if (found == index_.end())
            return nullptr;
        if (refresh)
            entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->buffer;
    }

    void insertLocked(const Key& key, const std::shared_ptr<Buffer>& buffer, std::uint64_t size, Dropped& dropped)
    {
        auto found = index_.find(key);
        if (found != index_.end()) {
            storedSize_ -= found->second->size;
            dropped.push_back(std::move(found->second->buffer));
            entries_.erase(found->second);
            index_.erase(found);
        }
        entries_.push_front(Entry{size, buffer, key});
        index_.emplace(key, entries_.begin());
        storedSize_ += size;
        trimLocked(dropped);
    }

    // Evicts from the least recently used end until the stored size fits;
    // an entry that alone exceeds the limit goes too (its waiters already
    // hold the buffer through their LoadTask).
    void trimLocked(Dropped& dropped)
    {
        while (storedSize_ > limit_ && !entries_.empty()) {
            Entry& last = entries_.back();
            storedSize_ -= last.size;
            index_.erase(last.key);
            dropped.push_back(std::move(last.buffer));
            entries_.pop_back();
        }
    }

    Worker::WorkerThread thread_{"PreLoadCache"};
    mutable std::mutex mutex_;
    std::unordered_map<Key, std::shared_ptr<LoadTask>, typename Key::Hash> pending_;
    EntryList entries_; // most recently used first
    std::unordered_map<Key, typename EntryList::iterator, typename Key::Hash> index_;
    std::uint64_t limit_ = 0;
    std::uint64_t storedSize_ = 0;
};

} // namespace System
