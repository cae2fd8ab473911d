#include "effect/object/SceneLoad.h"

#include "component/EffectSetting.h"

#include "cache/AudioCache.h"
#include "cache/ImageCache.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/AudioRenderObject.h"
#include "render/RenderObject.h"
#include "render/RenderService.h"
#include "render/RenderVideoWorker.h"
#include "render/RenderWorkerBase.h"
#include "system/Log.h"

#include <algorithm>
#include <chrono>

namespace Effect {

namespace {

// The scene frame a scene object's preparation started, carried to its draw
// in the render context.
struct SceneFramePreInput final : Render::PreInputBuffer {
    const SceneLoad* owner = nullptr;
    std::shared_ptr<Cache::ImageCache::ScenePreload> preload;
};

} // namespace

SceneLoad::SceneLoad()
    : EffectBase(kName, EffectType::Input, EffectMedia::VideoAudio),
      InputMovieEffect(*this, position, speed, scene, &loop),
      position(items, L"再生位置", 0, 0, 100000, 0.001, ItemKind::PlayPosition),
      speed(items, L"再生速度", 100, -2000, 2000, 0.01),
      scene(items),
      loop(items, L"ループ再生", false)
{
    speed.notifyChange = true;
    scene.notifyChange = true;
    initialize();
}

std::shared_ptr<EffectBase> SceneLoad::create()
{
    return std::make_shared<SceneLoad>();
}

namespace {

// Whether the worker walking on this thread walks the scene already: a
// scene that shows itself. Its frame (or second) would be the one being
// rendered, still pending until the walk ends, so the object is refused
// here, as the section refuses a scene it walks already.
bool isWalkedAlready(Render::RenderWorkerBase* worker, std::int32_t sceneId)
{
    if (!worker || !worker->getThread().isCurrentThread())
        return false;
    auto& walked = worker->getRenderingScenes();
    if (walked.count(sceneId) == 0)
        return false;
    System::Log::warn("Effect::SceneLoad", "recursive scene. index=%d num=%d", sceneId,
                      static_cast<int>(walked.size()));
    return true;
}

Render::RenderWorkerBase* audioWalker()
{
    Render::RenderService* render = Render::RenderService::current();
    return render ? &render->getAudioWorker() : nullptr;
}

} // namespace

double SceneLoad::getSceneTime(Render::RenderObject& object)
{
    const double seconds = getVideoTime(object);
    const Edit::EditService* edit = Edit::EditService::current();
    const std::shared_ptr<Edit::Scene> nested = edit ? edit->getProject().getScene(scene.value) : nullptr;
    if (!nested || nested->getVideoRate() <= 0 || nested->getVideoScale() <= 0)
        return seconds;
    // The range end is the scene's length, one frame past its last frame,
    // where nothing is drawn any more: the last frame stands for it.
    const double lastFrame =
        static_cast<double>(nested->getLastEndFrame()) * nested->getVideoScale() / nested->getVideoRate();
    return std::min(seconds, lastFrame);
}

void SceneLoad::prepareVideo(Render::RenderObject& object)
{
    auto carried = std::make_shared<SceneFramePreInput>();
    carried->owner = this;
    if (cache_ && scene.value != 0 && updateMediaInfo() && !isWalkedAlready(object.videoWorker, scene.value))
        carried->preload = cache_->getImageCache().preloadSceneFrame(getSourceName(), getSceneTime(object));
    // Always replaced, so the draw never sees a preparation of another
    // object; an empty one means nothing to draw.
    object.previousFrame = std::move(carried);
}

std::unique_ptr<Media::ResourceBuffer> SceneLoad::inputVideo(Render::RenderObject& object)
{
    if (!cache_ || scene.value == 0 || !updateMediaInfo())
        return nullptr;
    const double seconds = getSceneTime(object);
    const std::wstring name = getSourceName();
    std::shared_ptr<Media::ImageBuffer> frame;
    const auto* carried = dynamic_cast<const SceneFramePreInput*>(object.previousFrame.get());
    if (carried && carried->owner == this) {
        const Cache::ImageCache::ScenePreload* prepared = carried->preload.get();
        if (!prepared || prepared->name != name)
            return nullptr;
        // The render the preparation started ran ahead of this task on the
        // same worker, so its load is complete now (with the picture, or
        // empty after a failed render). One still open is rendered behind
        // this task and waiting for it would never end.
        if (!prepared->load->done.waitFor(std::chrono::milliseconds(0)))
            return nullptr;
        frame = prepared->load->buffer;
    } else {
        frame = cache_->getImageCache().getVideoFrame(name, 0, seconds);
    }
    if (!frame)
        return nullptr;
    return Media::ResourceBuffer::createFromImageBuffer(*frame);
}

std::unique_ptr<Media::AudioBuffer> SceneLoad::inputAudio(Render::RenderObject& object)
{
    if (!object.audioObject || scene.value == 0)
        return nullptr;
    return readSourceAudio(cache_, object, object.audioObject->sampleRange, 0);
}

void SceneLoad::prepareAudio(Render::RenderObject& object)
{
    if (object.audioObject && scene.value != 0 && !isWalkedAlready(audioWalker(), scene.value))
        preloadSourceAudio(cache_, object, object.audioObject->sampleRange, 0);
}

std::wstring SceneLoad::getDisplayName()
{
    if (scene.value != 0) {
        if (const Edit::EditService* edit = Edit::EditService::current()) {
            std::wstring name = edit->getSceneName(scene.value);
            if (!name.empty())
                return name;
        }
    }
    return EffectBase::getDisplayName();
}

std::int32_t SceneLoad::getMediaValue(std::int32_t what)
{
    return what == 0 ? 1 : 0;
}

bool SceneLoad::itemEvent(ItemEvent& event)
{
    switch (event.type) {
    case 1: {
        const auto* item = reinterpret_cast<const EffectItem*>(event.value);
        if (item == &speed)
            return onSpeedChanged(event);
        if (item != &scene)
            return false;
        // The name and length shown follow the chosen scene.
        if (event.scope) {
            event.scope->updateLayer = true;
            event.scope->updateEffect = true;
            event.scope->updateSection = true;
            event.scope->updateEffectState = true;
        }
        clearInfoStamp();
        if (!updateMediaInfo())
            return false;
        fitObjectLength(event, true);
        return true;
    }
    case 3:
    case 4:
    case 5:
        return onObjectRangeChanged(event);
    case 100:
        showMediaInfo();
        return true;
    default:
        return false;
    }
}

void SceneLoad::setupSetting(Component::EffectSetting& setting)
{
    EffectBase::setupSetting(setting);
    if (Component::EffectItemBaseControl* control = setting.findItemControl(&scene))
        control->setUpdateEvent();
}

} // namespace Effect
