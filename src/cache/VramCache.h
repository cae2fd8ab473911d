#pragma once

// The GPU-memory cache: still image files uploaded as work textures, keyed
// {path, 0}, limited by "VramCacheSize" (section "Cache", megabytes,
// default 384; 0 keeps nothing on the GPU), entry size width × height × 8
// (16-bit float RGBA). The pictures come from the image cache.
//
// Per frame it decides whether GPU caching is worth it: the frame demand
// counts the picture bytes asked of it since the frame began; when the frame
// before asked for at least the GPU limit, this frame bypasses the cache, so
// that textures are not uploaded and evicted over and over within a frame.
// A picture whose texture alone is larger than the limit is never put in
// the store (it would be evicted as it goes in): it is uploaded for its
// caller alone, as in a bypassed frame, and a finished image larger than
// the limit is not copied for the store either.
// The video worker turns the counts over at the start of every frame
// (startFrame). The counts are relaxed atomics: render threads add to them,
// and an approximate count serves the heuristic.
//
// Beside the pictures it keeps finished images that the renderer made from a
// still by its input and filters (a blurred picture, say), under the text
// that describes how they were made and the index kFilteredIndex: an object
// whose input and filters describe the same text on the next frame takes a
// copy instead of uploading and filtering again. They count and are evicted
// like the pictures, and follow the same per-frame bypass. A description
// that begins with kAskedAgainMark (a video frame: the next frame differs)
// is kept only once it was asked for and missed before, among the last
// kRecentMisses misses: a forward play or export, which asks for each frame
// once, copies nothing into the cache, while a frame drawn again (a paused
// preview redrawn after an edit, a step back) is converted once more and
// then kept.
//
// Under the index kDrawnIndex it keeps what an output drew from a finished
// image at one placement (the samples of a still drawn scaled or turned,
// OutputShaderEffect::drawObject), under a description that names the
// finished image and the placement. Such entries are stored as they are
// made, not copied, and count 16 bytes a texel.
//
// Uploads need the GPU lock. The loader runs on the cache's "PreLoadCache"
// thread and takes the lock there; a caller that already holds the GPU lock
// (an object task) never waits for that thread: it takes a stored texture,
// or uploads the picture itself.

#include "cache/CacheKey.h"
#include "media/ResourceBuffer.h"
#include "system/Config.h"
#include "system/PreLoadCache.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace Media {
class ImageBuffer;
}

namespace Cache {

class ImageCache;

class VramCache {
public:
    static constexpr int kQueueBound = 16;
    static constexpr std::int32_t kDefaultCacheSize = 384; // megabytes
    // The key index of finished images; pictures are stored under 0.
    static constexpr std::int32_t kFilteredIndex = -1;
    // The key index of what an output drew from a finished image.
    static constexpr std::int32_t kDrawnIndex = -2;
    // The first character of a description kept only when asked for again.
    static constexpr wchar_t kAskedAgainMark = L'\x1d';
    // How many missed descriptions of that kind are remembered.
    static constexpr std::size_t kRecentMisses = 8;

    using Store = ::System::PreLoadCache<ImageCacheKey, Media::ResourceBuffer>;

    // Reads "VramCacheSize" from ini (null: the default, not written back).
    explicit VramCache(ImageCache& imageCache, ::System::IniFile* ini = nullptr);
    // Stops the loader, then writes "VramCacheSize" back.
    ~VramCache();
    VramCache(const VramCache&) = delete;
    VramCache& operator=(const VramCache&) = delete;

    // A texture of the image file that the caller may draw into: a GPU copy
    // of the cached texture, or a new upload from the image cache when the
    // cache is off or bypassed this frame or the picture's texture alone is
    // larger than the limit. Empty when there is no picture.
    std::unique_ptr<Media::ResourceBuffer> getRenderBuffer(const std::wstring& path);
    // The texture of the image file for reading: the cached texture itself
    // (or a new upload when "VramCacheSize" is 0). Empty without a picture.
    std::shared_ptr<Media::ResourceBuffer> getResourceBuffer(const std::wstring& path);
    // The finished image stored under {description, index}, shared and for
    // reading only (drawn from, never into: a writer clones it), counted in
    // the frame demand; empty when none is stored or the cache is off or
    // bypassed this frame (a miss of a kAskedAgainMark description is
    // remembered).
    std::shared_ptr<Media::ResourceBuffer> getFilteredImage(const std::wstring& description,
                                                            std::int32_t index = kFilteredIndex);
    // Whether an image stored under description now would be kept: the cache
    // is on and not bypassed this frame, and a kAskedAgainMark description
    // was missed before (it is then forgotten among the misses).
    bool keepsFilteredImage(const std::wstring& description);
    // Stores a copy of image under description when keepsFilteredImage says
    // so and the frame this thread works for has not been abandoned
    // (Render::AbandonSignal): nothing of an abandoned frame is copied or
    // kept. Needs the GPU lock.
    void storeFilteredImage(const std::wstring& description, const Media::ResourceBuffer& image);
    // Stores image itself, not a copy, under {description, index}, unless
    // the frame this thread works for has been abandoned; the caller asked
    // keepsFilteredImage first and never draws into it again.
    void keepFilteredImage(const std::wstring& description, std::int32_t index,
                           std::shared_ptr<Media::ResourceBuffer> image);
    // Loads the picture ahead into the image cache; the upload itself waits
    // for the first get.
    void preload(const std::wstring& path);
    // A texture made from a CPU picture, independent of the store; empty for
    // an empty picture. Needs the GPU lock.
    static std::unique_ptr<Media::ResourceBuffer> createRenderBuffer(const Media::ImageBuffer* picture,
                                                                     Media::YUVformat::Selection yuv = {});

    // Sets "VramCacheSize", the GPU limit and the store's limit
    // (megabytes × 2^20), evicting at once.
    void setCacheSize(std::int32_t megabytes);
    std::int32_t getCacheSize() const { return cacheSize_.load(std::memory_order_relaxed); }
    std::uint64_t getGpuLimit() const { return gpuLimit_.load(std::memory_order_relaxed); }

    void stop() { store_.stop(); }
    // Waits until the loader has no queued load, then drops every stored
    // entry (the Edit menu's "キャッシュを破棄", the settings dialogs).
    void clear() { store_.clear(); }
    Store& getStore() { return store_; }

    // The bytes a texture of the size counts: width × height × 8.
    static std::uint64_t getTextureBytes(std::uint64_t width, std::uint64_t height) { return width * height * 8; }
    // The bytes a stored buffer counts: 8 a texel, 16 in R32G32B32A32_FLOAT.
    static std::uint64_t getBufferBytes(const Media::ResourceBuffer& buffer);

    // The frame demand (bytes asked for since the frame began) and the
    // previous frame's.
    std::atomic<std::uint64_t> frameUploadBytes{0};
    std::atomic<std::uint64_t> previousFrameUploadBytes{0};
    // Called at the start of a frame: the running count becomes the previous
    // frame's and starts again at 0.
    void startFrame()
    {
        previousFrameUploadBytes.store(frameUploadBytes.exchange(0, std::memory_order_relaxed),
                                       std::memory_order_relaxed);
    }

private:
    // The loader of {path, 0}: the picture from the image cache, uploaded
    // and delivered. lockGpu takes the GPU lock for the upload.
    void loadResource(const ImageCacheKey& key, bool lockGpu);
    // The stored texture, or one loaded now (see the class comment).
    std::shared_ptr<Media::ResourceBuffer> getCached(const std::wstring& path);
    // A new upload of the image cache's picture, counted in the frame demand.
    std::unique_ptr<Media::ResourceBuffer> uploadFromImageCache(const std::wstring& path);
    // Whether the picture of the path, not stored or pending, makes a texture
    // larger than the GPU limit (loads the picture into the image cache).
    bool outgrowsStore(const std::wstring& path);
    // Whether the store is used this frame: on, and not bypassed.
    bool isStoreUsable() const
    {
        return getCacheSize() > 0 &&
               previousFrameUploadBytes.load(std::memory_order_relaxed) < gpuLimit_.load(std::memory_order_relaxed);
    }
    void addDemand(std::uint64_t bytes) { frameUploadBytes.fetch_add(bytes, std::memory_order_relaxed); }
    // Counts a miss of a kAskedAgainMark description.
    void noteMiss(const std::wstring& description);
    // Whether the description missed twice or more among the recent misses;
    // it is then forgotten (storing it follows).
    bool wasMissedBefore(const std::wstring& description);

    ImageCache& imageCache_;
    std::int32_t cacheSizeMegabytes_ = kDefaultCacheSize;
    ::System::Config config_{"Cache"};
    ::System::Config::Int cacheSizeParameter_{config_, "VramCacheSize", &cacheSizeMegabytes_, kDefaultCacheSize};
    std::unique_ptr<::System::Config::Binding> binding_;
    std::atomic<std::int32_t> cacheSize_{kDefaultCacheSize};
    std::atomic<std::uint64_t> gpuLimit_{0};
    Store store_{kQueueBound};

    // The recent misses of kAskedAgainMark descriptions, the latest first,
    // each with how often it missed.
    std::mutex missMutex_;
    std::deque<std::pair<std::wstring, int>> recentMisses_;
};

} // namespace Cache
