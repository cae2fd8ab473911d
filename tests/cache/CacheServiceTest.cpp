// The cache service: the "Cache" keys with their defaults and write-back,
// the order in which the caches are built and destroyed, the scratch
// buffers' published pointers, and the size setters.

#include "cache/CacheService.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "system/IniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Collects lifecycle events through a callback that is static to CacheService and captures this.
// The destructor replaces it with an empty one, so services made later don't call into a dead
// recorder. Declare the recorder before the service it watches: it then sees the build events and
// outlives the destroy events.
struct TraceRecorder {
    TraceRecorder()
    {
        Cache::CacheService::setLifecycleTrace([this](std::string_view event) { events.emplace_back(event); });
    }
    ~TraceRecorder() { Cache::CacheService::setLifecycleTrace({}); }
    std::vector<std::string> events;
};

std::string cacheKey(System::IniFile& ini, const char* key)
{
    return ini.getSection("Cache").findValue(key).text;
}

TEST(CacheService, WithoutACacheSectionTheDefaultsHoldAndAreWrittenBack)
{
    System::IniFile ini;
    {
        // The inner block ends the service before the ini is read, so the key checks after it see
        // what the service left behind.
        Cache::CacheService service(&ini);
        EXPECT_EQ(service.getImageCache().getCacheSize(), 768);
        EXPECT_EQ(service.getAudioCache().getCacheSize(), 64);
        EXPECT_EQ(service.getModelCache().getCacheSize(), 64);
        EXPECT_EQ(service.getWaveformCache().getCacheSize(), 64);
        EXPECT_EQ(service.getVramCache().getCacheSize(), 384);
        // Sizes are set in MiB and limits held in bytes: 768 shifted left by 20 is 805306368. The
        // ull suffix keeps the shift in 64 bits.
        EXPECT_EQ(service.getImageCache().getStore().getLimit(), 768ull << 20);
        EXPECT_EQ(service.getAudioCache().getStore().getLimit(), 64ull << 20);
        EXPECT_EQ(service.getVramCache().getStore().getLimit(), 384ull << 20);
        EXPECT_EQ(service.getVramCache().getGpuLimit(), 384ull << 20);

        // The dialog's setters: changed values are what goes back.
        service.getImageCache().setCacheSize(100);
        service.getWaveformCache().setCacheSize(10);
        service.getVramCache().setCacheSize(0);
        // Zero counts as a real size: the GPU limit becomes 0 and the key goes back as "0", not as
        // the default 384.
        EXPECT_EQ(service.getVramCache().getGpuLimit(), 0u);
        EXPECT_EQ(service.getWaveformCache().getStore().getLimit(), 10ull << 20);
    }
    EXPECT_EQ(cacheKey(ini, "ImageCacheSize"), "100");
    EXPECT_EQ(cacheKey(ini, "AudioCacheSize"), "64");
    EXPECT_EQ(cacheKey(ini, "ModelCacheSize"), "64");
    EXPECT_EQ(cacheKey(ini, "WaveformCacheSize"), "10");
    EXPECT_EQ(cacheKey(ini, "VramCacheSize"), "0");
}

TEST(CacheService, StoredKeysSetTheLimitsAndBadTextFallsBackToTheDefault)
{
    System::IniFile ini;
    ini.getValueRef("Cache", "ImageCacheSize").text = "1000";
    ini.getValueRef("Cache", "ModelCacheSize").text = "12";
    // Text that holds no number, so the size read back is the default 384.
    ini.getValueRef("Cache", "VramCacheSize").text = "lots";
    Cache::CacheService service(&ini);
    EXPECT_EQ(service.getImageCache().getStore().getLimit(), 1000ull << 20);
    EXPECT_EQ(service.getModelCache().getStore().getLimit(), 12ull << 20);
    EXPECT_EQ(service.getVramCache().getCacheSize(), 384);
}

TEST(CacheService, CachesAreBuiltInOrderAndDestroyedInReverse)
{
    TraceRecorder trace;
    {
        // A null ini is accepted; the service then runs without settings to read.
        Cache::CacheService service(nullptr);
        EXPECT_EQ(trace.events, (std::vector<std::string>{"build ImageCache", "build AudioCache", "build ModelCache",
                                                          "build WaveformCache", "build VramCache"}));
        // Drops the five build events, so the comparison after the block holds destroy events
        // alone.
        trace.events.clear();
    }
    EXPECT_EQ(trace.events,
              (std::vector<std::string>{"destroy VramCache", "destroy WaveformCache", "destroy ModelCache",
                                        "destroy AudioCache", "destroy ImageCache"}));
}

TEST(CacheService, ScratchBuffersArePublishedWhileTheServiceLives)
{
    using Scratch = Cache::CacheService::ScratchBuffer;
    const Scratch::Kind kinds[] = {Scratch::RawVideo, Scratch::RawAudio, Scratch::ExportVideo, Scratch::ExportAudio};
    {
        Cache::CacheService service(nullptr);
        EXPECT_EQ(Cache::CacheService::current(), &service);
        std::vector<Scratch*> seen;
        for (const Scratch::Kind kind : kinds) {
            Scratch* published = Scratch::current(kind);
            EXPECT_EQ(published, &service.getScratchBuffer(kind)) << kind;
            seen.push_back(published);
        }
        // Four distinct buffers, each 32-byte aligned once it holds bytes.
        std::sort(seen.begin(), seen.end());
        // Sorting puts equal pointers side by side, so unique returns the end only if no two kinds
        // share a buffer.
        EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
        Scratch& audio = service.getScratchBuffer(Scratch::RawAudio);
        // Declared after the service, the lock is released before the service destroys the buffer
        // and its mutex.
        std::lock_guard lock(audio.mutex);
        audio.buffer.allocMemory(1000);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(audio.buffer.getData()) % 32, 0u);
    }
    // The service is gone here, so each kind must give null and not a pointer to a destroyed
    // buffer.
    for (const Scratch::Kind kind : kinds)
        EXPECT_EQ(Scratch::current(kind), nullptr) << kind;
    EXPECT_EQ(Cache::CacheService::current(), nullptr);
}

TEST(CacheService, ASecondServiceIsRefusedAndTheFirstStaysReachable)
{
    Cache::CacheService first(nullptr);
    // The constructor throws, so the second service never exists. The checks below show that the
    // failed attempt neither replaced nor cleared the pointers published by the first.
    EXPECT_THROW(Cache::CacheService second(nullptr), std::exception);
    EXPECT_EQ(Cache::CacheService::current(), &first);
    EXPECT_EQ(Cache::CacheService::ScratchBuffer::current(Cache::CacheService::ScratchBuffer::RawVideo),
              &first.getScratchBuffer(Cache::CacheService::ScratchBuffer::RawVideo));
}

TEST(CacheService, TheWaveformCacheStopsFirstAndTheOthersStayUsable)
{
    Cache::CacheService service(nullptr);
    // Stops one cache while the service lives: its preload thread ends, but the image cache's
    // loader thread must go on running.
    service.getWaveformCache().stop();
    EXPECT_TRUE(service.getWaveformCache().isStopped());
    EXPECT_FALSE(service.getWaveformCache().getPreloadThread().isRunning());
    EXPECT_TRUE(service.getImageCache().getStore().getLoaderThread().isRunning());
    // This loader ignores path and index and makes a 1 by 1 image, so no file has to exist. A
    // non-null result shows that the image cache still serves requests after the stop.
    service.getImageCache().setLoader([](const std::wstring&, std::int32_t) {
        return Media::ImageBuffer::create(Media::DxgiFormat::B8G8R8A8_UNORM, 1, 1);
    });
    EXPECT_NE(service.getImageCache().getImageFile(L"/a.png"), nullptr);
}

} // namespace
