#include "plugin/io/FileEncodeQueue.h"

#include "platform/ThreadPriority.h"

#include <algorithm>
#include <utility>

namespace Plugin {

FileEncodeQueue::FileEncodeQueue(int threads, int capacity) : capacity_(static_cast<std::size_t>(std::max(capacity, 1)))
{
    const int count = std::max(threads, 1);
    threads_.reserve(static_cast<std::size_t>(count));
    try {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] { run(); });
    } catch (...) {
        // No thread could be started: the ones made end with the queue.
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
        throw;
    }
}

FileEncodeQueue::~FileEncodeQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    // The threads take what was queued before they end.
    for (std::thread& thread : threads_)
        thread.join();
}

int FileEncodeQueue::defaultThreads()
{
    return Platform::usableProcessorCount();
}

void FileEncodeQueue::throwFailure(std::unique_lock<std::mutex>& lock)
{
    if (!failure_)
        return;
    std::exception_ptr failure = std::exchange(failure_, nullptr);
    lock.unlock();
    std::rethrow_exception(failure);
}

void FileEncodeQueue::submit(Encode encode)
{
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return failure_ || queue_.size() + running_ < capacity_; });
    throwFailure(lock);
    queue_.push_back(std::move(encode));
    lock.unlock();
    work_.notify_one();
}

void FileEncodeQueue::finish()
{
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
    throwFailure(lock);
}

void FileEncodeQueue::run()
{
    Platform::setCurrentThreadName("FileEncoder");
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return; // stopping, and nothing left to encode
        Encode encode = std::move(queue_.front());
        queue_.pop_front();
        if (failed_) {
            // Handed over after the encode that failed: the export ends with
            // that failure, so no file after it is started.
            encode = nullptr;
            ended_.notify_all();
            continue;
        }
        ++running_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            encode();
        } catch (...) {
            failure = std::current_exception();
        }
        // The frame the encode held goes before the writer hears of the place.
        encode = nullptr;
        lock.lock();
        --running_;
        if (failure && !failed_) {
            failure_ = failure;
            failed_ = true;
        }
        ended_.notify_all();
    }
}

} // namespace Plugin
