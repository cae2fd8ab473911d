#include "effect/ScriptEffect.h"

#include "component/EffectSetting.h"

#include "plugin/script/ScriptService.h"
#include "system/Exception.h"

namespace Effect {

ScriptEffect::ScriptEffect(const wchar_t* name, std::uint8_t type, std::uint8_t media) : EffectBase(name, type, media)
{
    objectClass = media;
}

ScriptEffect::~ScriptEffect() = default;

void ScriptEffect::createResource()
{
    commonResource = std::make_shared<CommonResource>();
}

void ScriptEffect::shareResource(EffectBase& prototype)
{
    if (typeid(prototype) != typeid(*this))
        return;
    commonResource = static_cast<ScriptEffect&>(prototype).commonResource;
    if (commonResource && !commonResource->name.empty())
        name = commonResource->name.c_str();
}

void ScriptEffect::setScriptDefinition(std::wstring scriptName, std::string scriptText, const char* engineName,
                                       std::wstring folder)
{
    if (!commonResource)
        createResource();
    Plugin::ScriptService* service = Plugin::ScriptService::current();
    if (!service)
        throw System::makeException("Effect::ScriptEffect::setScriptDefinition", "not found script plugin.",
                                    engineName ? engineName : Plugin::ScriptService::kDefaultEngine);
    commonResource->engine = service->findScriptPlugin(engineName);
    commonResource->name = std::move(scriptName);
    commonResource->text = std::move(scriptText);
    commonResource->folder = std::move(folder);
    name = commonResource->name.c_str();
}

std::unique_ptr<Plugin::ScriptPluginInstance> ScriptEffect::makeRunInstance(Render::RenderObject* object)
{
    if (!commonResource || !commonResource->engine)
        throw System::makeException("Effect::ScriptEffect::makeRunInstance", "not found script plugin.", nullptr);
    return commonResource->engine->createEffectInstance(*this, object);
}

EffectItem* ScriptEffectDropFile::findFileItem() const
{
    for (EffectItem* item : items)
        if (item->kind == ItemKind::File)
            return item;
    return nullptr;
}

bool ScriptEffectDropFile::acceptFile(std::int32_t, const std::wstring&)
{
    return findFileItem() != nullptr;
}

bool ScriptEffectDropFile::itemEvent(ItemEvent& event)
{
    if (event.type != 2)
        return false;
    EffectItem* file = findFileItem();
    if (!file || !event.value)
        return false;
    file->setFilePath(reinterpret_cast<const wchar_t*>(event.value));
    return true;
}

void ScriptEffectDropFile::setupSetting(Component::EffectSetting& setting)
{
    EffectBase::setupSetting(setting);
    if (Component::EffectItemBaseControl* control = setting.findItemControl(findFileItem()))
        control->setUpdateEvent();
}

} // namespace Effect
