#include "effect/ScriptEffect.h"

#include "component/EffectSetting.h"

#include "plugin/script/ScriptService.h"
#include "system/Exception.h"
#include "window/ToolTips.h"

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
    Plugin::ScriptService* service = getScriptService();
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

namespace {

EffectItem* firstFileItem(const EffectBase::ItemList& items)
{
    for (EffectItem* item : items)
        if (item->kind == ItemKind::File)
            return item;
    return nullptr;
}

} // namespace

EffectItem* ScriptEffectDropFile::findFileItem() const
{
    return firstFileItem(items);
}

bool ScriptEffectDropFile::acceptFile(std::int32_t, const std::wstring&)
{
    return findFileItem() != nullptr;
}

bool ScriptEffectDropFile::itemEvent(ItemEvent& event)
{
    return answerFileItemEvent(items, event);
}

bool ScriptEffectDropFile::answerFileItemEvent(const ItemList& items, ItemEvent& event)
{
    EffectItem* file = firstFileItem(items);
    if (file == nullptr)
        return false;
    if (event.type == 100) {
        const std::wstring* path = file->getFilePath();
        Window::ToolTips::showAtCursor(path != nullptr ? *path : std::wstring(), -1);
        return true;
    }
    if (event.type != 2 || !event.value)
        return false;
    file->setFilePath(reinterpret_cast<const wchar_t*>(event.value));
    return true;
}

void ScriptEffectDropFile::installFileItemHover(const ItemList& items, Component::EffectSetting& setting)
{
    if (Component::EffectItemBaseControl* control = setting.findItemControl(firstFileItem(items)))
        control->setUpdateEvent();
}

void ScriptEffectDropFile::setupSetting(Component::EffectSetting& setting)
{
    EffectBase::setupSetting(setting);
    installFileItemHover(items, setting);
}

} // namespace Effect
