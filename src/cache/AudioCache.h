#pragma once

// The audio cache: decoded audio in one-second blocks of planar float
// samples, a preload cache keyed {cache name, block number}, limited by
// "AudioCacheSize" (section "Cache", megabytes, default 64); an entry counts
// channels × samples × 4 bytes. Block b of a source of rate S holds its
// samples b × S to (b + 1) × S − 1.
//
// From the blocks it assembles exactly the samples an audio object needs for
// one render step: at the requested rate T, from any position, at any speed,
// forwards or backwards, resampled by a box filter whose position is kept in
// integer units of 1/T source sample (no floating-point drift).
//
// File blocks load on the cache's "PreLoadCache" thread through the input
// service (the file opened for audio, block read by readAudio); tests may put
// a fake file opener in its place. Scene blocks are rendered by the audio
// worker (createSceneAudioBlock) and delivered back into the cache; whichever
// of preload and getAudioBuffer first finds a scene block neither stored nor
// pending starts its render, so nobody waits for a block nobody renders.

#include "cache/CacheKey.h"
#include "system/Config.h"
#include "system/PreLoadCache.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Edit {
class Scene;
}
namespace Media {
class AudioBuffer;
class AudioBlockBuffer;
} // namespace Media
namespace Plugin {
class InputFile;
}

namespace Cache {

class AudioCache {
public:
    static constexpr int kQueueBound = 16;
    static constexpr std::int32_t kDefaultCacheSize = 64; // megabytes

    using Store = ::System::PreLoadCache<AudioCacheKey, Media::AudioBlockBuffer>;

    // A sample position with its rate.
    struct SamplePosition {
        std::int64_t sample = 0;
        std::int32_t rate = 0;
    };

    // Where a position falls in the source.
    struct Location {
        // Units of 1/T source sample one output sample consumes.
        std::int64_t step = 0;
        std::int32_t block = 0;
        std::int32_t sampleInBlock = 0;
        // Units of source sample `sampleInBlock` that lie before the position.
        std::int64_t remainder = 0;
    };

    // Opens a file's cache name for audio; null when it does not open.
    using FileOpener = std::function<std::shared_ptr<Plugin::InputFile>(const std::wstring& name)>;
    // Called with a rendered second of a scene (empty when the render failed).
    using SceneBlockDone = std::function<void(std::shared_ptr<Media::AudioBlockBuffer> block)>;
    // Starts the render of a scene's second; done is called once it is
    // complete. Throwing, or dropping done uncalled, counts as a failed
    // render.
    using SceneRenderer = std::function<void(Edit::Scene& scene, std::int32_t second, SceneBlockDone done)>;

    // Reads "AudioCacheSize" from ini (null: the default, not written back),
    // starts the loader thread and sets the limit; subscribes to hub list 5
    // when an event hub exists.
    explicit AudioCache(::System::IniFile* ini = nullptr);
    // Stops the loader, then writes "AudioCacheSize" back.
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // Exactly count samples in 2 channels at position.rate, read from
    // offset seconds of the source (track 0..50 of name) at speed (negative:
    // the same stretch reversed). Waits for the blocks it needs. None when
    // the source's rate is 0 (no file, no audio, no scene); silence for a
    // missing first block or a speed of 0; the samples produced, then
    // silence, when a later block is missing.
    std::unique_ptr<Media::AudioBuffer> getAudioBuffer(const std::wstring& name, std::int32_t track,
                                                       SamplePosition position, std::int32_t count, double offset,
                                                       double speed);
    // Queues the loading (file) or rendering (scene) of every block the same
    // getAudioBuffer needs; does not wait for file blocks.
    void preload(const std::wstring& name, std::int32_t track, SamplePosition position, std::int32_t count,
                 double offset, double speed);

    // Hub list 5: drops every stored block of the scene, so its sound is
    // rendered again on the next use.
    void onSceneChanged(std::int32_t sceneId);

    // The sampling rate of a cache name: the file's audio rate, the scene's
    // audio rate, 0 when neither exists.
    std::int32_t getSourceRate(const std::wstring& cacheName);

    // The position in a source of rate sourceRate.
    static Location locate(SamplePosition position, std::int32_t sourceRate, double offset, double speed);

    // Sets "AudioCacheSize" and the limit (megabytes × 2^20), evicting at once.
    void setCacheSize(std::int32_t megabytes);
    std::int32_t getCacheSize() const { return cacheSize_.load(); }
    // Stops the loader thread and wakes every waiter (shutdown).
    void stop() { store_.stop(); }

    // Replace the file opener or the scene renderer; empty puts the default
    // back. Only while no load runs.
    void setFileOpener(FileOpener opener);
    void setSceneRenderer(SceneRenderer renderer);

    // Waits until the loader has no queued load, then drops every stored
    // entry (the Edit menu's "キャッシュを破棄", the settings dialogs).
    void clear() { store_.clear(); }
    Store& getStore() { return store_; }

    // The bytes a block counts: channels × samples × 4.
    static std::uint64_t getBlockBytes(const Media::AudioBlockBuffer& block);

private:
    // The loader of a file key: reads the block and delivers it.
    void loadBlock(const AudioCacheKey& key);
    // A scene block: stored, waited for when pending, else its render is
    // started (and waited for when wait is true).
    std::shared_ptr<Media::AudioBlockBuffer> produceSceneBlock(const AudioCacheKey& key, bool wait);
    // The same, waiting at most limit for a pending or started render;
    // empty when it has not completed by then.
    std::shared_ptr<Media::AudioBlockBuffer> produceSceneBlockWithin(const AudioCacheKey& key,
                                                                     std::chrono::milliseconds limit);
    // The producer that renders the key's second of its scene; empty when
    // the scene is gone.
    Store::Producer makeSceneProducer(const AudioCacheKey& key);
    // The block of a source: loaded for a file, rendered for a scene.
    std::shared_ptr<Media::AudioBlockBuffer> fetchBlock(const std::wstring& name, bool scene, std::int32_t block);
    FileOpener getFileOpener();
    SceneRenderer getSceneRenderer();

    std::int32_t cacheSizeMegabytes_ = kDefaultCacheSize;
    ::System::Config config_{"Cache"};
    ::System::Config::Int cacheSizeParameter_{config_, "AudioCacheSize", &cacheSizeMegabytes_, kDefaultCacheSize};
    std::unique_ptr<::System::Config::Binding> binding_;
    std::atomic<std::int32_t> cacheSize_{kDefaultCacheSize};

    std::mutex seamMutex_; // guards fileOpener_ and sceneRenderer_
    FileOpener fileOpener_;
    SceneRenderer sceneRenderer_;
    // Cleared at destruction: the hub has no removal, so its list-5 callback
    // checks this before reaching the cache.
    std::shared_ptr<AudioCache*> hubTarget_;

    Store store_{kQueueBound};
};

} // namespace Cache
