// The player's main-thread work: one timer tick with full frame and audio
// lists (nothing due, the voice's queue at its limit: the steady state between
// frames), and the read-back of a 1080p frame into the 8-bit copy the player
// shows, as the video worker makes it for every frame.
#include "render/MoviePlayer.h"

#include "anchor/AnchorList.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "media/AudioBuffer.h"
#include "media/Direct3DService.h"
#include "media/LockedImageBuffer.h"
#include "media/RenderBuffer.h"
#include "resource/ResourceService.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

class IdleWorkers : public Render::MoviePlayer::Workers {
public:
    void requestFrame(std::int32_t, Render::MoviePlayer::FrameCallback) override {}
    // Queues full: no new request is issued by the tick.
    std::size_t getVideoTaskCount() override { return 1000; }
    void cancelVideo() override {}
    void setPlaybackFrame(std::int32_t) override {}
    void requestAudio(std::int32_t, Render::MoviePlayer::AudioCallback) override {}
    std::size_t getAudioTaskCount() override { return 1000; }
    void cancelAudio() override {}
};

// Claims to exist and to hold 64 queued buffers however often it is asked, so the state the tick
// sees does not drift between iterations. The count and the byte total (64 × 12800 = 819200)
// describe the same queue and should be changed together.
class FullVoice : public Render::MoviePlayer::Voice {
public:
    void create(std::uint32_t) override {}
    bool exists() override { return true; }
    void setVolume(std::int32_t) override {}
    void start() override {}
    void stop() override {}
    void clear() override {}
    std::uint32_t releasePlayed() override { return 64; }
    std::size_t getQueuedCount() override { return 64; }
    std::uint64_t getQueuedBytes() override { return 64 * 12800; }
    void submit(System::AlignedBuffer) override {}
};

// The resources are made after the device service and, declared last, destroyed before it.
struct GpuServices {
    GpuServices()
    {
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
};

GpuServices& gpu()
{
    static GpuServices services;
    return services;
}

void BM_TimerTickFullLists(benchmark::State& state)
{
    // Called for its side effect: the GPU services must exist before the objects below are made.
    gpu();
    Edit::EditService edit;
    auto scene = edit.getProject().getOrCreateScene(edit.getCurrentSceneId());
    scene->setVideoRate(30, 1);
    scene->createObject(0, 0, 3000);
    scene->rebuildLayers();
    Render::MoviePlayer::Services services;
    // A plain pointer: edit is declared before the player and so outlives it.
    services.edit = &edit;
    services.workers = std::make_shared<IdleWorkers>();
    services.voice = std::make_shared<FullVoice>();
    // Copies nothing, so the frame handed in below can stay without a texture.
    services.copyFrame = [](Media::LockedImageBuffer&, const Media::RenderBuffer&) {};
    Render::MoviePlayer player(std::move(services));
    // Set before play, so that playback starts at the frame from which the lists are filled below.
    scene->cursorFrame = 1000;
    player.play(true); // 600 s pre-roll: nothing becomes due
    Media::RenderBuffer frame;
    Anchor::AnchorList anchors;
    Media::AudioBuffer block;
    block.allocate(1600, 2);
    block.clear();
    // Fills the list exactly to its depth, from the cursor onwards: a depth of 8 would give frames
    // 1000 to 1007. The same frame object serves for all of them.
    for (std::int32_t f = 1000; f < 1000 + player.getVideoDepth(); ++f)
        player.onVideoFrame(f, frame, anchors);
    for (std::int32_t f = 1000; f < 1000 + player.getAudioDepth(); ++f)
        player.onAudioBlock(f, block);
    if (player.getFrameCount() != static_cast<std::size_t>(player.getVideoDepth()))
        throw std::runtime_error("frame list not full");
    for (auto _ : state)
        player.onTimer();
    if (!player.isPlaying() || player.getAudioCount() != static_cast<std::size_t>(player.getAudioDepth()))
        throw std::runtime_error("the tick changed the lists");
    player.stop(false);
}
BENCHMARK(BM_TimerTickFullLists)->Unit(benchmark::kMicrosecond);

void BM_FrameCopy1080p(benchmark::State& state)
{
    gpu();
    Media::RenderBuffer frame;
    {
        Media::Direct3DService::Lock lock(*gpu().direct3D->device);
        frame.createTexture2D(1920, 1080);
    }
    // Kept outside the loop, so later iterations copy into the same object again.
    Media::LockedImageBuffer copy;
    for (auto _ : state)
        copy.copyFromRenderBuffer(frame);
    if (copy.image.width != 1920 || copy.image.height != 1080)
        throw std::runtime_error("frame not copied");
}
BENCHMARK(BM_FrameCopy1080p)->Unit(benchmark::kMillisecond);

} // namespace
