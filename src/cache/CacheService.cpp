/*
 * Builds the five media caches and the four scratch buffers as one unit, makes them reachable
 * through process-wide pointers and takes them down in reverse. Construction publishes in stages:
 * each scratch pointer as its buffer is made, then the service pointer and the mask items' image
 * source once the last cache stands. releaseAll serves both the destructor and a constructor that
 * fails halfway, so it copes with parts that are still null. CacheImageSource only forwards to two
 * of the caches by reference and has to be uninstalled before they go.
 */
#include "cache/CacheService.h"

#include "media/ResourceBuffer.h"
#include "setting/SettingService.h"

#include <atomic>
#include <string>
#include <utility>

namespace Cache {

namespace {

std::atomic<CacheService*> currentService{nullptr};
// Non-owning: scratchBuffers_ holds the memory, so a slot is cleared before its buffer is freed.
// The kind is used as a plain index and must be below KindCount.
std::atomic<CacheService::ScratchBuffer*> publishedScratch[CacheService::ScratchBuffer::KindCount];

std::mutex traceMutex;
std::function<void(std::string_view)> lifecycleTrace;

void trace(std::string_view event)
{
    // The hook is copied under the lock and called outside it, so a hook may itself call
    // setLifecycleTrace without deadlock. A replaced hook can still receive an event whose copy
    // was taken before the change.
    std::function<void(std::string_view)> hook;
    {
        std::lock_guard lock(traceMutex);
        hook = lifecycleTrace;
    }
    if (hook)
        hook(event);
}

template <typename T, typename... Args>
std::unique_ptr<T> build(std::string_view name, Args&&... args)
{
    auto made = std::make_unique<T>(std::forward<Args>(args)...);
    // Reported after the constructor returns, so a cache that throws leaves no build event.
    trace(std::string("build ") + std::string(name));
    return made;
}

template <typename T>
void destroy(std::unique_ptr<T>& cache, std::string_view name)
{
    if (!cache)
        return;
    // Stop first: the loader thread ends and every waiter wakes; the reset
    // then writes the "Cache" key back.
    cache->stop();
    cache.reset();
    trace(std::string("destroy ") + std::string(name));
}

} // namespace

CacheService::ScratchBuffer* CacheService::ScratchBuffer::current(Kind kind)
{
    return publishedScratch[kind].load();
}

namespace {

// What the mask items read: the image cache's pictures and scene frames, and
// a file's texture copied on the GPU from the GPU-memory cache.
class CacheImageSource final : public Effect::ImageSource {
public:
    CacheImageSource(ImageCache& images, VramCache& textures) : images_(images), textures_(textures) {}
    std::shared_ptr<Media::ImageBuffer> getImageFile(const std::wstring& path) override
    {
        return images_.getImageFile(path);
    }
    std::unique_ptr<Media::ResourceBuffer> getImageTexture(const std::wstring& path) override
    {
        return textures_.getRenderBuffer(path);
    }
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(const std::wstring& cacheName, std::int32_t,
                                                      double seconds) override
    {
        return images_.getVideoFrame(cacheName, 0, seconds);
    }
    void preloadImageFile(const std::wstring& path) override { images_.preloadImageFile(path); }
    void preloadVideoFrame(const std::wstring& cacheName, std::int32_t, double seconds) override
    {
        images_.preloadVideoFrame(cacheName, 0, seconds);
    }

private:
    ImageCache& images_;
    VramCache& textures_;
};

} // namespace

CacheService::CacheService() : CacheService(Setting::SettingServiceSystem::getMainIni()) {}

CacheService::CacheService(::System::IniFile* ini)
{
    try {
        for (int kind = 0; kind < ScratchBuffer::KindCount; ++kind) {
            scratchBuffers_[kind] = std::make_unique<ScratchBuffer>();
            // A failed exchange overwrites expected, so it starts as null again for every kind.
            // When a slot is already taken, that pointer stays and this buffer is reached through
            // getScratchBuffer only.
            ScratchBuffer* expected = nullptr;
            publishedScratch[kind].compare_exchange_strong(expected, scratchBuffers_[kind].get());
        }
        imageCache_ = build<ImageCache>("ImageCache", ini);
        audioCache_ = build<AudioCache>("AudioCache", ini);
        modelCache_ = build<ModelCache>("ModelCache", ini);
        // The waveform cache is given the audio cache, and the GPU-memory cache the image cache,
        // so those two are built earlier and destroyed later.
        waveformCache_ = build<WaveformCache>("WaveformCache", ini, audioCache_.get());
        vramCache_ = build<VramCache>("VramCache", *imageCache_, ini);
        imageSource_ = std::make_unique<CacheImageSource>(*imageCache_, *vramCache_);
    } catch (...) {
        // An object whose constructor throws gets no destructor call; without this the published
        // scratch pointers would outlive their buffers.
        releaseAll();
        throw;
    }
    // Stored last, so current() does not hand out a service whose caches are still being built.
    currentService.store(this);
    Effect::ImageSource::install(imageSource_.get());
}

CacheService::~CacheService()
{
    CacheService* expected = this;
    // Cleared before the caches go, so later calls of current() get null instead of a service in
    // teardown.
    currentService.compare_exchange_strong(expected, nullptr);
    releaseAll();
}

void CacheService::releaseAll()
{
    // Uninstalled first because the source refers to the image and GPU-memory caches; a different
    // source installed since then is left in place.
    if (imageSource_ && Effect::ImageSource::current() == imageSource_.get())
        Effect::ImageSource::install(nullptr);
    imageSource_.reset();
    destroy(vramCache_, "VramCache");
    destroy(waveformCache_, "WaveformCache");
    destroy(modelCache_, "ModelCache");
    destroy(audioCache_, "AudioCache");
    destroy(imageCache_, "ImageCache");
    for (int kind = ScratchBuffer::KindCount - 1; kind >= 0; --kind) {
        if (!scratchBuffers_[kind])
            continue;
        ScratchBuffer* expected = scratchBuffers_[kind].get();
        publishedScratch[kind].compare_exchange_strong(expected, nullptr);
        scratchBuffers_[kind].reset();
    }
}

CacheService* CacheService::current()
{
    return currentService.load();
}

void CacheService::setLifecycleTrace(std::function<void(std::string_view event)> trace)
{
    std::lock_guard lock(traceMutex);
    lifecycleTrace = std::move(trace);
}

} // namespace Cache
