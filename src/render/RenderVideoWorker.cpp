#include "render/RenderVideoWorker.h"

#include "render/RenderSection.h"

#include "cache/CacheService.h"
#include "dialog/ErrorDialog.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "setting/SettingService.h"
#include "system/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace Render {

namespace {

// Used when no setting service exists (tools and tests that make the worker
// alone): the values the installed setting files carry.
constexpr std::int32_t kDefaultTemporaryImageCacheSize = 268435456;
constexpr float kDefaultClippingMask[4] = {1.0f, 64.0f / 255.0f, 64.0f / 255.0f, 128.0f / 255.0f};

} // namespace

RenderVideoWorker::RenderVideoWorker(Media::Direct3DService* direct3D, Edit::EditService* edit)
    : RenderWorkerBase("RenderVideoWorker"),
      direct3D_(direct3D ? direct3D : Media::Direct3DService::current()),
      edit_(edit ? edit : Edit::EditService::current())
{
    Setting::SettingService* settings = Setting::SettingService::current();
    temporaryImageCacheSize_ =
        settings ? settings->config.findValue("TemporaryImageCacheSize").toInt() : kDefaultTemporaryImageCacheSize;
    binding_ = std::make_unique<System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni());
    objectThread_.getBound().setMax(kObjectQueueBound);
    float mask[4];
    if (settings)
        settings->color.findValue("ClippingObjectMask").toRGBA(mask);
    else
        std::copy(std::begin(kDefaultClippingMask), std::end(kDefaultClippingMask), mask);
    // Kept premultiplied: the mask tint blends it as premultiplied colour.
    clippingMaskColor_[0] = mask[0] * mask[3];
    clippingMaskColor_[1] = mask[1] * mask[3];
    clippingMaskColor_[2] = mask[2] * mask[3];
    clippingMaskColor_[3] = mask[3];
}

RenderVideoWorker::~RenderVideoWorker()
{
    // A frame still rendering is abandoned, so no script keeps the join
    // from ending. A frame task may wait on the full object queue: the
    // producer goes first (stopping the consumer would not release it).
    abandonForGood();
    thread_.stop();
    objectThread_.stop();
    anchorList_.clear();
    binding_.reset();
    resetLastObjectImage();
}

void RenderVideoWorker::resetLastObjectImage()
{
    lastObjectImage.reset();
    lastKeptImage.reset();
}

std::unique_ptr<Media::ResourceBuffer> RenderVideoWorker::takeLastObjectImage()
{
    std::unique_ptr<Media::ResourceBuffer> image = std::move(lastObjectImage);
    if (!image && lastKeptImage)
        image = lastKeptImage->clone();
    lastKeptImage.reset();
    return image;
}

void RenderVideoWorker::requestRenderingFrame(RenderTaskType kind, std::int32_t frame, FrameCallback callback)
{
    requestRenderingFrame(kind, frame, std::move(callback), abandonKindOf(kind));
}

void RenderVideoWorker::requestRenderingFrame(RenderTaskType kind, std::int32_t frame, FrameCallback callback,
                                              AbandonKind abandonKind)
{
    const auto id = static_cast<std::uint32_t>(kind);
    if (kind == RenderTaskType::Preview)
        thread_.removeTask(id);
    thread_.pushTask(id, [this, kind, abandonKind, frame, callback = std::move(callback)] {
        renderFrameTask(kind, abandonKind, frame, callback);
    });
}

void RenderVideoWorker::renderFrameTask(RenderTaskType kind, AbandonKind abandonKind, std::int32_t frame,
                                        const FrameCallback& callback)
{
    if (kind == RenderTaskType::Playback && frame < playbackFrame_.load())
        return;
    const auto started = std::chrono::steady_clock::now();
    const RunningFrame running(*this, abandonKind);

    auto frameBuffer = std::make_unique<Media::RenderBuffer>();
    auto resourceCache = std::make_unique<ResourceCache>(static_cast<std::uint64_t>(temporaryImageCacheSize_));
    anchorList_.clear();
    // Without an edit service (a worker made alone) there is no scene: the
    // frame stays empty.
    SceneHolder scene = edit_ ? lockCurrentScene(*edit_) : SceneHolder();
    ObjectQueueDrain drain(objectThread_);

    if (Cache::CacheService* caches = Cache::CacheService::current())
        caches->getVramCache().startFrame();
    clearRenderingScenes();
    // A frame abandoned before it began is not walked at all (not even
    // sized and cleared).
    if (scene.get() && !running.isAbandoned()) {
        if (!makeFrameTexture(*frameBuffer, *scene.get(), frame))
            return;
        SectionRequest request;
        request.scene = scene.get();
        request.frame = frame;
        request.frameBuffer = frameBuffer.get();
        request.resourceCache = resourceCache.get();
        request.anchorList = kind == RenderTaskType::Preview ? &anchorList_ : nullptr;
        buildSection(request);
    }
    drain.drain();
    // Handed to the GPU, not waited for: a callback that reads the frame
    // back waits itself (or, for an export, lets another thread wait), and
    // the next frame's walk starts meanwhile.
    if (direct3D_)
        direct3D_->device->flush();
    scene.release();

    const auto milliseconds = [started] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    // Nobody wants an abandoned frame, and what it holds may be cut short.
    if (running.isAbandoned()) {
        System::Log::info("Render::RenderVideoWorker::renderFrameTask", "%s",
                          fmt::format("abandoned video frame [{}] {:.3f} ms", frame, milliseconds()).c_str());
        // A copy the user asked for is never lost without a word, unless
        // the editor is ending.
        if (abandonKind == AbandonKind::Capture && !running.isAbandonedForGood())
            Dialog::postError(L"クリップボードへのイメージのコピーを中断しました");
        return;
    }
    callback(frame, *frameBuffer, anchorList_);

    System::Log::verbose("Render::RenderVideoWorker::renderFrameTask", "%s",
                         fmt::format("rendered video frame [{}] {:.3f} ms", frame, milliseconds()).c_str());
}

bool RenderVideoWorker::makeFrameTexture(Media::RenderBuffer& frameBuffer, const Edit::Scene& scene, std::int32_t frame)
{
    const auto width = static_cast<std::uint32_t>(std::max(scene.getFrameWidth(), 0));
    const auto height = static_cast<std::uint32_t>(std::max(scene.getFrameHeight(), 0));
    try {
        frameBuffer.createTexture2D(width, height);
        return true;
    } catch (const std::exception& exception) {
        // Logged where it was built; this line names the frame.
        System::Log::error("Render::RenderVideoWorker::renderFrameTask",
                           "video frame [%d] not rendered: no %ux%u frame\n%s", frame, width, height, exception.what());
        return false;
    }
}

void RenderVideoWorker::renderSceneFrame(Edit::Scene& scene, std::int32_t frame, SceneFrameCallback callback)
{
    auto frameBuffer = std::make_shared<Media::RenderBuffer>();
    auto resourceCache = std::make_shared<ResourceCache>(static_cast<std::uint64_t>(temporaryImageCacheSize_));
    SectionRequest request;
    request.scene = &scene;
    request.frame = frame;
    request.frameBuffer = frameBuffer.get();
    request.resourceCache = resourceCache.get();
    buildSection(request);
    pushObjectTask([frameBuffer, resourceCache, callback = std::move(callback)] {
        // A frame cut short by abandoning is not handed out: the requester
        // would keep it as the scene's picture. The dropped callback means
        // no picture.
        const AbandonSignal* signal = AbandonSignal::current();
        if (signal && signal->isSet())
            return;
        // Nor is a frame that could not be made (left without a texture):
        // the next request tries again.
        if (!frameBuffer->texture)
            return;
        std::shared_ptr<Media::ImageBuffer> image = frameBuffer->createImageBuffer();
        // A read-back the abandoning cut short holds rows of nothing.
        if (signal && signal->isSet())
            return;
        callback(std::move(image));
    });
}

std::shared_ptr<RenderVideoWorker::RenderingBuffer> RenderVideoWorker::renderSceneChangeFrame(Edit::Scene& scene,
                                                                                              std::int32_t frame,
                                                                                              std::int32_t frameOffset,
                                                                                              std::int32_t lastLayer)
{
    auto buffer = std::make_shared<RenderingBuffer>();
    auto resourceCache = std::make_shared<ResourceCache>(static_cast<std::uint64_t>(temporaryImageCacheSize_));
    SectionRequest request;
    request.scene = &scene;
    request.frame = frame;
    request.frameBuffer = buffer.get();
    request.resourceCache = resourceCache.get();
    request.frameOffset = frameOffset;
    request.lastLayer = lastLayer;
    request.nested = true;
    buildSection(request);
    // Holds the buffer and the cache until the section's tasks have run.
    pushObjectTask([buffer, resourceCache] {});
    return buffer;
}

void RenderVideoWorker::pushObjectTask(std::function<void()> task)
{
    Media::Direct3DService* direct3D = direct3D_;
    pushWithAbandonSignal(objectThread_, [direct3D, task = std::move(task)] {
        if (!direct3D) {
            task();
            return;
        }
        Media::Direct3DService::Lock lock(*direct3D->device);
        task();
    });
}

void RenderVideoWorker::buildSection(const SectionRequest& request)
{
    sectionBuilder_(*this, request);
}

void RenderVideoWorker::buildRenderSection(RenderVideoWorker& worker, const SectionRequest& request)
{
    RenderSection(worker, *request.scene, request.frame, *request.frameBuffer, request.resourceCache,
                  request.anchorList, request.frameOffset, request.lastLayer, request.nested);
}

void RenderVideoWorker::buildClearSection(RenderVideoWorker& worker, const SectionRequest& request)
{
    Media::RenderBuffer* frameBuffer = request.frameBuffer;
    const auto width = static_cast<std::uint32_t>(request.scene->getFrameWidth());
    const auto height = static_cast<std::uint32_t>(request.scene->getFrameHeight());
    worker.pushObjectTask([frameBuffer, width, height] {
        frameBuffer->createTexture2D(width, height);
        if (frameBuffer->texture)
            frameBuffer->texture->clear(0.0f, 0.0f, 0.0f, 0.0f);
    });
}

} // namespace Render
