#pragma once

// The model cache: loaded 3-D models for the model input, a preload cache
// keyed {cache name, 0}, limited by "ModelCacheSize" (section "Cache",
// megabytes, default 64), its "PreLoadCache" thread bounded to 16 queued
// loads. The name is the model file's path, or "*" followed by the path when
// the model is loaded with its coordinate option, so the two loads of one
// file are two entries. An entry counts 32 bytes per vertex of every group.

#include "cache/CacheKey.h"
#include "system/Config.h"
#include "system/PreLoadCache.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Media {
class ModelBuffer;
}

namespace Cache {

class ModelCache {
public:
    static constexpr int kQueueBound = 16;
    static constexpr std::int32_t kDefaultCacheSize = 64; // megabytes
    static constexpr std::uint64_t kBytesPerElement = 32;

    using Store = ::System::PreLoadCache<ModelCacheKey, Media::ModelBuffer>;

    // Reads "ModelCacheSize" from ini (null: the default, not written back), starts
    // the loader thread and sets the limit.
    explicit ModelCache(::System::IniFile* ini = nullptr);
    // Stops the loader, then writes "ModelCacheSize" back.
    ~ModelCache();
    ModelCache(const ModelCache&) = delete;
    ModelCache& operator=(const ModelCache&) = delete;

    // The model of the name ("*" + path: with the coordinate option),
    // loading it on the loader thread and waiting when it is not stored;
    // empty when it does not load (nothing is stored then, so the next call
    // tries again).
    std::shared_ptr<Media::ModelBuffer> getModel(const std::wstring& name);
    // Queues the load of the name unless it is stored or queued.
    void preloadModel(const std::wstring& name);
    // The loader (on the loader thread): loads the file and stores the model
    // with its size.
    void loadModel(const ModelCacheKey& key);
    // 32 bytes per element of every group's vertex array.
    static std::uint64_t getModelSize(const Media::ModelBuffer& model);

    // Sets "ModelCacheSize" and the limit (megabytes × 2^20), evicting at once.
    void setCacheSize(std::int32_t megabytes);
    std::int32_t getCacheSize() const { return cacheSize_.load(); }
    // Stops the loader thread and wakes every waiter (shutdown).
    void stop() { store_.stop(); }

    // Waits until the loader has no queued load, then drops every stored
    // entry (the Edit menu's "キャッシュを破棄", the settings dialogs).
    void clear() { store_.clear(); }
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
