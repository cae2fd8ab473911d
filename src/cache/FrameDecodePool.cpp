/*
 * Runs a fixed set of threads that take deliveries from one queue, decode the frame each key names
 * and hand the picture back through the delivery. mutex_ guards only the queue and the stop flag;
 * the decoding itself runs unlocked, on a list of open files that is local to each thread. A
 * delivery that is released without a picture completes its key empty, and the failure and
 * shutdown paths rely on this rather than reporting anything. The two static checks tell a caller
 * how many threads to start and which files qualify.
 */
#include "cache/FrameDecodePool.h"

#include "media/ImageBuffer.h"
#include "plugin/io/AviFileInput.h"
#include "plugin/io/InputService.h"
#include "system/Process.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace Cache {

FrameDecodePool::FrameDecodePool(int threads)
{
    // A count of 0 or less still starts one thread; with none, queued keys would stay pending
    // until stop.
    threads_.reserve(static_cast<std::size_t>(std::max(threads, 1)));
    for (int i = 0; i < std::max(threads, 1); ++i) {
        threads_.emplace_back([this] { threadMain(); });
        // Named here, so the name is there once the pool is made.
        pthread_setname_np(threads_.back().native_handle(), "FrameDecode");
    }
}

FrameDecodePool::~FrameDecodePool()
{
    stop();
}

void FrameDecodePool::push(std::shared_ptr<Store::Delivery> delivery)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return; // dropped here: the key completes empty
        queue_.push_back(std::move(delivery));
    }
    wake_.notify_one();
}

void FrameDecodePool::stop()
{
    // Taken out under the lock but released only when this function returns, after the joins, so
    // completing the dropped keys does not happen while mutex_ is held. A second call finds an
    // empty queue and no joinable thread.
    std::deque<std::shared_ptr<Store::Delivery>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
    // The dropped deliveries complete their keys empty as they go.
}

int FrameDecodePool::threadsThatPay()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int usable = 1;
    // The affinity mask counts the processors this process may run on, which can be fewer than the
    // machine has; the hardware count is the fallback.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        usable = std::max(CPU_COUNT(&set), 1);
    else
        usable = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
    // 8 usable processors give 4, cut to 2; 3 give 1; a single one gives 0, raised to 1.
    return std::clamp(usable / 2, 1, 2);
}

bool FrameDecodePool::decodesFramesIndependently(const Plugin::InputFile& file)
{
    const auto* avi = dynamic_cast<const Plugin::AviFileInput*>(&file);
    if (avi == nullptr || !file.hasVideo())
        return false;
    const auto& index = avi->getVideoIndex();
    // The size test also keeps an empty index from passing, since all_of is true for no entries.
    // One delta frame or one entry of size 0 rules out the whole file.
    return index.size() >= 2 && std::all_of(index.begin(), index.end(),
                                            [](const auto& entry) { return entry.delta == 0 && entry.size != 0; });
}

std::shared_ptr<Media::ImageBuffer> FrameDecodePool::decode(std::vector<OpenFile>& files, const ImageCacheKey& key)
{
    Plugin::InputService* input = Plugin::InputService::current();
    if (input == nullptr)
        return nullptr;
    std::shared_ptr<Plugin::InputFile> beside = input->getInputFile(key.name, 1);
    if (!beside)
        return nullptr;
    auto found = std::find_if(files.begin(), files.end(), [&](const OpenFile& open) { return open.name == key.name; });
    OpenFile entry;
    if (found != files.end()) {
        // Taken out of the list and put back at the front below, which keeps the list in order of
        // last use. If opening or looking up throws in between, the entry is simply gone and the
        // next request opens the file anew.
        entry = std::move(*found);
        files.erase(found);
    }
    // An expired beside locks to null and so differs from the live file, which forces a reopen. An
    // entry whose open gave no file is tried again at its next request.
    if (!entry.file || entry.beside.lock() != beside) {
        entry.name = key.name;
        entry.beside = beside;
        entry.file = input->openFile(key.name, 1);
    }
    files.insert(files.begin(), entry);
    if (files.size() > kFilesPerThread)
        files.pop_back();
    return entry.file ? entry.file->readVideo(key.index) : nullptr;
}

void FrameDecodePool::threadMain()
{
    // Decoding runs at the priority of every worker thread.
    System::Process::SetThreadPriority("WorkerThreadPriority");
    std::vector<OpenFile> files;
    for (;;) {
        // Declared inside the loop, so an undelivered frame is released, and its key completed,
        // before the thread waits again.
        std::shared_ptr<Store::Delivery> delivery;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                break;
            delivery = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            std::shared_ptr<Media::ImageBuffer> image = decode(files, delivery->getKey());
            if (image)
                delivery->deliver(image, static_cast<std::uint64_t>(image->pitch) * image->height);
        } catch (const std::exception&) {
            // A file that no longer opens or a frame that does not decode:
            // the key completes empty, as a failed load does.
        }
    }
}

} // namespace Cache
