// The render service's workers: four named threads with the object queues
// bounded, running until they are stopped.
#include "render/RenderService.h"

#include "system/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Builds a real service on the stack, so its destructor runs at the end of the test with the video
// thread already stopped and the other three not stopped here.
TEST(RenderService, StartsTheFourNamedWorkerThreadsWithTheirBounds)
{
    Render::RenderService render;
    EXPECT_EQ(Render::RenderService::current(), &render);
    Render::RenderVideoWorker& video = render.getVideoWorker();
    Render::RenderAudioWorker& audio = render.getAudioWorker();
    EXPECT_EQ(video.getThread().getName(), "RenderVideoWorker");
    EXPECT_EQ(video.getObjectThread().getName(), "RenderObjectWorkerVideo");
    EXPECT_EQ(audio.getThread().getName(), "RenderAudioWorker");
    EXPECT_EQ(audio.getObjectThread().getName(), "RenderObjectWorkerAudio");
    EXPECT_EQ(video.getThread().getBound().getMax(), 0);
    // The video worker's tests push 12 object tasks in one frame to exceed this bound of 8;
    // raising it to 12 or more would leave that case untested.
    EXPECT_EQ(video.getObjectThread().getBound().getMax(), 8);
    EXPECT_EQ(audio.getThread().getBound().getMax(), 0);
    EXPECT_EQ(audio.getObjectThread().getBound().getMax(), 10);
    for (Worker::WorkerThread* thread :
         {&video.getThread(), &video.getObjectThread(), &audio.getThread(), &audio.getObjectThread()})
        EXPECT_TRUE(thread->isRunning());

    // Stopping early (as shutdown does) leaves nothing for the destructor.
    video.getThread().stop();
    // Checked without waiting, so stop() has to return only once the thread no longer counts as
    // running.
    EXPECT_FALSE(video.getThread().isRunning());
    // Nothing was played before this, so stopping an idle player must be harmless.
    render.getPlayer().stop(false);
    EXPECT_FALSE(render.getPlayer().isPlaying());
}

TEST(RenderService, SecondServiceIsRefused)
{
    // The handler swallows whatever is logged while the second construction fails.
    System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
    Render::RenderService render;
    EXPECT_THROW(Render::RenderService second, std::runtime_error);
    // The failed constructor must leave the first service registered as current.
    EXPECT_EQ(Render::RenderService::current(), &render);
    // The handler is shared static state, so it is reset before later tests log.
    System::Log::setHandler(nullptr);
}

} // namespace
