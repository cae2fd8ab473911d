// The image cache: still images and file frames through the input service
// (a fake reader that counts its reads), scene frames through a renderer
// double, the scene-changed listener and the size limit. Every get runs
// under a time-out, so a get that would wait forever fails instead of
// stalling the suite.

#include "cache/ImageCache.h"
#include "edit/EditService.h"
#include "event/EventService.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "plugin/io/InputService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Drives one image cache from both ends and checks which pictures it keeps. File names reach
// CountingVideoReader through the input service, names made of "*" and a scene id reach the scene
// renderer, and still images can be routed to a loader set by the test. The time asked for becomes
// a frame number by way of the source's rate, and name and frame form the key in the cache's
// store. Tests judge the result by the read and render counts, by comparing buffer pointers, and
// by looking into the store.
constexpr auto kGetTimeout = 60s;

// Runs the call on a thread of its own and hands back its result; an exception from the call comes
// out of future.get() on the test's thread. A time-out has to abort, because the future of
// std::async waits for its thread when destroyed, so returning or throwing from here would hang
// just the same.
template <typename F>
auto within(F&& function)
{
    // The launch policy matters: a deferred call would never start during wait_for, which would
    // then report deferred instead of ready.
    auto future = std::async(std::launch::async, std::forward<F>(function));
    if (future.wait_for(kGetTimeout) != std::future_status::ready) {
        ADD_FAILURE() << "a cache call did not return";
        std::abort(); // the call still waits inside the cache
    }
    return future.get();
}

std::shared_ptr<Media::ImageBuffer> picture(std::uint32_t width, std::uint32_t height)
{
    return Media::ImageBuffer::create(Media::DxgiFormat::B8G8R8A8_UNORM, width, height);
}

// Every file of "*.fake" opens as a 100-frame video at 10 frames a second;
// each read gives a 4 × 2 picture and is counted by (path, track, frame).
class CountingVideoReader : public Plugin::InputPlugin {
public:
    // The s suffix keeps the embedded nulls in the filter string; as a plain literal it would end
    // at the first one and lose the "*.fake" pattern.
    CountingVideoReader() : InputPlugin(L"Counting", L"FakeFile (*.fake)\0*.fake\0"s, kVideo) {}
    // Does not touch the disk, so the tests can use paths that don't exist. The counts live in the
    // reader and not in the file object, so they add up even if a path is opened more than once.
    std::shared_ptr<Plugin::InputFile> open(const std::wstring& path, std::int32_t track) override
    {
        auto file = std::make_shared<File>(*this, path, track);
        file->streamFlags = Plugin::InputFile::kVideo;
        file->frameCount = 100;
        file->rate = 10;
        file->scale = 1;
        return file;
    }
    // A key that was never read gives 0, because operator[] creates its entry.
    int readsOf(const std::wstring& path, int track, int frame)
    {
        std::lock_guard lock(mutex);
        return reads[{path + L"#" + std::to_wstring(track), frame}];
    }
    int totalReads()
    {
        std::lock_guard lock(mutex);
        int total = 0;
        for (const auto& [key, count] : reads)
            total += count;
        return total;
    }
    // Atomic because the test's thread sets it while reads run on other threads.
    std::atomic<bool> failReads{false};

private:
    // Keeps a plain reference to its reader, so the reader must outlive each file it opened.
    class File : public Plugin::InputFile {
    public:
        File(CountingVideoReader& owner, std::wstring path, int track)
            : owner_(owner), path_(std::move(path)), track_(track)
        {
        }
        std::shared_ptr<Media::ImageBuffer> readVideo(std::int32_t frame) override
        {
            {
                // Counted before the failure check below, so failed reads count too; the retry
                // test relies on this to see two reads.
                std::lock_guard lock(owner_.mutex);
                ++owner_.reads[{path_ + L"#" + std::to_wstring(track_), frame}];
            }
            if (owner_.failReads)
                throw std::runtime_error("read failed");
            return picture(4, 2);
        }

    private:
        CountingVideoReader& owner_;
        std::wstring path_;
        int track_;
    };

    std::mutex mutex;
    std::map<std::pair<std::wstring, int>, int> reads;
};

// The three services are declared before the cache, so they are constructed before it and
// destroyed after it, though it is handed none of them.
class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reader = std::make_shared<CountingVideoReader>();
        input.registerReader(reader);
        input.updateExtTypeList();
        // Scene 12 is there beside 120 because its name "*12" is a prefix of "*120": matching by
        // prefix would drop the wrong frames. Ids 0 and 7 must stay absent for the test of invalid
        // names.
        for (const int id : {12, 120, 3}) {
            auto scene = std::make_shared<Edit::Scene>(id);
            scene->setVideoRate(30, 1);
            edit.getProject().addScene(std::move(scene));
        }
        // Renders synchronously on the caller's thread unless a test
        // changes it; counts the renders per (scene, frame).
        cache.setSceneRenderer([this](Edit::Scene& scene, std::int32_t frame, Cache::ImageCache::SceneFrameDone done) {
            {
                // Needed because a get made through within() renders on another thread than the
                // test's. The lock is released before done runs, so the completion never runs
                // under it.
                std::lock_guard lock(renderMutex);
                ++renders[{scene.getId(), frame}];
            }
            done(picture(8, 8));
        });
    }
    // Asking for a frame that was not rendered adds a zero entry to the map, so a test that checks
    // renders.size() must not call this first.
    int rendersOf(int scene, int frame)
    {
        std::lock_guard lock(renderMutex);
        return renders[{scene, frame}];
    }

    Event::EventService hub;
    Edit::EditService edit;
    Plugin::InputService input;
    std::shared_ptr<CountingVideoReader> reader;
    Cache::ImageCache cache;
    std::mutex renderMutex;
    std::map<std::pair<int, int>, int> renders;
};

TEST_F(ImageCacheTest, FileFramesLoadOnceAndAreKeyedByTrackAndFrame)
{
    const std::wstring path = L"/v/clip.fake";
    auto frame = within([&] { return cache.getVideoFrame(path, 0, 1.26); });
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(reader->readsOf(path, 0, 13), 1); // 10 × 1.26 rounded
    // 10 × 1.3 is frame 13 again, so a different time gives the same key and the same buffer.
    EXPECT_EQ(within([&] { return cache.getVideoFrame(path, 0, 1.3); }), frame);
    EXPECT_EQ(reader->readsOf(path, 0, 13), 1);

    // Track 2 is its own source: ":2" and the path.
    auto second = within([&] { return cache.getVideoFrame(path, 2, 1.3); });
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, frame);
    EXPECT_EQ(reader->readsOf(path, 2, 13), 1);
    EXPECT_TRUE(cache.getStore().isStored({L":2" + path, 13}));
    EXPECT_TRUE(cache.getStore().isStored({path, 13}));
    EXPECT_EQ(cache.getStore().getStoredSize(), 2u * frame->pitch * 2); // pitch × height each

    // A bad track index is thrown at the caller, unlike a failed read, which gives null. The
    // preload throws here as well, before any work is left to another thread.
    EXPECT_THROW(cache.getVideoFrame(path, 51, 0.0), std::exception);
    EXPECT_THROW(cache.preloadVideoFrame(path, 51, 0.0), std::exception);
    try {
        cache.getVideoFrame(path, 51, 0.0);
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("invalid track index"), std::string::npos) << error.what();
    }

    // A file no reader opens gives nothing and loads nothing.
    EXPECT_EQ(within([&] { return cache.getVideoFrame(L"/v/clip.unknown", 0, 0.0); }), nullptr);
}

TEST_F(ImageCacheTest, PreloadedFileFramesAreReadOnceOnTheLoaderThread)
{
    const std::wstring path = L"/v/ahead.fake";
    cache.preloadVideoFrame(path, 0, 2.0);
    // The second preload must find the key either pending or stored, and so must the get after it.
    // The single read of frame 20 (10 × 2.0) holds whichever state each of them meets.
    cache.preloadVideoFrame(path, 0, 2.0);
    auto frame = within([&] { return cache.getVideoFrame(path, 0, 2.0); });
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(reader->readsOf(path, 0, 20), 1);
}

TEST_F(ImageCacheTest, FailedReadsGiveNothingAndAreTriedAgain)
{
    const std::wstring path = L"/v/broken.fake";
    reader->failReads = true;
    EXPECT_EQ(within([&] { return cache.getVideoFrame(path, 0, 0.0); }), nullptr);
    EXPECT_EQ(within([&] { return cache.getVideoFrame(path, 0, 0.0); }), nullptr);
    // A failure is not remembered: each of the two gets reached the reader.
    EXPECT_EQ(reader->readsOf(path, 0, 0), 2);
    reader->failReads = false;
    EXPECT_NE(within([&] { return cache.getVideoFrame(path, 0, 0.0); }), nullptr);
    EXPECT_EQ(cache.getStore().getEntryCount(), 1u);
}

TEST_F(ImageCacheTest, StillImagesGoThroughTheFrameReaderAtFrameZero)
{
    std::vector<std::pair<std::wstring, int>> asked;
    cache.setLoader([&](const std::wstring& name, std::int32_t frame) {
        asked.emplace_back(name, frame);
        return picture(3, 3);
    });
    cache.preloadImageFile(L"/i/a.png");
    auto image = within([&] { return cache.getImageFile(L"/i/a.png"); });
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(within([&] { return cache.getImageFile(L"/i/a.png"); }), image);
    EXPECT_EQ(asked, (std::vector<std::pair<std::wstring, int>>{{L"/i/a.png", 0}}));

    cache.setLoader([](const std::wstring&, std::int32_t) -> std::shared_ptr<Media::ImageBuffer> {
        throw std::runtime_error("decoder failed");
    });
    // Needs a path not used before, since a.png is stored by now and would not reach the throwing
    // loader. The exception ends as a null picture and does not reach the caller.
    EXPECT_EQ(within([&] { return cache.getImageFile(L"/i/b.png"); }), nullptr);
}

TEST_F(ImageCacheTest, SceneFramesRenderOnceWhetherPreloadedOrNot)
{
    // Preloaded, then fetched: one render (30 × 0.5 = frame 15).
    cache.preloadVideoFrame(L"*12", 0, 0.5);
    auto frame = within([&] { return cache.getVideoFrame(L"*12", 0, 0.5); });
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(rendersOf(12, 15), 1);

    // Fetched without a preload: rendered and returned, nothing left pending.
    auto direct = within([&] { return cache.getVideoFrame(L"*120", 0, 1.0); });
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(rendersOf(120, 30), 1);
    EXPECT_FALSE(cache.getStore().isPending({L"*120", 30}));

    // Evicted between its preload and its get: rendered again.
    cache.preloadVideoFrame(L"*3", 0, 0.1);
    // Empties the store after the preload's render, so the get finds nothing to reuse. Frame 3 (30
    // × 0.1) is then rendered once by each of them.
    cache.getStore().removeIf([](const Cache::ImageCacheKey&) { return true; });
    EXPECT_NE(within([&] { return cache.getVideoFrame(L"*3", 0, 0.1); }), nullptr);
    EXPECT_EQ(rendersOf(3, 3), 2);
}

TEST_F(ImageCacheTest, WithSizeZeroEveryGetOfASceneFrameReturnsIt)
{
    cache.setCacheSize(0);
    for (int round = 1; round <= 3; ++round) {
        cache.preloadVideoFrame(L"*12", 0, 0.0);
        // Nothing can stay in the store at this size, so the picture has to reach the caller by
        // way of the load itself, not by a lookup afterwards.
        EXPECT_NE(within([&] { return cache.getVideoFrame(L"*12", 0, 0.0); }), nullptr) << round;
        EXPECT_EQ(cache.getStore().getStoredSize(), 0u);
    }
}

TEST_F(ImageCacheTest, FailedRendersGiveAnEmptyPictureAndWakeEveryWaiter)
{
    using Done = Cache::ImageCache::SceneFrameDone;
    // Each renderer fails to deliver in its own way. Where the completion is dropped, destroying
    // its last copy is the only signal the cache gets that no picture will come.
    const std::vector<std::pair<const char*, Cache::ImageCache::SceneRenderer>> failures = {
        {"throws before queueing", [](Edit::Scene&, std::int32_t, Done) { throw std::runtime_error("no section"); }},
        {"drops its completion", [](Edit::Scene&, std::int32_t, Done) {}},
        {"completes empty", [](Edit::Scene&, std::int32_t, Done done) { done(nullptr); }},
        {"drops it on another thread",
         [](Edit::Scene&, std::int32_t, Done done) {
             // The completion is destroyed when this thread ends, about 20 ms later, so a get can
             // already be waiting for it by then.
             std::thread([done = std::move(done)] { std::this_thread::sleep_for(20ms); }).detach();
         }},
    };
    for (const auto& [what, renderer] : failures) {
        SCOPED_TRACE(what);
        cache.setSceneRenderer(renderer);
        cache.preloadVideoFrame(L"*12", 0, 1.0);
        EXPECT_EQ(within([&] { return cache.getVideoFrame(L"*12", 0, 1.0); }), nullptr);
        // Also lets the next case use the same key (30 × 1.0 = frame 30) without finding anything
        // left over from this one.
        EXPECT_FALSE(cache.getStore().isStoredOrPending({L"*12", 30}));
    }
}

TEST_F(ImageCacheTest, WaitersOfARenderUnderWayShareItsPicture)
{
    // Carries the completion out of the renderer so that the test decides when the render ends. A
    // promise takes one value, so a second render would throw instead of handing over another
    // completion.
    std::promise<Cache::ImageCache::SceneFrameDone> started;
    cache.setSceneRenderer([&](Edit::Scene&, std::int32_t, Cache::ImageCache::SceneFrameDone done) {
        started.set_value(std::move(done));
    });
    cache.preloadVideoFrame(L"*3", 0, 0.0); // returns at once: the render is under way
    auto first = std::async(std::launch::async, [&] { return cache.getVideoFrame(L"*3", 0, 0.0); });
    auto second = std::async(std::launch::async, [&] { return cache.getVideoFrame(L"*3", 0, 0.0); });
    // Makes it likely, though not certain, that both gets are waiting before the picture is
    // delivered.
    std::this_thread::sleep_for(20ms);
    auto image = picture(2, 2);
    started.get_future().get()(image);
    ASSERT_EQ(first.wait_for(kGetTimeout), std::future_status::ready);
    ASSERT_EQ(second.wait_for(kGetTimeout), std::future_status::ready);
    EXPECT_EQ(first.get(), image);
    EXPECT_EQ(second.get(), image);
}

TEST_F(ImageCacheTest, NamesWithoutAValidSceneGiveNoPicture)
{
    // The first three hold no usable scene id; "*7" is well formed, but the project has no scene
    // 7.
    for (const wchar_t* name : {L"*0", L"*x", L"*", L"*7"}) {
        EXPECT_EQ(within([&] { return cache.getVideoFrame(name, 0, 0.0); }), nullptr);
        cache.preloadVideoFrame(name, 0, 0.0);
    }
    EXPECT_EQ(renders.size(), 0u);
    EXPECT_EQ(cache.getStore().getEntryCount(), 0u);
}

TEST_F(ImageCacheTest, ChangedScenesLoseTheirStoredFramesOthersStay)
{
    for (const wchar_t* name : {L"*12", L"*120"})
        for (const double time : {0.0, 1.0})
            within([&] { return cache.getVideoFrame(name, 0, time); });
    within([&] { return cache.getVideoFrame(L"/v/clip.fake", 0, 0.0); });
    // The checks follow directly, so the listener must have removed the frames by the time fire
    // returns.
    hub.fire<Event::EventService::CurrentScene>(12);
    EXPECT_FALSE(cache.getStore().isStored({L"*12", 0}));
    EXPECT_FALSE(cache.getStore().isStored({L"*12", 30}));
    EXPECT_TRUE(cache.getStore().isStored({L"*120", 0}));
    EXPECT_TRUE(cache.getStore().isStored({L"*120", 30}));
    EXPECT_TRUE(cache.getStore().isStored({L"/v/clip.fake", 0}));
    // The next use renders again.
    within([&] { return cache.getVideoFrame(L"*12", 0, 0.0); });
    // One render from the loop above and one after the change.
    EXPECT_EQ(rendersOf(12, 0), 2);
}

TEST_F(ImageCacheTest, LoweringTheSizeEvictsTheLeastRecentlyUsedPictures)
{
    // 512 × 512 pixels of 4 bytes are 1,048,576 bytes, so the size given to setCacheSize below
    // equals the number of pictures that fit.
    cache.setLoader([](const std::wstring&, std::int32_t) { return picture(512, 512); }); // 1 MB each
    for (const wchar_t* path : {L"/a", L"/b", L"/c"})
        within([&] { return cache.getImageFile(path); });
    within([&] { return cache.getImageFile(L"/a"); }); // most recent now
    // From oldest to newest use the order is now /b, /c, /a. Going from 3 MB to 2 MB drops just
    // /b, and the two left fill the limit exactly, which is allowed.
    cache.setCacheSize(2);
    EXPECT_EQ(cache.getCacheSize(), 2);
    EXPECT_TRUE(cache.getStore().isStored({L"/a", 0}));
    EXPECT_TRUE(cache.getStore().isStored({L"/c", 0}));
    EXPECT_FALSE(cache.getStore().isStored({L"/b", 0}));
}

// Does without the fixture, whose cache lives until the test is over. There is no expectation to
// check: the test passes if firing the event after the cache's destruction returns normally.
TEST(ImageCacheHub, TheListenerOutlivesNoCache)
{
    Event::EventService hub;
    {
        Cache::ImageCache cache;
    }
    hub.fire<Event::EventService::CurrentScene>(1); // the gone cache is not reached
}

} // namespace
