#pragma once

// The cache service: the caches of decoded media (images, audio, models,
// waveforms, GPU memory), each with its own preload thread. So far it holds
// the waveform cache, whose preload thread the shutdown stops before
// anything else, and the image and GPU-memory caches' lookups (without
// threads yet); the other caches follow with the renderer.
//
// One service exists at a time; while it does, current() reaches it.

#include "cache/ImageCache.h"
#include "cache/VramCache.h"
#include "cache/WaveformCache.h"
#include "system/SingleInstance.h"

namespace Cache {

class CacheService {
public:
    // Makes the caches. Throws when a cache service exists already.
    CacheService();
    ~CacheService();
    CacheService(const CacheService&) = delete;
    CacheService& operator=(const CacheService&) = delete;

    // The cache service that exists now, or null.
    static CacheService* current();

    WaveformCache& getWaveformCache() { return waveformCache_; }
    ImageCache& getImageCache() { return imageCache_; }
    VramCache& getVramCache() { return vramCache_; }

private:
    // Refuses a second one before anything else of it is made or read.
    ::System::SingleInstance<CacheService> singleInstance_{"Cache::CacheService::CacheService",
                                                           "cache service already exists"};
    WaveformCache waveformCache_;
    ImageCache imageCache_;
    VramCache vramCache_{imageCache_};
};

} // namespace Cache
