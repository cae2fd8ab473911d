#pragma once

// The audio cache: decoded audio in one-second blocks, a preload cache keyed {cache name, block number}, limited
// by "AudioCacheSize" (section "Cache", megabytes, default 64). So far it holds
// its store with its "PreLoadCache" thread (queue bound 16), its limit,
// its size setter and its stop; the block loader, the
// assembly of resampled blocks and the scene blocks follow with the audio
// renderer.

#include "cache/CacheKey.h"
#include "system/Config.h"
#include "system/PreLoadCache.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Media {
class AudioBlockBuffer;
}

namespace Cache {

class AudioCache {
public:
    static constexpr int kQueueBound = 16;
    static constexpr std::int32_t kDefaultCacheSize = 64; // megabytes

    using Store = ::System::PreLoadCache<AudioCacheKey, Media::AudioBlockBuffer>;

    // Reads "AudioCacheSize" from ini (null: the default, not written back), starts
    // the loader thread and sets the limit.
    explicit AudioCache(::System::IniFile* ini = nullptr);
    // Stops the loader, then writes "AudioCacheSize" back.
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // Sets "AudioCacheSize" and the limit (megabytes × 2^20), evicting at once.
    void setCacheSize(std::int32_t megabytes);
    std::int32_t getCacheSize() const { return cacheSize_.load(); }
    // Stops the loader thread and wakes every waiter (shutdown).
    void stop() { store_.stop(); }

    Store& getStore() { return store_; }

private:
    std::int32_t cacheSizeMegabytes_ = kDefaultCacheSize;
    ::System::Config config_{"Cache"};
    ::System::Config::Int cacheSizeParameter_{config_, "AudioCacheSize", &cacheSizeMegabytes_, kDefaultCacheSize};
    std::unique_ptr<::System::Config::Binding> binding_;
    std::atomic<std::int32_t> cacheSize_{kDefaultCacheSize};
    Store store_{kQueueBound};
};

} // namespace Cache
