#include "plugin/script/ScriptPlugin.h"

#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "system/Exception.h"

namespace Plugin {

ScriptPluginInstance::ScriptPluginInstance(Effect::EffectBase* effect, Render::RenderObject* object)
    : renderContext(object), effect(effect), renderObject(object)
{
}

ScriptPluginInstance::ScriptPluginInstance(const Effect::ScriptMovement* movement, const Effect::EffectItemNumber* item,
                                           const Effect::SectionPosition* position,
                                           const Render::RenderObjectBase* context)
    : renderContext(context), movement(movement), numberItem(item), sectionPosition(position)
{
}

ScriptPluginInstance::~ScriptPluginInstance() = default;

void ScriptPluginInstance::executeEffect(const std::string&)
{
    throw System::makeException("Plugin::ScriptPluginInstance::executeEffect", "not implement.", nullptr);
}

double ScriptPluginInstance::executeMovement(const std::string&)
{
    throw System::makeException("Plugin::ScriptPluginInstance::executeMovement", "not implement.", nullptr);
}

void ScriptPluginInstance::setObjectBuffer(std::unique_ptr<Media::ResourceBuffer> image)
{
    objectImage = std::move(image);
}

std::unique_ptr<Media::ResourceBuffer> ScriptPluginInstance::takeObjectBuffer()
{
    return std::move(objectImage);
}

Effect::EffectBase& ScriptPluginInstance::getEffect() const
{
    if (!effect)
        throw System::makeException("Plugin::ScriptPluginInstance::getEffect", "not effect script.", nullptr);
    return *effect;
}

Render::RenderObject& ScriptPluginInstance::getRenderVideoTarget() const
{
    if (!renderObject)
        throw System::makeException("Plugin::ScriptPluginInstance::getRenderVideoTarget", "not effect script.",
                                    nullptr);
    return *renderObject;
}

std::unique_ptr<ScriptPluginInstance> LuaBase::createMovementInstance(const Effect::ScriptMovement& movement,
                                                                      const Effect::EffectItemNumber& item,
                                                                      const Effect::SectionPosition& position,
                                                                      const Render::RenderObjectBase& context)
{
    return std::make_unique<ScriptPluginInstance>(&movement, &item, &position, &context);
}

std::unique_ptr<ScriptPluginInstance> LuaBase::createEffectInstance(Effect::EffectBase& effect,
                                                                    Render::RenderObject* object)
{
    return std::make_unique<ScriptPluginInstance>(&effect, object);
}

} // namespace Plugin
