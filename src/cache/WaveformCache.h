#pragma once

// The waveform cache: the audio waveforms the timeline draws, loaded ahead of
// use on its own "PreLoadCache" thread (queue bound 2). So far the cache
// holds its thread and its stop flag; the waveforms themselves follow with
// the caches.

#include "worker/WorkerThread.h"

#include <atomic>

namespace Cache {

class WaveformCache {
public:
    static constexpr int kPreloadQueueBound = 2;

    // Starts the preload thread.
    WaveformCache();
    // Stops the preload thread when stop has not.
    ~WaveformCache();
    WaveformCache(const WaveformCache&) = delete;
    WaveformCache& operator=(const WaveformCache&) = delete;

    // Sets the stop flag, then stops the preload thread: the thread is
    // joined, the loads still queued are dropped and whoever waits for one
    // is woken. A second call does nothing more.
    void stop();
    bool isStopped() const { return stopped_.load(); }

    Worker::WorkerThread& getPreloadThread() { return preloadThread_; }

private:
    std::atomic<bool> stopped_{false};
    Worker::WorkerThread preloadThread_{"PreLoadCache"};
};

} // namespace Cache
