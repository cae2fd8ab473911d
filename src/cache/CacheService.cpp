#include "cache/CacheService.h"

#include "setting/SettingService.h"

#include <atomic>
#include <string>
#include <utility>

namespace Cache {

namespace {

std::atomic<CacheService*> currentService{nullptr};
std::atomic<CacheService::ScratchBuffer*> publishedScratch[CacheService::ScratchBuffer::KindCount];

std::mutex traceMutex;
std::function<void(std::string_view)> lifecycleTrace;

void trace(std::string_view event)
{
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

CacheService::CacheService() : CacheService(Setting::SettingServiceSystem::getMainIni()) {}

CacheService::CacheService(::System::IniFile* ini)
{
    try {
        for (int kind = 0; kind < ScratchBuffer::KindCount; ++kind) {
            scratchBuffers_[kind] = std::make_unique<ScratchBuffer>();
            ScratchBuffer* expected = nullptr;
            publishedScratch[kind].compare_exchange_strong(expected, scratchBuffers_[kind].get());
        }
        imageCache_ = build<ImageCache>("ImageCache", ini);
        audioCache_ = build<AudioCache>("AudioCache", ini);
        modelCache_ = build<ModelCache>("ModelCache", ini);
        waveformCache_ = build<WaveformCache>("WaveformCache", ini, audioCache_.get());
        vramCache_ = build<VramCache>("VramCache", *imageCache_, ini);
    } catch (...) {
        releaseAll();
        throw;
    }
    currentService.store(this);
}

CacheService::~CacheService()
{
    CacheService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
    releaseAll();
}

void CacheService::releaseAll()
{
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
