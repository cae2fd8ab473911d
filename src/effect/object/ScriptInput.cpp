/*
 * Produces an object's picture by running the shared script text in an instance made for that one
 * inputVideo call, then taking the image out of it.
 */
#include "effect/object/ScriptInput.h"

#include "media/ResourceBuffer.h"
#include "plugin/script/ScriptPlugin.h"
#include "system/Log.h"

#include <exception>

namespace Effect {

ScriptInput::ScriptInput(const wchar_t* name) : ScriptEffectDropFile(name, EffectType::Input, EffectMedia::Video)
{
    category = kCategory;
}

ScriptInput::~ScriptInput() = default;

std::shared_ptr<EffectBase> ScriptInput::create()
{
    auto made = std::make_shared<ScriptInput>(name);
    // inputVideo reads its text from commonResource, so a copy needs the shared definition before
    // it can draw.
    made->shareResource(*this);
    return made;
}

std::unique_ptr<Media::ResourceBuffer> ScriptInput::inputVideo(Render::RenderObject& object)
{
    try {
        std::unique_ptr<Plugin::ScriptPluginInstance> instance = makeRunInstance(&object);
        instance->executeEffect(commonResource->text);
        return instance->takeObjectBuffer();
    } catch (const std::exception& error) {
        System::Log::warn("Effect::ScriptInput::inputVideo", "script exception: %s", error.what());
        return nullptr;
    }
}

} // namespace Effect
