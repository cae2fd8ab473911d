#include "effect/object/ModelLoad.h"

#include "component/EffectSetting.h"

#include "cache/CacheService.h"
#include "cache/ModelCache.h"
#include "edit/Object.h"
#include "effect/EffectSourceTables.h"
#include "media/ModelBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "window/ToolTips.h"

namespace Effect {

namespace {

// Whether an enabled filter effect sits on any object of the chain.
bool chainHasFilter(const Render::RenderObject& object)
{
    if (!object.objectChain)
        return false;
    for (const auto& member : *object.objectChain)
        for (const auto& effect : member->effects)
            if (effect->type == EffectType::Filter && !effect->disable)
                return true;
    return false;
}

} // namespace

ModelLoad::ModelLoad()
    : EffectBase(kName, EffectType::Input, EffectMedia::Video),
      file(items, L"ファイル", SourceTables::kObjFileFilter, L""),
      adjustCoordinates(items, L"座標系を調整", false)
{
    objectClass = EffectMedia::Video;
}

ModelLoad::~ModelLoad() = default;

std::shared_ptr<EffectBase> ModelLoad::create()
{
    return std::make_shared<ModelLoad>();
}

std::wstring ModelLoad::getCacheName() const
{
    if (file.path.empty())
        return {};
    return adjustCoordinates.value ? L"*" + file.path : file.path;
}

void ModelLoad::prepareVideo(Render::RenderObject&)
{
    const std::wstring name = getCacheName();
    if (!name.empty() && cache_)
        cache_->getModelCache().preloadModel(name);
}

std::unique_ptr<Media::ResourceBuffer> ModelLoad::inputVideo(Render::RenderObject& object)
{
    const std::wstring name = getCacheName();
    if (name.empty() || !cache_)
        return nullptr;
    // Waits while the loader thread still reads the file; a file that does
    // not load gives no model and no message.
    const std::shared_ptr<Media::ModelBuffer> model = cache_->getModelCache().getModel(name);
    if (!model)
        return nullptr;
    // Filters that move, turn or fade the object change the context: they
    // run once on a stand-in pixel, which is then dropped, so that the model
    // is drawn with what they set.
    if (chainHasFilter(object)) {
        auto dummy = std::make_unique<Media::ResourceBuffer>(1, 1);
        const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        dummy->clearColor(transparent);
        object.applyFiltersAfter(std::move(dummy), this, nullptr);
    }
    model->createVertexLists(object);
    // A model is always drawn in 3-D; its anchors have no outline.
    object.cameraSpace = 1;
    object.updateAnchor(0, 0);
    return nullptr;
}

std::wstring ModelLoad::getDisplayName()
{
    if (!file.path.empty()) {
        const auto slash = file.path.find_last_of(L"/\\");
        return slash == std::wstring::npos ? file.path : file.path.substr(slash + 1);
    }
    return EffectBase::getDisplayName();
}

bool ModelLoad::acceptFile(std::int32_t, const std::wstring& path)
{
    return Media::ModelBuffer::canLoadFile(path);
}

bool ModelLoad::itemEvent(ItemEvent& event)
{
    switch (event.type) {
    case 2: {
        // A file handed over; a leading path variable is expanded.
        const auto* path = reinterpret_cast<const wchar_t*>(event.value);
        file.setFilePath(path ? path : L"");
        return true;
    }
    case kShowPathEvent:
        Window::ToolTips::showAtCursor(file.path, -1);
        return true;
    default:
        return false;
    }
}

void ModelLoad::setupSetting(Component::EffectSetting& setting)
{
    EffectBase::setupSetting(setting);
    if (Component::EffectItemBaseControl* control = setting.findItemControl(&file))
        control->setUpdateEvent();
}

} // namespace Effect
