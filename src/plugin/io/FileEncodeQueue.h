#pragma once

// Encodes and writes files on several threads at once, so that a writer that
// hands its frames over keeps pace with the render instead of waiting for
// each file: the numbered-sequence writer gives every frame's PNG or JPEG
// encode to the queue and goes on with the next frame.
//
// At most `capacity` encodes are queued or running; submit waits for a
// place, which also bounds the frames held in memory. The first encode that
// throws is kept: the next submit (which then queues nothing) or finish
// throws it on the writer's thread. Encodes handed over before it still
// run, so their files are complete; those still queued behind it are
// dropped unrun (only the few already running beside it may still write
// their files).
//
// Threads: submit and finish are called by one thread (the writer's); the
// encodes run on the queue's own threads, one encode per thread at a time,
// in the order handed over.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Plugin {

class FileEncodeQueue {
public:
    using Encode = std::function<void()>;

    // threads and capacity below 1 count as 1.
    FileEncodeQueue(int threads, int capacity);
    // Waits for every encode handed over; a failure nobody asked for is
    // dropped (its builder logged it).
    ~FileEncodeQueue();
    FileEncodeQueue(const FileEncodeQueue&) = delete;
    FileEncodeQueue& operator=(const FileEncodeQueue&) = delete;

    // Hands the encode over, after waiting while capacity encodes are queued
    // or running. Throws the first failure of an earlier encode instead.
    void submit(Encode encode);
    // Returns when every encode handed over has ended; throws the first
    // failure.
    void finish();

    // The writers' choice: one thread per usable processor, and one frame
    // more in hand than threads, so a thread that ends finds the next frame
    // waiting.
    static int defaultThreads();
    static int defaultCapacity(int threads) { return threads + 1; }

private:
    void run();
    void throwFailure(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable work_;  // an encode was queued, or the queue stops
    std::condition_variable ended_; // an encode ended
    std::deque<Encode> queue_;
    std::size_t running_ = 0;
    std::size_t capacity_;
    bool stopping_ = false;
    std::exception_ptr failure_; // the first failure, until thrown
    bool failed_ = false;        // an encode failed: what is queued is dropped
    std::vector<std::thread> threads_;
};

} // namespace Plugin
