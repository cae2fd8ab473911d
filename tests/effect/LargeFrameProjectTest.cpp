// Saved projects of large frames and pictures rendered through the render
// worker as the preview asks for them (kind 1, the frame read back into the
// pane's 8-bit copy): what a frame costs in memory and what it leaves behind,
// a frame (or a scene object's nested frame) the system has no memory for,
// a scene object's nested frame of 2 GiB, and a picture larger than the
// GPU-memory cache visited again.

#include "cache/CacheService.h"
#include "cache/ImageCache.h"
#include "cache/VramCache.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "media/LockedImageBuffer.h"
#include "media/RenderBuffer.h"
#include "platform/GpuDevice.h"
#include "platform/SystemMemory.h"
#include "plugin/io/InputService.h"
#include "render/RenderService.h"
#include "render/RenderVideoWorker.h"
#include "setting/SettingService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/ProcessMemory.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace LargeFrameProjectTestLocal {

constexpr std::uint64_t kMiB = 1ull << 20;

// The services a project render needs and the project, loaded by the
// project loader from its text: one scene of width × height at 30 fps, 30
// frames, with the objects given in the project file's form.
class LargeProject {
public:
    LargeProject(int width, int height, const std::string& objects)
    {
        const std::string project = (folder.path() / "large.vop2").string();
        {
            std::ofstream file(project, std::ios::binary);
            file << "[project]\r\nfile=" << project << "\r\ndisplay.scene=0\r\n"
                 << "[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=" << width << "\r\nvideo.height=" << height
                 << "\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=44100\r\n"
                    "cursor.frame=0\r\ndisplay.frame=0\r\ndisplay.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n"
                 << objects;
        }
        loaded = edit.loadProject(folder.wstr() + L"/large.vop2", false, true);
    }

    struct Preview {
        bool calledBack = false;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    // A preview request for the frame, read back into the copy as the
    // preview pane does, waited for.
    Preview requestPreview(std::int32_t frame)
    {
        Preview seen;
        worker.requestRenderingFrame(Render::RenderTaskType::Preview, frame,
                                     [&](std::int32_t, Media::RenderBuffer& drawn, Anchor::AnchorList&) {
                                         copy.copyFromRenderBuffer(drawn);
                                         seen.calledBack = true;
                                         std::lock_guard lock(copy.mutex);
                                         seen.width = copy.image.width;
                                         seen.height = copy.image.height;
                                     });
        worker.getThread().waitTasks();
        return seen;
    }
    // Waits for everything given to the GPU.
    void finishGpu()
    {
        Media::Direct3DService::Lock lock(*gpu.direct3D->device);
        gpu.direct3D->device->finish();
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    Setting::SettingService settings{metrics};
    TestSupport::GpuServices gpu;
    Media::Direct2DService direct2D;
    Media::ImageService images;
    Plugin::InputService input;
    Cache::CacheService caches;
    Effect::EffectService registry;
    Edit::EditService edit;
    TestSupport::TempFolder folder;
    bool loaded = false;
    Render::RenderVideoWorker worker{gpu.direct3D.get(), &edit};
    // The preview pane's 8-bit copy.
    Media::LockedImageBuffer copy;
};

// A white square of 100 pixels over the whole project.
const std::string kSquare =
    "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\n"
    "サイズ=100\r\n色=ffffff\r\n[0.1]\r\neffect.name=標準描画\r\n";

// Preview frames of a large scene cost one frame: the frame texture and the
// pane's 8-bit copy, beside the storage the GPU layer may keep for reuse
// (the kept-texture limit, which holds the 8-bit read-back target). What a
// frame made goes back to the system when it ends: the next frame is not
// made beside it, the copy is read into the block it has, and the preview
// idle holds the copy. A side of 4608 makes a frame of 162 MiB, above the
// kept-texture limit, so it is given back rather than kept.
TEST(LargeFrameProject, PreviewFramesOfALargeSceneCostOneFrameAndGiveItBack)
{
    SKIP_UNDER_ADDRESS_OR_THREAD_SANITIZER();
    constexpr int kSide = 4608;
    constexpr std::uint64_t kTexels = static_cast<std::uint64_t>(kSide) * kSide;
    constexpr std::uint64_t kFrame = kTexels * 8;    // working format
    constexpr std::uint64_t kEightBit = kTexels * 4; // the copy (and the read-back target)
    LargeProject project(kSide, kSide, kSquare);
    ASSERT_TRUE(project.loaded);
    const std::uint64_t kept = project.gpu.direct3D->device->getKeptTextureLimit();
    ASSERT_LT(kept, kFrame);
    constexpr std::uint64_t kSlack = 64 * kMiB;

    const std::uint64_t before = TestSupport::processMemoryBytes("VmRSS");
    const std::uint64_t filesBefore = TestSupport::processMemoryBytes("RssFile");
    LargeProject::Preview first = project.requestPreview(0);
    ASSERT_TRUE(first.calledBack);
    EXPECT_EQ(first.width, static_cast<std::uint32_t>(kSide));
    project.finishGpu();
    TestSupport::resetPeakMemory();
    for (std::int32_t frame : {1, 2}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(project.requestPreview(frame).calledBack);
    }
    project.finishGpu();
    const std::uint64_t peak = TestSupport::processMemoryBytes("VmHWM");
    const std::uint64_t idle = TestSupport::processMemoryBytes("VmRSS");
    // Pages of mapped files (the libraries' code) that the system took back
    // under the memory pressure of a busy machine before the start, and the
    // frames read in again, are no memory the frames hold.
    const std::uint64_t filesFaulted =
        std::max<std::uint64_t>(TestSupport::processMemoryBytes("RssFile"), filesBefore) - filesBefore;
    EXPECT_LE(peak, before + filesFaulted + kFrame + kEightBit + kept + kSlack)
        << "peak " << (peak - before) / kMiB << " MiB above the start, " << filesFaulted / kMiB
        << " MiB of it mapped files read in again";
    EXPECT_LE(idle, before + filesFaulted + kEightBit + kept + kSlack)
        << "idle " << (idle - before) / kMiB << " MiB above the start, " << filesFaulted / kMiB
        << " MiB of it mapped files read in again";
}

// A frame whose texture the system has no memory for is logged and not
// rendered: its callback never comes, nothing goes on to the main thread
// (which would end the editor), and the next request renders once there is
// memory again.
TEST(LargeFrameProject, AFrameTheSystemCannotHoldIsLoggedAndNotRenderedAndTheNextOneIs)
{
    constexpr int kSide = 4096; // a frame of 128 MiB
    LargeProject project(kSide, kSide, kSquare);
    ASSERT_TRUE(project.loaded);
    TestSupport::LogCapture log;
    Platform::overrideAvailableMemory(Platform::kSystemMemoryReserve + 100 * kMiB);
    const LargeProject::Preview refused = project.requestPreview(0);
    Platform::overrideAvailableMemory(std::nullopt);
    EXPECT_FALSE(refused.calledBack);
    const std::vector<std::string> notRendered = log.messagesBy("Render::RenderVideoWorker::renderFrameTask");
    ASSERT_EQ(notRendered.size(), 1u);
    EXPECT_THAT(notRendered[0], testing::StartsWith("video frame [0] not rendered: no 4096x4096 frame\n"));
    EXPECT_THAT(notRendered[0], testing::HasSubstr("Direct3D.device->CreateTexture2D"));
    EXPECT_THAT(log.messagesBy("Worker::WorkerThread::processTask"), testing::IsEmpty());

    const LargeProject::Preview next = project.requestPreview(1);
    EXPECT_TRUE(next.calledBack);
    EXPECT_EQ(next.width, static_cast<std::uint32_t>(kSide));
    EXPECT_EQ(next.height, static_cast<std::uint32_t>(kSide));
}

// A scene object that shows a scene whose frame the system has no memory
// for shows nothing: the nested frame is logged as not made and its objects
// as not drawn, the frame that shows it is called back, and nothing goes on
// to the main thread. Nothing is kept of the frame that was not made: once
// there is memory again the scene shows.
TEST(LargeFrameProject, ASceneObjectOfASceneTheSystemCannotHoldShowsNothingUntilItCan)
{
    // The root, 64 x 64, shows scene 1 (4096 x 4096: a frame of 128 MiB),
    // which holds a red square over the whole frame.
    LargeProject project(64, 64,
                         "[scene.1]\r\nscene=1\r\nvideo.width=4096\r\nvideo.height=4096\r\nvideo.rate=30\r\n"
                         "video.scale=1\r\naudio.rate=44100\r\n"
                         "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=シーン\r\nシーン=1\r\n"
                         "[0.1]\r\neffect.name=映像再生\r\n"
                         "[1]\r\nlayer=0\r\nscene=1\r\nframe=0,29\r\n[1.0]\r\neffect.name=図形\r\n"
                         "図形の種類=四角形\r\nサイズ=4096\r\n色=ff0000\r\n[1.1]\r\neffect.name=標準描画\r\n");
    ASSERT_TRUE(project.loaded);
    Render::RenderService render;
    // The centre of frame 0 of the root, rendered as an export.
    auto centre = [&render] {
        std::vector<float> rgba;
        bool calledBack = false;
        render.getVideoWorker().requestRenderingFrame(
            Render::RenderTaskType::Export, 0, [&](std::int32_t, Media::RenderBuffer& drawn, Anchor::AnchorList&) {
                calledBack = true;
                Media::Direct3DService::Lock lock(*drawn.service->device);
                if (drawn.texture)
                    rgba = drawn.texture->readFloat();
            });
        render.getVideoWorker().getThread().waitTasks();
        EXPECT_TRUE(calledBack);
        const std::size_t at = (32u * 64u + 32u) * 4u;
        return rgba.size() >= at + 4 ? std::vector<float>(rgba.begin() + at, rgba.begin() + at + 4)
                                     : std::vector<float>{};
    };

    TestSupport::LogCapture log;
    Platform::overrideAvailableMemory(Platform::kSystemMemoryReserve + 100 * kMiB);
    EXPECT_EQ(centre(), (std::vector<float>{0, 0, 0, 0}));
    Platform::overrideAvailableMemory(std::nullopt);
    const std::vector<std::string> notMade = log.messagesBy("Render::RenderWorkerBase::RenderSection::RenderSection");
    ASSERT_EQ(notMade.size(), 1u);
    EXPECT_THAT(notMade[0], testing::StartsWith("frame of scene 1 not made: no 4096x4096 frame\n"));
    EXPECT_THAT(log.messagesBy("Worker::WorkerThread::processTask"), testing::IsEmpty());
    EXPECT_THAT(log.messagesBy("Render::RenderObject::renderObject"),
                testing::ElementsAre(testing::StartsWith("object not drawn [図形] scene=1 layer=0 frame=0\n")));

    EXPECT_EQ(centre(), (std::vector<float>{1, 0, 0, 1}));
}

// A scene object that shows a scene of 16384 x 16384, the largest the
// scene dialog offers, draws it: the nested frame in the working format is
// exactly 2 GiB, and its read-back into the scene's picture ended the editor
// by a fault when the driver took that size as a 32-bit count. The root,
// 320 x 240, shows scene 1 at 240 / 16384 of its size; squares of 4096 at
// the nested frame's top left, centre and bottom right (its first, middle
// and last rows) show as squares of 60 pixels. Skipped where the machine has
// not the memory for two of the nested frame's 2 GiB blocks at once (the
// frame, its picture, the picture's texture: the render holds about 4.2 GiB
// at its peak).
TEST(LargeFrameProject, ASceneObjectOfA16384SceneDrawsTheWholeNestedFrame)
{
    SKIP_UNDER_THREAD_SANITIZER();
    constexpr std::uint64_t kNestedFrame = 16384ull * 16384 * 8;
    if (!Platform::systemMemoryFits(2 * kNestedFrame + 1024 * kMiB))
        GTEST_SKIP() << "the machine has not the 5 GiB available that a nested frame of 2 GiB needs";
    auto square = [](int object, const char* x, const char* y, const char* color) {
        const std::string n = std::to_string(object);
        return "[" + n + "]\r\nlayer=" + n + "\r\nscene=1\r\nframe=0,29\r\n[" + n +
               ".0]\r\neffect.name=図形\r\n図形の種類=四角形\r\nサイズ=4096\r\n色=" + color + "\r\n[" + n +
               ".1]\r\neffect.name=標準描画\r\nX=" + x + "\r\nY=" + y + "\r\n";
    };
    LargeProject project(320, 240,
                         "[scene.1]\r\nscene=1\r\nvideo.width=16384\r\nvideo.height=16384\r\nvideo.rate=30\r\n"
                         "video.scale=1\r\naudio.rate=44100\r\n"
                         "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=シーン\r\nシーン=1\r\n"
                         "[0.1]\r\neffect.name=標準描画\r\n拡大率=1.465\r\n" +
                             square(1, "-6144.0", "-6144.0", "ff0000") + square(2, "0.0", "0.0", "00ff00") +
                             square(3, "6144.0", "6144.0", "0000ff"));
    ASSERT_TRUE(project.loaded);
    Render::RenderService render;
    TestSupport::LogCapture log;
    std::vector<float> rgba;
    bool calledBack = false;
    render.getVideoWorker().requestRenderingFrame(Render::RenderTaskType::Export, 0,
                                                  [&](std::int32_t, Media::RenderBuffer& drawn, Anchor::AnchorList&) {
                                                      calledBack = true;
                                                      Media::Direct3DService::Lock lock(*drawn.service->device);
                                                      if (drawn.texture)
                                                          rgba = drawn.texture->readFloat();
                                                  });
    render.getVideoWorker().getThread().waitTasks();
    ASSERT_TRUE(calledBack);
    ASSERT_EQ(rgba.size(), 320u * 240u * 4u);
    auto pixel = [&rgba](int x, int y) {
        const auto at = static_cast<std::size_t>(y * 320 + x) * 4;
        return std::vector<float>(rgba.begin() + at, rgba.begin() + at + 4);
    };
    // The squares' centres: 6144 × 240 / 16384 = 90 pixels off the root's
    // centre (160, 120); between them the nested frame is transparent.
    EXPECT_EQ(pixel(70, 30), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(pixel(160, 120), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(pixel(250, 210), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(pixel(250, 30), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_THAT(log.messagesBy("Render::RenderWorkerBase::RenderSection::RenderSection"), testing::IsEmpty());
    EXPECT_THAT(log.messagesBy("Render::RenderObject::renderObject"), testing::IsEmpty());
    EXPECT_THAT(log.messagesBy("Worker::WorkerThread::processTask"), testing::IsEmpty());
}

// A picture whose texture alone is larger than the GPU-memory cache (here
// "VramCacheSize" 1 MiB against a 2 MiB texture) cannot be kept there: at
// every visit it is uploaded from the image cache for the drawing alone, and
// no copy is made of it for a cache that would evict it at once (neither of
// the uploaded texture nor of the finished image). The decoded picture
// stays in the image cache, which it fits, and is read from the file once.
TEST(LargeFrameProject, APictureLargerThanTheGpuCacheIsUploadedAtAVisitWithoutCopies)
{
    TestSupport::TempFolder pictures;
    const std::string picture = (pictures.path() / "large.png").string();
    ASSERT_EQ(std::system(("/usr/bin/convert -size 512x512 xc:'rgb(255,0,0)' 'PNG32:" + picture + "'").c_str()), 0);
    // The picture on frames 0 to 9 of a 64 x 64 frame; frames 10 and after
    // show nothing.
    LargeProject project(64, 64,
                         "[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\neffect.name=画像ファイル\r\nファイル=" + picture +
                             "\r\n[0.1]\r\neffect.name=標準描画\r\n");
    ASSERT_TRUE(project.loaded);
    project.caches.getVramCache().setCacheSize(1);
    const std::wstring path(picture.begin(), picture.end());
    std::atomic<int> reads{0};
    project.caches.getImageCache().setLoader([&](const std::wstring& name, std::int32_t) {
        ++reads;
        return project.images.loadFromFile(name);
    });

    for (const char* visit : {"first visit", "visit after a frame without it"}) {
        SCOPED_TRACE(visit);
        Platform::GpuDevice::resetCounters();
        ASSERT_TRUE(project.requestPreview(0).calledBack);
        const Platform::GpuCounters counters = Platform::GpuDevice::getCounters();
        // The frame's own texels (a clear and the picture's part of it) are
        // written; a copy of the 512 x 512 picture would write 262144 more.
        EXPECT_LT(counters.fillTexels, 512u * 512u) << counters.copies << " copies";
        EXPECT_TRUE(project.caches.getImageCache().getStore().isStored(Cache::ImageCacheKey{path, 0}));
        // The next frame bypasses the GPU-memory cache (the picture asked for
        // more than it holds); a frame without the picture ends the visit.
        ASSERT_TRUE(project.requestPreview(20).calledBack);
    }
    EXPECT_EQ(reads.load(), 1);
}

} // namespace LargeFrameProjectTestLocal
