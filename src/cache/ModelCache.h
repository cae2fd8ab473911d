#pragma once

// The model cache: loaded 3-D models, a preload cache keyed {cache name, 0}, limited
// by "ModelCacheSize" (section "Cache", megabytes, default 64). So far it holds
// its store with its "PreLoadCache" thread (queue bound 16), its limit,
// its size setter and its stop; the model loader
// follows with the model input.

#include "cache/CacheKey.h"
#include "system/Config.h"
#include "system/PreLoadCache.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Media {
class ModelBuffer;
}

namespace Cache {

class ModelCache {
public:
    static constexpr int kQueueBound = 16;
    static constexpr std::int32_t kDefaultCacheSize = 64; // megabytes

    using Store = ::System::PreLoadCache<ModelCacheKey, Media::ModelBuffer>;

    // Reads "ModelCacheSize" from ini (null: the default, not written back), starts
    // the loader thread and sets the limit.
    explicit ModelCache(::System::IniFile* ini = nullptr);
    // Stops the loader, then writes "ModelCacheSize" back.
    ~ModelCache();
    ModelCache(const ModelCache&) = delete;
    ModelCache& operator=(const ModelCache&) = delete;

    // Sets "ModelCacheSize" and the limit (megabytes × 2^20), evicting at once.
    void setCacheSize(std::int32_t megabytes);
    std::int32_t getCacheSize() const { return cacheSize_.load(); }
    // Stops the loader thread and wakes every waiter (shutdown).
    void stop() { store_.stop(); }

    Store& getStore() { return store_; }

private:
    std::int32_t cacheSizeMegabytes_ = kDefaultCacheSize;
    ::System::Config config_{"Cache"};
    ::System::Config::Int cacheSizeParameter_{config_, "ModelCacheSize", &cacheSizeMegabytes_, kDefaultCacheSize};
    std::unique_ptr<::System::Config::Binding> binding_;
    std::atomic<std::int32_t> cacheSize_{kDefaultCacheSize};
    Store store_{kQueueBound};
};

} // namespace Cache
