#pragma once

// Threads that decode video frames side by side for the image cache, for
// files whose frames decode independently of each other (an AVI of key
// frames only, such as MJPEG): each thread opens such a file for itself,
// outside the input service's cache, so every thread has a decoder of its
// own and none waits for another. Frames are taken from one queue in the
// order they were asked for; each is delivered into the image cache's store
// through the Delivery of its pending key (a failed decode, or a task
// dropped by stop, completes the key empty).
//
// A thread keeps at most kFilesPerThread files open, the least recently used
// closed first, and opens a file again when the input service's own open
// file of that name is another one than the one it opened beside (the file
// was closed and opened again there).

#include "cache/CacheKey.h"
#include "system/PreLoadCache.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Media {
class ImageBuffer;
}
namespace Plugin {
class InputFile;
}

namespace Cache {

class FrameDecodePool {
public:
    using Store = ::System::PreLoadCache<ImageCacheKey, Media::ImageBuffer>;
    static constexpr std::size_t kFilesPerThread = 4;

    // Starts threads decoding threads, named "FrameDecode".
    explicit FrameDecodePool(int threads);
    // Stops: see stop.
    ~FrameDecodePool();
    FrameDecodePool(const FrameDecodePool&) = delete;
    FrameDecodePool& operator=(const FrameDecodePool&) = delete;

    // Queues the decode of the delivery's key {file cache name, frame}.
    // After stop the delivery is dropped at once (its key completes empty).
    void push(std::shared_ptr<Store::Delivery> delivery);
    // Ends the threads after the frames they decode now; queued frames are
    // dropped, their keys completed empty.
    void stop();

    int getThreadCount() const { return static_cast<int>(threads_.size()); }

    // The threads that pay for the processors this process may use: half of
    // them (the software GPU and the render threads need the rest), at least
    // 1, at most 2. Two keep well ahead of the render (a 1080p MJPEG frame
    // takes about 6 ms); four cost twice the CPU a frame for the same frames,
    // each waiting on the others for memory and the processor.
    static int threadsThatPay();
    // Whether every frame of the file decodes on its own: an AVI whose
    // frames are all key frames, at least two of them.
    static bool decodesFramesIndependently(const Plugin::InputFile& file);

private:
    // The files one thread opened for itself, the most recently used first.
    struct OpenFile {
        std::wstring name;
        std::weak_ptr<Plugin::InputFile> beside; // the input service's file it was opened beside
        std::shared_ptr<Plugin::InputFile> file;
    };
    void threadMain();
    static std::shared_ptr<Media::ImageBuffer> decode(std::vector<OpenFile>& files, const ImageCacheKey& key);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Store::Delivery>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace Cache
