#pragma once

// The waveform cache: the audio waveforms the timeline
// draws, loaded ahead of use, a preload cache keyed {cache name, 0}, limited
// by "WaveformCacheSize" (section "Cache", megabytes, default 64). So far it holds
// its store with its "PreLoadCache" thread (queue bound 2), its limit,
// its size setter and its stop; its closing flag, which the
// shutdown sets before anything else. The waveforms themselves follow with
// the waveform loader.

#include "cache/CacheKey.h"
#include "system/Config.h"
#include "system/PreLoadCache.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Media {
class WaveformBuffer;
}

namespace Cache {

class WaveformCache {
public:
    static constexpr int kQueueBound = 2;
    static constexpr std::int32_t kDefaultCacheSize = 64; // megabytes

    using Store = ::System::PreLoadCache<WaveformCacheKey, Media::WaveformBuffer>;

    // Reads "WaveformCacheSize" from ini (null: the default, not written back), starts
    // the loader thread and sets the limit.
    explicit WaveformCache(::System::IniFile* ini = nullptr);
    // Stops the loader, then writes "WaveformCacheSize" back.
    ~WaveformCache();
    WaveformCache(const WaveformCache&) = delete;
    WaveformCache& operator=(const WaveformCache&) = delete;

    // Sets "WaveformCacheSize" and the limit (megabytes × 2^20), evicting at once.
    void setCacheSize(std::int32_t megabytes);
    std::int32_t getCacheSize() const { return cacheSize_.load(); }
    // Sets the closing flag, then stops the loader thread: the thread is
    // joined, the loads still queued are dropped and whoever waits for one
    // is woken. A second call does nothing more.
    void stop();
    bool isStopped() const { return stopped_.load(); }

    Worker::WorkerThread& getPreloadThread() { return store_.getLoaderThread(); }

    Store& getStore() { return store_; }

private:
    std::int32_t cacheSizeMegabytes_ = kDefaultCacheSize;
    ::System::Config config_{"Cache"};
    ::System::Config::Int cacheSizeParameter_{config_, "WaveformCacheSize", &cacheSizeMegabytes_, kDefaultCacheSize};
    std::unique_ptr<::System::Config::Binding> binding_;
    std::atomic<std::int32_t> cacheSize_{kDefaultCacheSize};
    std::atomic<bool> stopped_{false};
    Store store_{kQueueBound};
};

} // namespace Cache
