#pragma once

// The image cache: decoded pictures in main memory - still image files,
// single frames of video files, and frames of other scenes rendered for
// scene objects - keyed {cache name, frame number} (CacheKey.h gives the
// names), limited by "ImageCacheSize" (section "Cache", megabytes, default
// 768), entry size the picture's pixel bytes (pitch × height).
//
// File frames load on the cache's "PreLoadCache" thread through the input
// service (the file opened for video, frame read by readVideo); tests may
// point the frame reader at a double. Scene frames are rendered by the video
// worker (renderSceneFrame) and delivered back into the cache; whichever of
// preloadVideoFrame and getVideoFrame first finds a scene frame neither
// stored nor pending starts its render, so a get never waits for a frame
// that nobody renders, and every failed render wakes its waiters empty.
//
// Frames of files whose frames decode independently (an AVI of key frames
// only, such as MJPEG) are decoded on several threads side by side, each
// with a decoder of its own (FrameDecodePool), instead of one after the
// other on the loader thread; the pool starts with the first such frame.

#include "cache/CacheKey.h"
#include "cache/FrameDecodePool.h"
#include "system/Config.h"
#include "system/PreLoadCache.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Edit {
class Scene;
}
namespace Media {
class ImageBuffer;
}
namespace Plugin {
class InputFile;
}

namespace Cache {

class ImageCache {
public:
    static constexpr int kQueueBound = 16;
    static constexpr std::int32_t kDefaultCacheSize = 768; // megabytes

    using Store = ::System::PreLoadCache<ImageCacheKey, Media::ImageBuffer>;
    // Reads frame `frame` of the source named `name` (a file's cache name);
    // empty when no picture results.
    using Loader = std::function<std::shared_ptr<Media::ImageBuffer>(const std::wstring& name, std::int32_t frame)>;
    // Called with a rendered scene frame (empty when the render failed).
    using SceneFrameDone = std::function<void(std::shared_ptr<Media::ImageBuffer> image)>;
    // Starts the render of a scene frame; done is called once the picture
    // is read back. Throwing, or dropping done uncalled, counts as a failed
    // render.
    using SceneRenderer = std::function<void(Edit::Scene& scene, std::int32_t frame, SceneFrameDone done)>;

    // Reads "ImageCacheSize" from ini (null: the default, not written back),
    // starts the loader thread and sets the limit; subscribes to hub list 5
    // when an event hub exists.
    explicit ImageCache(::System::IniFile* ini = nullptr);
    // Stops the loader, then writes "ImageCacheSize" back.
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The picture of a still image file, loaded and waited for when absent
    // (key {path, 0}); empty when no picture results.
    std::shared_ptr<Media::ImageBuffer> getImageFile(const std::wstring& path);
    // Queues the same load without waiting.
    void preloadImageFile(const std::wstring& path);

    // One frame of a video file or a scene at the time in seconds; empty when
    // the file does not open, the scene does not exist or nothing results.
    // Throws "invalid track index" for a track outside 0..50. A scene frame
    // neither stored nor pending is rendered and waited for.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(const std::wstring& path, std::int32_t track, double seconds);
    // Prepares the same frame: queues a file frame's load, starts a scene
    // frame's render without waiting for it (a render already under way is
    // waited for).
    void preloadVideoFrame(const std::wstring& path, std::int32_t track, double seconds);
    // The key getVideoFrame uses for a frame of a video file at the time,
    // without loading it; false for a scene or a file that does not open.
    bool findVideoFrameKey(const std::wstring& path, std::int32_t track, double seconds, ImageCacheKey& key);
    // How many frames ahead of the one shown a player of the file should
    // preload to keep the decoding threads busy: 0 for files decoded on the
    // loader thread alone (a scene, a file that does not open, frames that
    // depend on each other), else twice the decoding threads.
    std::int32_t getParallelDecodeAhead(const std::wstring& path, std::int32_t track);

    // A scene frame made ready for a draw that follows on the object
    // worker: starts its render as preloadVideoFrame does (never waits) and
    // hands back the load, whose event is set once the picture arrived or
    // the render failed. The holder gets the picture from the load also when
    // the cache keeps nothing ("ImageCacheSize" 0) or evicted it since, where
    // a later getVideoFrame on the object worker could no longer render it.
    // Null when the name is no scene of the project.
    struct ScenePreload {
        std::wstring name;
        std::int32_t frame = 0;
        std::shared_ptr<Store::LoadTask> load;
    };
    std::shared_ptr<ScenePreload> preloadSceneFrame(const std::wstring& name, double seconds);

    // Hub list 5: drops every stored frame of the scene (names compare whole).
    void onSceneChanged(std::int32_t sceneId);

    // Sets "ImageCacheSize" and the limit (megabytes × 2^20); evicts the
    // least recently used pictures at once until the store fits.
    void setCacheSize(std::int32_t megabytes);
    std::int32_t getCacheSize() const { return cacheSize_.load(); }

    // The GPU texture storage kept for reuse follows the cache's size: half
    // of it, at least kMinKeptTextureBytes (two working-format 1080p frames:
    // without kept storage every frame makes its textures anew, at several
    // times the cost of its passes on the software GPU) and at most the
    // device's default. A small cache asks for little memory, and storage
    // kept beyond what the frames in flight reuse is memory for nothing.
    static constexpr std::uint64_t kMinKeptTextureBytes = 32ull << 20;
    static std::uint64_t keptTextureBytesFor(std::int32_t megabytes);

    // The decoding threads follow the cache's size too, when they start:
    // each keeps a decoder of its own for every file it decodes (about 10 MB
    // for a 1080p MJPEG file: the codec's pictures and the converted frame)
    // and has two frames of each file under way. One thread per
    // kMegabytesPerDecodeThread, at least kMinDecodeThreads, at most those
    // that pay for the processors (FrameDecodePool::threadsThatPay).
    static constexpr std::int32_t kMegabytesPerDecodeThread = 192;
    static constexpr int kMinDecodeThreads = 2;
    static int decodeThreadsFor(std::int32_t megabytes);

    // Stops the decoding threads and the loader thread and wakes every
    // waiter (shutdown).
    void stop();

    // Replaces the frame reader or the scene renderer; empty puts the
    // default back. Only while no load runs.
    void setLoader(Loader loader);
    void setSceneRenderer(SceneRenderer renderer);

    // Waits until the loader has no queued load, then drops every stored
    // entry (the Edit menu's "キャッシュを破棄", the settings dialogs).
    void clear() { store_.clear(); }
    Store& getStore() { return store_; }

    // The pixel bytes a picture counts: pitch × height.
    static std::uint64_t getPictureBytes(const Media::ImageBuffer& image);
    // The frame of a scene at the time: rate × seconds / scale, halves away
    // from zero.
    static std::int32_t sceneTimeToFrame(const Edit::Scene& scene, double seconds);

private:
    // The loader of key {name, frame}: reads the frame and delivers it.
    void loadFrame(const ImageCacheKey& key);
    // Makes a scene frame pending and starts its render; waits for it when
    // wait is true or when its render was under way already.
    std::shared_ptr<Media::ImageBuffer> produceSceneFrame(const std::wstring& name, double seconds, bool wait);
    Loader getLoader();
    SceneRenderer getSceneRenderer();
    // Sets the store's limit and the GPU device's kept-texture limit (when a
    // device exists) for the size.
    void applyCacheSize(std::int32_t megabytes);
    // Whether frames of the open file go to the decoding threads (the
    // default reader only; a replaced one reads on the loader thread).
    bool decodesInPool(const std::wstring& name, const std::shared_ptr<Plugin::InputFile>& file);
    // The decoding threads, started on first use; null after stop.
    FrameDecodePool* getPool();
    // Makes the key pending and queues its decode on the pool.
    Store::Producer poolProducer();

    std::int32_t cacheSizeMegabytes_ = kDefaultCacheSize;
    ::System::Config config_{"Cache"};
    ::System::Config::Int cacheSizeParameter_{config_, "ImageCacheSize", &cacheSizeMegabytes_, kDefaultCacheSize};
    std::unique_ptr<::System::Config::Binding> binding_;
    std::atomic<std::int32_t> cacheSize_{kDefaultCacheSize};

    std::mutex seamMutex_; // guards loader_, loaderReplaced_ and sceneRenderer_
    Loader loader_;
    bool loaderReplaced_ = false;
    SceneRenderer sceneRenderer_;
    // Cleared at destruction: the hub has no removal, so its list-5 callback
    // checks this before reaching the cache.
    std::shared_ptr<ImageCache*> hubTarget_;

    Store store_{kQueueBound};

    // Per file cache name: the open file it was decided for, and whether its
    // frames decode independently.
    struct Independence {
        std::weak_ptr<Plugin::InputFile> file;
        bool independent = false;
    };
    std::mutex poolMutex_; // guards independence_, pool_ and poolStopped_
    std::unordered_map<std::wstring, Independence> independence_;
    std::unique_ptr<FrameDecodePool> pool_;
    bool poolStopped_ = false;
};

} // namespace Cache
