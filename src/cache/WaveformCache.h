#pragma once

// The waveform cache: the min/max summaries of audio files that the timeline
// draws, a preload cache keyed {cache name of (path, track), 0}, limited by
// "WaveformCacheSize" (section "Cache", megabytes, default 64), its
// "PreLoadCache" thread bounded to 2 queued builds.
//
// getWaveform never blocks its caller: a waveform not yet stored is queued
// for building (unless two builds wait already) and empty is returned. The
// build reads the file one second at a time through the audio cache, stores
// the summary (seconds × 256 bytes) and posts command 2 to the main thread,
// where the hub runs list 8 so the timeline draws again.
//
// A build gives up, storing nothing and posting nothing, as soon as the
// loader thread stops, the closing flag is set (shutdown sets it before
// anything else), the pause flag is raised, an export runs or the current
// scene plays; the next getWaveform queues it again.

#include "cache/CacheKey.h"
#include "system/Config.h"
#include "system/PreLoadCache.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Media {
class WaveformBuffer;
}

namespace Cache {

class AudioCache;

class WaveformCache {
public:
    static constexpr int kQueueBound = 2;
    static constexpr std::int32_t kDefaultCacheSize = 64; // megabytes
    static constexpr std::uint64_t kBytesPerSecond = 256;

    using Store = ::System::PreLoadCache<WaveformCacheKey, Media::WaveformBuffer>;

    // Reads "WaveformCacheSize" from ini (null: the default, not written back), starts
    // the loader thread and sets the limit. Blocks are read through audio
    // (null: a build reads them from the file directly).
    explicit WaveformCache(::System::IniFile* ini = nullptr, AudioCache* audio = nullptr);
    // Stops the loader, then writes "WaveformCacheSize" back.
    ~WaveformCache();
    WaveformCache(const WaveformCache&) = delete;
    WaveformCache& operator=(const WaveformCache&) = delete;

    // The stored waveform of the file's track (refreshed as most recently
    // used), or empty while it is not built; then its build is queued unless
    // two builds are queued already. Main thread; never waits.
    std::shared_ptr<Media::WaveformBuffer> getWaveform(const std::wstring& path, std::int32_t track);
    // The build (on the loader thread).
    void buildWaveform(const WaveformCacheKey& key);
    // Whether a build must give up now: the loader thread no longer runs,
    // the closing flag or the pause flag is set, an export runs or the
    // current scene plays.
    bool shouldAbort();

    // Sets "WaveformCacheSize" and the limit (megabytes × 2^20), evicting at once.
    void setCacheSize(std::int32_t megabytes);
    std::int32_t getCacheSize() const { return cacheSize_.load(); }
    // Sets the closing flag, then stops the loader thread: the thread is
    // joined, the loads still queued are dropped and whoever waits for one
    // is woken. A second call does nothing more.
    void stop();
    bool isStopped() const { return stopped_.load(); }

    // Called after every second a build has read (tests pace builds with
    // it); empty for none.
    void setBlockHook(std::function<void(std::int32_t block)> hook) { blockHook_ = std::move(hook); }

    Worker::WorkerThread& getPreloadThread() { return store_.getLoaderThread(); }

    // Waits until the loader has no queued load, then drops every stored
    // entry (the Edit menu's "キャッシュを破棄", the settings dialogs).
    void clear() { store_.clear(); }
    // Quiesces the loader without stopping it for good: raises the pause
    // flag, so running and queued builds give up at once, waits until the
    // loader has no queued load, and lowers the flag. Main thread (never
    // the loader itself).
    void pause();
    // clear with the pause flag raised, so the builds it waits for end
    // early instead of reading their files to the end.
    void clearPaused();
    bool isPaused() const { return paused_.load(); }
    Store& getStore() { return store_; }

private:
    std::int32_t cacheSizeMegabytes_ = kDefaultCacheSize;
    ::System::Config config_{"Cache"};
    ::System::Config::Int cacheSizeParameter_{config_, "WaveformCacheSize", &cacheSizeMegabytes_, kDefaultCacheSize};
    std::unique_ptr<::System::Config::Binding> binding_;
    std::atomic<std::int32_t> cacheSize_{kDefaultCacheSize};
    // The closing flag.
    std::atomic<bool> stopped_{false};
    // Raised while pause or clearPaused waits.
    std::atomic<bool> paused_{false};
    AudioCache* audio_;
    std::function<void(std::int32_t block)> blockHook_;
    Store store_{kQueueBound};
};

} // namespace Cache
