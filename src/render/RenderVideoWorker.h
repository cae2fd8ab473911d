#pragma once

// The video render worker: every frame the user sees (preview, playback,
// export, capture) is a request to it. A request queues a frame task on the
// "RenderVideoWorker" thread and returns; the task takes the current scene
// under the edit lock (shared), builds the scene's section (the layer walk,
// which queues one task per object on "RenderObjectWorkerVideo", bounded to
// 8 waiting tasks), waits until the object worker has drained, flushes the
// GPU, releases the scene and the lock, and calls the request's callback
// with the frame.
//
// Object tasks run with the device's GPU lock held; the worker's own thread
// takes it only for the flush, after the object queue has drained. Edit
// preview requests replace each other in the queue; a playback request for
// a frame below the one the player showed is skipped; export requests are
// never dropped. A frame whose texture cannot be made (no memory for it) is
// logged and not rendered: its callback is not called.
//
// Sections are built through the section builder: by default the render
// section (RenderSection.h), which walks the scene's layers and queues its
// tasks; tests may put another builder in its place (setSectionBuilder), e.g.
// buildClearSection, which only sizes the frame to the scene and clears it.

#include "anchor/AnchorList.h"
#include "render/RenderWorkerBase.h"
#include "render/ResourceCache.h"
#include "system/Config.h"

#include "media/RenderBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Edit {
class EditService;
class Scene;
} // namespace Edit
namespace Media {
class Direct3DService;
class ImageBuffer;
class ResourceBuffer;
} // namespace Media

namespace Render {

class RenderVideoWorker : public RenderWorkerBase {
public:
    static constexpr int kObjectQueueBound = 8;
    // Key offset of a scene change's previous frame in the rendering set.
    static constexpr std::int32_t kSceneChangeKeyOffset = 1000000000;
    // The last layer of a section that walks every layer.
    static constexpr std::int32_t kAllLayers = 2147483647;

    // Called on "RenderVideoWorker" after the frame is drawn and flushed and
    // the edit lock released: the frame number, the frame and the anchor
    // list, both valid only during the call (the callee copies what it
    // keeps). The anchor list is filled only for edit-preview requests.
    using FrameCallback =
        std::function<void(std::int32_t frame, Media::RenderBuffer& frameBuffer, Anchor::AnchorList& anchors)>;
    // Called on the object worker with a nested scene's frame read back.
    using SceneFrameCallback = std::function<void(std::shared_ptr<Media::ImageBuffer> image)>;

    // A frame handed out before it is rendered (a scene change's previous
    // frame).
    class RenderingBuffer : public PreInputBuffer, public Media::RenderBuffer {
    public:
        RenderingBuffer() = default;
    };

    // What a section is built with.
    struct SectionRequest {
        Edit::Scene* scene = nullptr;
        std::int32_t frame = 0;
        Media::RenderBuffer* frameBuffer = nullptr;
        ResourceCache* resourceCache = nullptr;
        // Edit-preview requests only.
        Anchor::AnchorList* anchorList = nullptr;
        std::int32_t frameOffset = 0;
        std::int32_t lastLayer = kAllLayers;
        // A scene change's previous frame: its scene key is id + 1000000000.
        bool nested = false;
    };
    // Builds the section of one request on the walking thread, queuing its
    // tasks on the object worker (pushObjectTask).
    using SectionBuilder = std::function<void(RenderVideoWorker& worker, const SectionRequest& request)>;

    // Starts both threads. Reads "TemporaryImageCacheSize" (section "Config"
    // of "system.conf") and "ClippingObjectMask" (section "Color" of
    // "style.conf") once, from the setting service when one exists (a missing
    // or malformed value throws the ini reader's exception); loads the
    // "Render.video" group from the main ini. Null services are taken from
    // the ones that exist now.
    RenderVideoWorker(Media::Direct3DService* direct3D = nullptr, Edit::EditService* edit = nullptr);
    // Stops the frame thread, then the object thread it feeds; saves
    // "Render.video" into the main ini.
    ~RenderVideoWorker();
    RenderVideoWorker(const RenderVideoWorker&) = delete;
    RenderVideoWorker& operator=(const RenderVideoWorker&) = delete;

    // Queues a frame request of the kind; any thread. An edit-preview request
    // first drops every queued edit-preview request. The frame is abandoned
    // as one of abandonKind (by default the kind's own); a copy to the
    // clipboard asks for kind Export with AbandonKind::Capture. A copy
    // abandoned before the editor ends (cancelled: see
    // waitTasksAbandoningStale) is logged and the user told.
    void requestRenderingFrame(RenderTaskType kind, std::int32_t frame, FrameCallback callback);
    void requestRenderingFrame(RenderTaskType kind, std::int32_t frame, FrameCallback callback,
                               AbandonKind abandonKind);
    // A nested scene's frame for a scene object, built during the walk:
    // callback gets the frame read back on the object worker, after the
    // nested section's tasks and before any task queued later. Returns at
    // once.
    void renderSceneFrame(Edit::Scene& scene, std::int32_t frame, SceneFrameCallback callback);
    // A scene change's previous frame, built during the walk; complete once
    // the object worker has passed the tasks queued so far.
    std::shared_ptr<RenderingBuffer> renderSceneChangeFrame(Edit::Scene& scene, std::int32_t frame,
                                                            std::int32_t frameOffset, std::int32_t lastLayer);

    // Queues a drawing task on the object worker; it runs with the GPU lock.
    void pushObjectTask(std::function<void()> task);
    // Builds a section with the current builder.
    void buildSection(const SectionRequest& request);
    // Replaces the section builder; only while no frame task runs.
    void setSectionBuilder(SectionBuilder builder) { sectionBuilder_ = std::move(builder); }
    // The default builder: the render section of the request.
    static void buildRenderSection(RenderVideoWorker& worker, const SectionRequest& request);
    // A builder that queues only the clear task.
    static void buildClearSection(RenderVideoWorker& worker, const SectionRequest& request);

    // The newest frame the player has shown. Written by the player on the
    // main thread (play resets it) and from its frame callback; read by the
    // frame task.
    void setPlaybackFrame(std::int32_t frame) { playbackFrame_.store(frame); }
    std::int32_t getPlaybackFrame() const { return playbackFrame_.load(); }

    Worker::WorkerThread& getObjectThread() { return objectThread_; }
    Media::Direct3DService* getDirect3DService() const { return direct3D_; }
    Edit::EditService* getEditService() const { return edit_; }
    std::int32_t getTemporaryImageCacheSize() const { return temporaryImageCacheSize_; }
    // "ClippingObjectMask", premultiplied (r a, g a, b a, a).
    const float* getClippingMaskColor() const { return clippingMaskColor_; }
    // The anchor list of the newest preview frame; read it in the callback.
    Anchor::AnchorList& getAnchorList() { return anchorList_; }

    // "Render.video": the preview grid, the camera's guide grid, the clipping
    // objects shown in edit previews, the camera's free view.
    std::int32_t gridXY = 0;
    std::int32_t cameraGrid = 1;
    std::int32_t visibleClippingObject = 1;
    std::int32_t cameraFreeView = 0;

    // The final image of the object drawn last (the preceding-object input
    // reads it); used on the object worker only. An image the object made is
    // held as it is; a finished image kept in the GPU-memory cache is held
    // shared (lastKeptImage) and copied only when the preceding-object input
    // takes it, so an object drawn from a kept image copies nothing.
    std::unique_ptr<Media::ResourceBuffer> lastObjectImage;
    std::shared_ptr<Media::ResourceBuffer> lastKeptImage;
    // Drops both.
    void resetLastObjectImage();
    // Hands the image over: the one made, or a copy of the kept one (needs
    // the GPU lock); empty when there is none. Nothing is left behind.
    std::unique_ptr<Media::ResourceBuffer> takeLastObjectImage();

private:
    void renderFrameTask(RenderTaskType kind, AbandonKind abandonKind, std::int32_t frame,
                         const FrameCallback& callback);
    // Makes the frame's texture at the scene's size before the walk (the
    // section's clear task then finds it made and clears it). A frame that
    // cannot be made - a texture the GPU or the system has no memory for -
    // is logged and not rendered: false, and the request ends without its
    // callback, so the program goes on with the next request.
    static bool makeFrameTexture(Media::RenderBuffer& frameBuffer, const Edit::Scene& scene, std::int32_t frame);

    Media::Direct3DService* direct3D_;
    Edit::EditService* edit_;
    std::int32_t temporaryImageCacheSize_ = 0;
    System::Config config_{"Render.video"};
    System::Config::Int gridXYParameter_{config_, "GridXY", &gridXY, 0};
    System::Config::Int cameraGridParameter_{config_, "CameraGrid", &cameraGrid, 1};
    System::Config::Int visibleClippingObjectParameter_{config_, "VisibleClippingObject", &visibleClippingObject, 1};
    System::Config::Int cameraFreeViewParameter_{config_, "CameraFreeView", &cameraFreeView, 0};
    std::unique_ptr<System::Config::Binding> binding_;
    std::atomic<std::int32_t> playbackFrame_{0};
    Anchor::AnchorList anchorList_;
    Worker::WorkerThread objectThread_{"RenderObjectWorkerVideo"};
    float clippingMaskColor_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SectionBuilder sectionBuilder_ = &RenderVideoWorker::buildRenderSection;
};

} // namespace Render
