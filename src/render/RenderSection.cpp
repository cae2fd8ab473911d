#include "render/RenderSection.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/object/GroupControl.h"
#include "media/Direct3DService.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderVideoWorker.h"
#include "resource/ResourceService.h"
#include "sync/Event.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <string_view>

namespace Render {

namespace {

namespace EffectType = Effect::EffectType;
namespace EffectMedia = Effect::EffectMedia;

bool isVideoEffect(const Effect::EffectBase& effect)
{
    return effect.media == EffectMedia::Video || effect.media == EffectMedia::VideoAudio;
}

bool hasName(const Effect::EffectBase& effect, std::wstring_view name)
{
    return std::wstring_view(effect.name) == name;
}

// Sets the event when it goes out of scope, also when the task throws: a
// walk waiting for it must never hang.
class SetOnExit {
public:
    explicit SetOnExit(Sync::Event* event) : event_(event) {}
    ~SetOnExit()
    {
        if (event_)
            event_->set();
    }
    SetOnExit(const SetOnExit&) = delete;
    SetOnExit& operator=(const SetOnExit&) = delete;

private:
    Sync::Event* event_;
};

// The object task: one object's render. An object whose render fails is
// left out of the frame, as an input without a picture is, and the frame
// goes on: the failure is logged with the object named (its first effect,
// scene id, layer index and start frame), beside the line the exception
// logged when it was built. Every scope the render opened (GPU lock,
// surface drawing, scissor, the record's restores) has closed as the
// exception left it, and the record itself is the task's copy. Failures
// outside an object's render (the other tasks of the frame, the walk) still
// go to the worker, which hands them to the main thread.
void renderObjectTask(RenderObject& object)
{
    try {
        object.renderObject();
    } catch (const std::exception& exception) {
        const Edit::Object* failed = object.object;
        const wchar_t* effectName = failed && !failed->effects.empty() ? failed->effects.front()->name : nullptr;
        const std::string name = System::toUtf8String(std::wstring_view(effectName ? effectName : L""));
        System::Log::error("Render::RenderObject::renderObject", "object not drawn [%s] scene=%d layer=%d frame=%d\n%s",
                           name.c_str(), object.scene ? object.scene->getId() : 0,
                           failed ? failed->layerIndex : object.layerIndex, failed ? failed->start : object.frame,
                           exception.what());
    }
}

// Sizes the frame to the scene. A frame that cannot be made (a texture the
// GPU or the system has no memory for) is left empty, 0 x 0: its objects
// draw nothing (each is logged as not drawn), a nested scene's frame reads
// back as an empty picture, and the request goes on instead of ending the
// editor. (A request's own frame was made before its walk: see
// RenderVideoWorker::makeFrameTexture; this is for nested frames.)
void clearFrameTexture(Media::RenderBuffer& frame, std::uint32_t width, std::uint32_t height, std::int32_t sceneId)
{
    try {
        frame.createTexture2D(width, height);
    } catch (const std::exception& exception) {
        // Logged where it was built; this line names the scene.
        System::Log::error("Render::RenderWorkerBase::RenderSection::RenderSection",
                           "frame of scene %d not made: no %ux%u frame\n%s", sceneId, width, height, exception.what());
        frame.createTexture2D(0, 0);
    }
}

} // namespace

std::int32_t RenderWorkerBase::RenderSection::getRangeCount(const Edit::Object& object)
{
    if (object.effects.empty())
        return kAllFollowingLayers;
    const Effect::EffectItemInteger* range = object.effects.front()->getLayerRange();
    if (!range || range->value <= 0)
        return kAllFollowingLayers;
    return std::min(range->value, kAllFollowingLayers);
}

RenderWorkerBase::RenderSection::RenderSection(RenderVideoWorker& worker, Edit::Scene& scene, std::int32_t frame,
                                               Media::RenderBuffer& frameBuffer, ResourceCache* resourceCache,
                                               Anchor::AnchorList* anchorList, std::int32_t frameOffset,
                                               std::int32_t lastLayer, bool nested)
    : worker_(worker), scene_(scene)
{
    object_.scene = &scene;
    object_.layerIndex = 0;
    object_.frame = frame;
    object_.setTime(static_cast<double>(frame));
    object_.frameOffset = frameOffset;
    object_.frameBuffer = &frameBuffer;
    object_.resourceCache = resourceCache;
    object_.anchorList = anchorList;
    object_.videoWorker = &worker;
    object_.device = worker.getDirect3DService();
    timeControl_.askedFrame = frame;
    timeControl_.askedTime = object_.time;

    // Clear: the frame takes the scene's size and starts transparent and
    // without lights (the camera lights of a frame append to the list, and
    // the frame buffer is used again for the next frame).
    Media::RenderBuffer* target = &frameBuffer;
    const auto width = static_cast<std::uint32_t>(std::max(scene.getFrameWidth(), 0));
    const auto height = static_cast<std::uint32_t>(std::max(scene.getFrameHeight(), 0));
    worker_.pushObjectTask([target, width, height, sceneId = scene.getId()] {
        clearFrameTexture(*target, width, height, sceneId);
        // Filled only when the frame is first used: a first picture copied
        // over the whole frame makes the fill needless.
        if (target->texture)
            target->texture->clearWhenUsed();
        target->lights.clear();
    });

    const std::int32_t key = scene.getId() + (nested ? RenderVideoWorker::kSceneChangeKeyOffset : 0);
    RenderingSceneGuard guard(worker, key);
    if (!guard.isInserted()) {
        System::Log::warn("Render::RenderWorkerBase::RenderSection::RenderSection", "recursive scene. index=%d num=%d",
                          key, static_cast<int>(worker.getRenderingScenes().size()));
        return;
    }
    walk(std::min(scene.getLastUsedLayer(), lastLayer));
    endCameraScope();
    endClippingScope();
    pushFinalTask();
}

void RenderWorkerBase::RenderSection::walk(std::int32_t lastLayer)
{
    const AbandonSignal* abandon = AbandonSignal::current();
    for (std::int32_t layer = 0; layer <= lastLayer; ++layer) {
        // An abandoned frame queues nothing more; the objects a camera holds
        // back are dropped, its closing task still pairs its opening one.
        if (abandon && abandon->isSet()) {
            cameraEntries_.clear();
            break;
        }
        // Hidden layers, empty frames and switched-off objects change no
        // scope: findActiveObject passes all of them, and audio-only ones.
        const std::shared_ptr<Edit::Object>& found = scene_.findActiveObject(layer, object_.frame, EffectMedia::Video);
        if (!found)
            continue;
        // The layer's list may change under nested renders; the walk keeps
        // its own reference.
        const std::shared_ptr<Edit::Object> object = found;
        object_.layerIndex = layer;

        if (timeControl_.active && timeControl_.endLayer != 0 && timeControl_.endLayer < layer) {
            restoreAskedTime();
            timeControl_.active = false;
            timeControl_.endLayer = 0;
        }

        bool popped = false;
        while (!groups_.empty() && groups_.back().lastLayer < layer) {
            groups_.pop_back();
            popped = true;
        }
        if (!groups_.empty())
            object_.groupObject = groups_.back().groupObject;
        else if (popped)
            object_.groupObject.reset();

        if (object_.cameraObject && cameraLastLayer_ < layer)
            endCameraScope();
        if (clipping_.endLayer != 0 && clipping_.endLayer < layer)
            endClippingScope();

        const Effect::EffectBase& first = *object->effects.front();
        if (first.type == EffectType::Control) {
            dispatchControl(object);
        } else if (first.type == EffectType::Input && object->effects.size() > 1 &&
                   isVideoEffect(*object->effects[1])) {
            if (object->clipping) {
                pushClippingObject(object);
            } else {
                fixClippingEnd(*object);
                if (object_.cameraObject)
                    cameraEntries_.push_back({object_, object, kUnsortedDepth});
                else
                    pushObjectTask(object_, object);
            }
        }
        // Filter objects join the chains of the objects above them; output
        // objects and audio-only inputs draw nothing here.
    }
}

void RenderWorkerBase::RenderSection::dispatchControl(const std::shared_ptr<Edit::Object>& object)
{
    fixClippingEnd(*object);
    Effect::EffectBase& first = *object->effects.front();
    // Only the controls that act on the layers below have a layer range to
    // ask for; others (the scene change) have none and would throw.
    auto coveredLast = [&] { return object->layerIndex + getRangeCount(*object); };
    if (hasName(first, L"グループ制御")) {
        if (auto* group = dynamic_cast<Effect::GroupControl*>(&first))
            group->enclosingGroupLayer = object_.groupObject ? object_.groupObject->layerIndex : -1;
        pushControlTask(object);
        object_.groupObject = object;
        groups_.push_back({object, coveredLast()});
    } else if (hasName(first, L"カメラ制御")) {
        endCameraScope();
        // The copy the opening task gets has no camera object: that tells the
        // camera control that its scope begins.
        cameraOpened_ = std::make_shared<Sync::Event>();
        pushControlTask(object, cameraOpened_);
        object_.cameraObject = object;
        cameraLastLayer_ = coveredLast();
    } else if (hasName(first, L"時間制御(オブジェクト)")) {
        // Time controls do not stack: the second one starts from the asked
        // frame, not from the first one's.
        if (timeControl_.active)
            restoreAskedTime();
        object_.setCurrentObject(object.get());
        first.prepareVideo(object_);
        timeControl_.active = true;
        timeControl_.endLayer = object->layerRange ? coveredLast() : object->layerIndex;
    } else {
        pushControlTask(object);
    }
}

void RenderWorkerBase::RenderSection::fixClippingEnd(const Edit::Object& object)
{
    if (!clipping_.mask || clipping_.endLayer != 0)
        return;
    clipping_.endLayer = object.layerRange ? object.layerIndex + getRangeCount(object) : object.layerIndex;
}

void RenderWorkerBase::RenderSection::restoreAskedTime()
{
    object_.frame = timeControl_.askedFrame;
    object_.setTime(timeControl_.askedTime);
}

void RenderWorkerBase::RenderSection::pushObjectTask(RenderObject& context, const std::shared_ptr<Edit::Object>& object,
                                                     std::shared_ptr<void> keepAlive)
{
    context.setCurrentObject(object.get());
    context.collectObjectChain(EffectMedia::Video);
    context.collectGroupChain();
    context.callVideoTimeHook();
    worker_.pushObjectTask([copy = context, keepAlive = std::move(keepAlive)]() mutable {
        // Queued before its frame was abandoned: not drawn.
        const AbandonSignal* abandon = AbandonSignal::current();
        if (abandon && abandon->isSet())
            return;
        renderObjectTask(copy);
    });
    context.objectChain.reset();
}

void RenderWorkerBase::RenderSection::pushControlTask(const std::shared_ptr<Edit::Object>& object,
                                                      std::shared_ptr<Sync::Event> opened)
{
    object_.setCurrentObject(object.get());
    const std::shared_ptr<Effect::EffectBase> control = object->effects.front();
    try {
        control->prepareVideo(object_);
    } catch (...) {
        // The opening task will never run: nobody may wait for it.
        if (opened)
            opened->set();
        throw;
    }
    RenderVideoWorker* worker = &worker_;
    worker_.pushObjectTask([copy = object_, object, control, opened = std::move(opened), worker]() mutable {
        SetOnExit setOpened(opened.get());
        worker->resetLastObjectImage();
        control->controlVideo(copy);
        if (copy.anchorList) {
            copy.cameraSpace = 1;
            control->updateAnchor(copy, 0, 0);
        }
    });
}

void RenderWorkerBase::RenderSection::endCameraScope()
{
    if (!object_.cameraObject)
        return;
    // The sort reads the camera's matrices, which its opening task writes on
    // the object worker: wait for that task, so the order follows this
    // frame's camera and no matrix is read while it is written.
    if (cameraOpened_) {
        cameraOpened_->wait();
        cameraOpened_.reset();
    }
    std::vector<CameraEntry> entries = std::move(cameraEntries_);
    cameraEntries_.clear();

    std::vector<CameraEntry*> sorted;
    std::vector<CameraEntry*> plain;
    for (CameraEntry& entry : entries) {
        const Edit::Object& target = *entry.target;
        const Effect::EffectBase* output = target.effects.size() > 1 ? target.effects[1].get() : nullptr;
        if (target.camera && !target.clipping && output && !hasName(*output, L"基本出力"))
            sorted.push_back(&entry);
        else
            plain.push_back(&entry);
    }
    for (CameraEntry* entry : sorted) {
        RenderObject& copy = entry->object;
        copy.setCurrentObject(entry->target.get());
        Effect::OutputView view = copy.getOutputView();
        // The scope decides the camera, group and frame the object is drawn
        // with, whatever the output effect copied into its view.
        view.cameraObject = copy.cameraObject;
        view.groupObject = copy.groupObject;
        view.frameBuffer = copy.frameBuffer;
        const Media::Matrix4 matrix = RenderObject::getWorldMatrix(view) * RenderObject::getViewMatrix(view);
        // (0, 0, 0, 1) x M is the matrix's last row.
        const float z = matrix.at(3, 2);
        const float w = matrix.at(3, 3);
        float depth = z > 0.0f && w != 0.0f ? z / w : z;
        if (view.alpha < 1.0f || view.blend != 0)
            depth -= kTranslucentDepthShift;
        entry->depth = depth;
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const CameraEntry* a, const CameraEntry* b) { return a->depth > b->depth; });
    for (CameraEntry* entry : sorted)
        pushObjectTask(entry->object, entry->target);

    // The camera's closing call: the section's render object still names it.
    pushControlTask(object_.cameraObject);
    object_.cameraObject.reset();
    object_.firstCamera = 0;

    for (CameraEntry* entry : plain) {
        entry->object.cameraObject.reset();
        pushObjectTask(entry->object, entry->target);
    }
}

void RenderWorkerBase::RenderSection::pushClippingObject(const std::shared_ptr<Edit::Object>& object)
{
    if (!clipping_.mask) {
        Media::Direct3DService* direct3D = worker_.getDirect3DService();
        const std::uint32_t maskFormat = direct3D ? direct3D->maskFormat : Media::DxgiFormat::A8_UNORM;
        clipping_.snapshot = std::make_shared<Media::ResourceBuffer>(0, 0);
        clipping_.mask = std::make_shared<Media::RenderBuffer>(maskFormat);
        clipping_.mask->sampleCount = 1;
        clipping_.mask->sampleQuality = 0;
        clipping_.endLayer = 0;
        Media::RenderBuffer* frame = object_.frameBuffer;
        worker_.pushObjectTask([frame, mask = clipping_.mask, snapshot = clipping_.snapshot] {
            const std::uint32_t width = std::min(frame->width, Media::ResourceBuffer::maxSide);
            const std::uint32_t height = std::min(frame->height, Media::ResourceBuffer::maxSide);
            if (snapshot->width != width || snapshot->height != height || !snapshot->texture) {
                snapshot->width = width;
                snapshot->height = height;
                snapshot->createTexture2D();
            }
            if (frame->texture && snapshot->texture)
                snapshot->texture->copyFrom(*frame->texture, 0, 0, static_cast<int>(width), static_cast<int>(height), 0,
                                            0);
            mask->createTexture2D(frame->width, frame->height);
            if (mask->texture)
                mask->texture->clear(0.0f, 0.0f, 0.0f, 0.0f);
        });
    }
    // Drawn into the mask, never through the camera.
    RenderObject copy = object_;
    copy.frameBuffer = clipping_.mask.get();
    copy.cameraObject.reset();
    pushObjectTask(copy, object, clipping_.mask);
    object_.noClippingDrawn = 0;
}

void RenderWorkerBase::RenderSection::endClippingScope()
{
    if (!clipping_.mask)
        return;
    RenderVideoWorker* worker = &worker_;
    worker_.pushObjectTask([worker, copy = object_, mask = clipping_.mask, snapshot = clipping_.snapshot] {
        combineClipping(*worker, copy, *mask, *snapshot);
    });
    clipping_.mask.reset();
    clipping_.snapshot.reset();
    clipping_.endLayer = 0;
}

void RenderWorkerBase::RenderSection::pushFinalTask()
{
    RenderVideoWorker* worker = &worker_;
    worker_.pushObjectTask([worker] { worker->resetLastObjectImage(); });
}

void RenderWorkerBase::RenderSection::combineClipping(RenderVideoWorker& worker, const RenderObject& object,
                                                      Media::RenderBuffer& mask, Media::ResourceBuffer& snapshot)
{
    Media::RenderBuffer* frame = object.frameBuffer;
    if (!frame || !frame->texture || !mask.texture)
        return;
    Media::Direct3DService& direct3D = *frame->service;
    Resource::ResourceService& resources = Resource::ResourceService::Get();
    Shader::ShaderList& shaders = resources.shaderList;
    auto& context = *direct3D.context;
    // Unbinds t0, t1 and the target on every way out.
    struct Unbind {
        Platform::GpuContext& context;
        ~Unbind()
        {
            context.setTexture(0, nullptr);
            context.setTexture(1, nullptr);
            context.setRenderTarget(nullptr);
        }
    } unbind{context};

    // snapshot (1 - mask a) + frame mask a, by dual-source blending: the
    // frame is the destination, never a source of its own pass.
    context.setTexture(0, snapshot.createShaderResourceView());
    context.setTexture(1, mask.createShaderResourceView());
    direct3D.setRenderTarget(*frame);
    Media::PixelShader::drawQuadPos(&shaders.clippingCombineShader, resources.blendStateList[5].createResource(),
                                    nullptr);

    if (object.anchorList && worker.visibleClippingObject) {
        context.setTexture(1, nullptr);
        context.setTexture(0, mask.createShaderResourceView());
        const float* color = worker.getClippingMaskColor();
        for (std::size_t i = 0; i < 4; ++i)
            shaders.constants.setFloat(i, color[i]);
        shaders.uploadConstants();
        context.setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, shaders.constantBuffer.buffer.get());
        direct3D.setRenderTarget(*frame);
        Media::PixelShader::drawQuadPos(&shaders.clippingTintShader, resources.blendStateList[0].createResource(),
                                        nullptr);
    }
}

} // namespace Render
