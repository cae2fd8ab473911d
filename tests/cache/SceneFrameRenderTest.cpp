// Scene frames rendered by the real video worker on the headless device: a
// frame that nobody preloaded is rendered and returned, and a render that
// fails before it queues its read-back, or a stopped worker, gives an empty
// picture instead of a get that waits forever.

#include "../support/GpuServices.h"
#include "cache/ImageCache.h"
#include "edit/EditService.h"
#include "media/ImageBuffer.h"
#include "render/RenderService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// How long a cache call or a draw may take before it counts as waiting
// forever. The first call renders on the software device: under the thread
// sanitizer on a busy machine that took more than 10 s. A call that really
// waits for itself never returns, so a generous limit costs nothing.
constexpr auto kCallLimit = 120s;

template <typename F>
auto withinRender(F&& function)
{
    auto future = std::async(std::launch::async, std::forward<F>(function));
    if (future.wait_for(kCallLimit) != std::future_status::ready) {
        ADD_FAILURE() << "a cache call did not return";
        std::abort(); // the call still waits inside the cache
    }
    return future.get();
}

TEST(SceneFrameRender, TheVideoWorkerRendersDeliversOrFailsEmpty)
{
    TestSupport::GpuServices gpu;
    Edit::EditService edit;
    auto scene = std::make_shared<Edit::Scene>(4);
    scene->setVideoRate(30, 1);
    edit.getProject().addScene(scene);
    Render::RenderService render;
    Cache::ImageCache cache;
    const std::uint32_t width = static_cast<std::uint32_t>(scene->getFrameWidth());
    const std::uint32_t height = static_cast<std::uint32_t>(scene->getFrameHeight());

    // Preloaded and fetched; then a frame that no preload asked for.
    cache.preloadVideoFrame(L"*4", 0, 0.0);
    auto preloaded = withinRender([&] { return cache.getVideoFrame(L"*4", 0, 0.0); });
    ASSERT_NE(preloaded, nullptr);
    EXPECT_EQ(preloaded->width, width);
    EXPECT_EQ(preloaded->height, height);
    auto unasked = withinRender([&] { return cache.getVideoFrame(L"*4", 0, 0.5); });
    ASSERT_NE(unasked, nullptr);
    EXPECT_TRUE(cache.getStore().isStored({L"*4", 15}));

    // A draw on the object worker that asks for a frame nobody preloaded
    // cannot wait for tasks queued behind itself: it gets nothing at once.
    std::promise<std::shared_ptr<Media::ImageBuffer>> drawn;
    render.getVideoWorker().setSectionBuilder(
        [&](Render::RenderVideoWorker& worker, const Render::RenderVideoWorker::SectionRequest& request) {
            Render::RenderVideoWorker::buildClearSection(worker, request);
            worker.pushObjectTask([&] { drawn.set_value(cache.getVideoFrame(L"*4", 0, 3.0)); });
        });
    render.getVideoWorker().renderSceneFrame(*scene, 0, [](std::shared_ptr<Media::ImageBuffer>) {});
    auto drawnFuture = drawn.get_future();
    if (drawnFuture.wait_for(kCallLimit) != std::future_status::ready) {
        ADD_FAILURE() << "the object worker waits for itself";
        std::abort(); // the worker cannot be stopped while it waits
    }
    EXPECT_EQ(drawnFuture.get(), nullptr);
    EXPECT_FALSE(cache.getStore().isStoredOrPending({L"*4", 90}));

    // A frame still pending when a draw asks for it is rendered behind that
    // draw: the draw gets nothing at once instead of waiting for itself.
    Cache::ImageCache::SceneFrameDone heldDone;
    cache.setSceneRenderer(
        [&](Edit::Scene&, std::int32_t, Cache::ImageCache::SceneFrameDone done) { heldDone = std::move(done); });
    cache.preloadVideoFrame(L"*4", 0, 4.0);
    ASSERT_TRUE(cache.getStore().isPending({L"*4", 120}));
    std::promise<std::shared_ptr<Media::ImageBuffer>> pendingDrawn;
    render.getVideoWorker().getObjectThread().pushTask(
        0, [&] { pendingDrawn.set_value(cache.getVideoFrame(L"*4", 0, 4.0)); });
    auto pendingFuture = pendingDrawn.get_future();
    if (pendingFuture.wait_for(kCallLimit) != std::future_status::ready) {
        ADD_FAILURE() << "the object worker waits for a frame rendered behind it";
        std::abort();
    }
    EXPECT_EQ(pendingFuture.get(), nullptr);
    heldDone = nullptr; // the render is dropped: the frame completes empty
    EXPECT_FALSE(cache.getStore().isStoredOrPending({L"*4", 120}));
    cache.setSceneRenderer(nullptr);

    // A section that throws before the read-back is queued.
    render.getVideoWorker().setSectionBuilder(
        [](Render::RenderVideoWorker&, const Render::RenderVideoWorker::SectionRequest&) {
            throw std::runtime_error("section failed");
        });
    EXPECT_EQ(withinRender([&] { return cache.getVideoFrame(L"*4", 0, 1.0); }), nullptr);
    EXPECT_FALSE(cache.getStore().isStoredOrPending({L"*4", 30}));

    // A stopped worker drops the read-back unrun.
    render.getVideoWorker().setSectionBuilder(&Render::RenderVideoWorker::buildClearSection);
    render.getVideoWorker().getObjectThread().stop();
    cache.preloadVideoFrame(L"*4", 0, 2.0);
    EXPECT_EQ(withinRender([&] { return cache.getVideoFrame(L"*4", 0, 2.0); }), nullptr);
    EXPECT_FALSE(cache.getStore().isStoredOrPending({L"*4", 60}));
}

} // namespace
