// The GPU-memory cache on the headless device: caching and its per-frame
// bypass, size 0, the copy handed to writers, and uploads made on the
// loader thread or on a caller that holds the GPU lock.

#include "../support/GpuServices.h"
#include "cache/ImageCache.h"
#include "cache/VramCache.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuDevice.h"
#include "render/AbandonSignal.h"
#include "system/IniFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class VramCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { services_ = new TestSupport::GpuServices; }
    static void TearDownTestSuite()
    {
        delete services_;
        services_ = nullptr;
    }

    void SetUp() override
    {
        images.setLoader([this](const std::wstring& path, std::int32_t) {
            ++loads;
            const std::uint32_t side = path.find(L"big") != std::wstring::npos ? 4096 : 2;
            auto image = Media::ImageBuffer::create(Media::DxgiFormat::B8G8R8A8_UNORM, side, side);
            // Opaque blue, 8 bits per channel (B, G, R, A in memory).
            for (std::uint32_t row = 0; row < side; ++row)
                for (std::uint32_t x = 0; x < side; ++x)
                    std::memcpy(image->getRow(row) + x * 4, "\xff\x00\x00\xff", 4);
            return image;
        });
    }

    Media::Direct3DService::Lock gpuLock() { return Media::Direct3DService::Lock(*services_->direct3D->device); }

    // Waits until the loader thread has stored the picture in the image
    // cache; the minute only ends a hang.
    bool waitUntilLoaded(const wchar_t* path)
    {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!images.getStore().isStored({path, 0}) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return images.getStore().isStored({path, 0});
    }

    static inline TestSupport::GpuServices* services_ = nullptr;
    std::atomic<int> loads{0};
    Cache::ImageCache images;
    Cache::VramCache vram{images};
};

TEST_F(VramCacheTest, ByteCountsAreWidthTimesHeightTimesEight)
{
    EXPECT_EQ(Cache::VramCache::getTextureBytes(4096, 4096), 134217728u);
    EXPECT_EQ(3 * Cache::VramCache::getTextureBytes(4096, 4096), 384ull << 20);
    EXPECT_EQ(Cache::VramCache::getTextureBytes(16384, 16384), 2147483648ull);
}

TEST_F(VramCacheTest, ReadersShareTheCachedTextureLoadedOnTheLoaderThread)
{
    // No GPU lock here: the loader thread takes it for the upload.
    std::shared_ptr<Media::ResourceBuffer> first;
    auto call = std::async(std::launch::async, [&] { return vram.getResourceBuffer(L"/a.png"); });
    ASSERT_EQ(call.wait_for(120s), std::future_status::ready);
    first = call.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(vram.getResourceBuffer(L"/a.png"), first);
    EXPECT_EQ(loads.load(), 1);
    EXPECT_EQ(vram.getStore().getStoredSize(), 2 * 2 * 8u);
    EXPECT_EQ(vram.frameUploadBytes.load(), 2 * 2 * 8 * 2u);
    // A missing picture gives nothing and stores nothing.
    images.setLoader([](const std::wstring&, std::int32_t) { return std::shared_ptr<Media::ImageBuffer>(); });
    EXPECT_EQ(vram.getResourceBuffer(L"/missing.png"), nullptr);
    EXPECT_FALSE(vram.getStore().isStoredOrPending({L"/missing.png", 0}));
}

TEST_F(VramCacheTest, WritersGetACopyAndTheCachedTextureStaysUnchanged)
{
    auto lock = gpuLock(); // an object task holds the lock: the load runs here
    auto cached = vram.getResourceBuffer(L"/a.png");
    ASSERT_NE(cached, nullptr);
    const std::vector<float> before = cached->texture->readFloat();
    auto copy = vram.getRenderBuffer(L"/a.png");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->texture.get(), cached->texture.get());
    EXPECT_EQ(copy->texture->readFloat(), before);
    copy->texture->clear(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(vram.getResourceBuffer(L"/a.png")->texture->readFloat(), before);
    EXPECT_EQ(loads.load(), 1);
}

TEST_F(VramCacheTest, AHolderOfTheGpuLockNeverWaitsForTheLoaderThread)
{
    // The loader thread's upload waits for the GPU lock that holder keeps
    // while it asks for the same picture: holder uploads it itself.
    std::promise<void> lockTaken;
    std::promise<void> loaderBlocked;
    auto holder = std::async(std::launch::async, [&] {
        auto lock = gpuLock();
        lockTaken.set_value();
        loaderBlocked.get_future().wait();
        return vram.getResourceBuffer(L"/d.png");
    });
    lockTaken.get_future().wait();
    auto other = std::async(std::launch::async, [&] { return vram.getResourceBuffer(L"/d.png"); });
    waitUntilLoaded(L"/d.png");
    std::this_thread::sleep_for(50ms); // the loader now waits for the lock
    loaderBlocked.set_value();
    if (holder.wait_for(120s) != std::future_status::ready) {
        ADD_FAILURE() << "the lock holder waits for the loader thread";
        std::abort(); // both threads wait for each other: nothing sound is left to run
    }
    auto held = holder.get();
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(other.wait_for(120s), std::future_status::ready);
    EXPECT_NE(other.get(), nullptr);
}

TEST_F(VramCacheTest, SizeZeroUploadsOnEveryCallAndPreloadsOnlyThePicture)
{
    auto lock = gpuLock();
    vram.setCacheSize(0);
    auto a = vram.getResourceBuffer(L"/a.png");
    auto b = vram.getResourceBuffer(L"/a.png");
    auto c = vram.getRenderBuffer(L"/a.png");
    auto d = vram.getRenderBuffer(L"/a.png");
    ASSERT_TRUE(a && b && c && d);
    EXPECT_NE(a, b);
    EXPECT_NE(a->texture.get(), b->texture.get());
    EXPECT_NE(c->texture.get(), d->texture.get());
    EXPECT_EQ(vram.getStore().getEntryCount(), 0u);
    EXPECT_EQ(vram.frameUploadBytes.load(), 4 * 2 * 2 * 8u);
    EXPECT_EQ(loads.load(), 1); // the picture itself stays in the image cache

    vram.preload(L"/b.png");
    EXPECT_TRUE(waitUntilLoaded(L"/b.png"));
    EXPECT_FALSE(vram.getStore().isStoredOrPending({L"/b.png", 0}));
}

TEST_F(VramCacheTest, PreloadLoadsThePictureAheadButNeverUploads)
{
    vram.preload(L"/c.png");
    EXPECT_TRUE(waitUntilLoaded(L"/c.png"));
    EXPECT_FALSE(vram.getStore().isStoredOrPending({L"/c.png", 0}));
}

// Three 4096 × 4096 pictures in one frame ask for exactly 384 × 2^20 bytes:
// at "VramCacheSize" 384 the next frame bypasses the store, at 385 it does not.
TEST_F(VramCacheTest, AFrameThatAskedForTheLimitMakesTheNextBypassTheStore)
{
    auto lock = gpuLock();
    for (const std::int32_t size : {385, 384}) {
        SCOPED_TRACE(size);
        vram.setCacheSize(size);
        vram.getStore().removeIf([](const Cache::ImageCacheKey&) { return true; });
        vram.startFrame();
        vram.startFrame();
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(vram.getResourceBuffer(L"/big.png"), nullptr);
        EXPECT_EQ(vram.frameUploadBytes.load(), 384ull << 20);
        vram.startFrame();
        EXPECT_EQ(vram.previousFrameUploadBytes.load(), 384ull << 20);
        EXPECT_EQ(vram.frameUploadBytes.load(), 0u);
        auto drawn = vram.getRenderBuffer(L"/small.png");
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(vram.getStore().isStored({L"/small.png", 0}), size == 385);
        EXPECT_EQ(vram.frameUploadBytes.load(), 2 * 2 * 8u);
    }
}

// A filtered image is kept (a copy of it) for a frame still wanted; for a
// frame abandoned meanwhile nothing is copied nor kept, by either road in:
// the copy would wait for the unfinished work queued for the image.
TEST_F(VramCacheTest, AnAbandonedFramesImageIsNeitherCopiedNorKept)
{
    auto lock = gpuLock();
    vram.setCacheSize(64);
    vram.startFrame();
    Media::ResourceBuffer image(8, 4);
    auto signal = std::make_shared<Render::AbandonSignal>();
    const Render::AbandonSignal::Scope frame(signal);
    ASSERT_TRUE(vram.keepsFilteredImage(L"wanted"));
    vram.storeFilteredImage(L"wanted", image);
    EXPECT_NE(vram.getFilteredImage(L"wanted"), nullptr);

    signal->set();
    const std::uint64_t copies = Platform::GpuDevice::getCounters().copies;
    vram.storeFilteredImage(L"abandoned", image);
    vram.keepFilteredImage(L"abandoned kept", Cache::VramCache::kFilteredIndex,
                           std::make_shared<Media::ResourceBuffer>(8, 4));
    EXPECT_EQ(Platform::GpuDevice::getCounters().copies, copies) << "the image was copied";
    EXPECT_EQ(vram.getFilteredImage(L"abandoned"), nullptr);
    EXPECT_EQ(vram.getFilteredImage(L"abandoned kept"), nullptr);
}

// The GPU storage kept for reuse follows "ImageCacheSize": half of it, 32 MB
// at least and the device's default at most, set when the cache is made and
// whenever its size changes; storage kept beyond a lowered limit goes at once.
TEST_F(VramCacheTest, KeptTextureStorageFollowsTheImageCacheSize)
{
    Platform::GpuDevice& device = *services_->direct3D->device;
    EXPECT_EQ(device.getKeptTextureLimit(), 128ull << 20) << "the default 768 MB";
    struct Case {
        std::int32_t megabytes;
        std::uint64_t keptMegabytes;
    };
    const Case cases[] = {{128, 64}, {100, 50}, {256, 128}, {4096, 128}, {64, 32}, {0, 32}, {-5, 32}};
    for (const Case& c : cases) {
        images.setCacheSize(c.megabytes);
        EXPECT_EQ(device.getKeptTextureLimit(), c.keptMegabytes << 20) << c.megabytes;
        EXPECT_EQ(Cache::ImageCache::keptTextureBytesFor(c.megabytes), c.keptMegabytes << 20) << c.megabytes;
    }

    // Four released 2048 x 1024 working-format textures (16 MB each) are
    // kept under the default limit; lowering the cache to 64 MB keeps two.
    images.setCacheSize(768);
    {
        auto lock = gpuLock();
        std::vector<std::unique_ptr<Media::ResourceBuffer>> textures;
        for (int i = 0; i < 4; ++i)
            textures.push_back(std::make_unique<Media::ResourceBuffer>(2048, 1024));
    }
    EXPECT_GE(Platform::GpuDevice::getKeptTextureBytes(), 64ull << 20);
    images.setCacheSize(64);
    EXPECT_LE(Platform::GpuDevice::getKeptTextureBytes(), 32ull << 20);

    // A cache made with a size sets the limit too.
    images.setCacheSize(768);
    {
        ::System::IniFile ini;
        ini.getValueRef("Cache", "ImageCacheSize").text = "200";
        Cache::ImageCache sized(&ini);
        EXPECT_EQ(sized.getCacheSize(), 200);
        EXPECT_EQ(device.getKeptTextureLimit(), 100ull << 20);
    }
    images.setCacheSize(768);
}

} // namespace
