/*
 * Draws a scene transition by handing a script the before picture and a progress value.
 * prepareVideo has to run first, because the before frame it requests is what controlVideo looks
 * up later. When the lookup gives null, the step ends before any script runs.
 */
#include "effect/object/SceneChangeScript.h"

#include "edit/Object.h"
#include "effect/object/SceneChange.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/script/ScriptPlugin.h"
#include "render/RenderObject.h"
#include "system/Log.h"

namespace Effect {

SceneChangeScript::SceneChangeScript(const wchar_t* name)
    : ScriptEffectDropFile(name, EffectType::Control, EffectMedia::Video)
{
    objectClass = EffectMedia::ReplaceableControl;
    category = kCategory;
}

SceneChangeScript::~SceneChangeScript() = default;

std::shared_ptr<EffectBase> SceneChangeScript::create()
{
    auto made = std::make_shared<SceneChangeScript>(name);
    // controlVideo runs the text held in commonResource, so the copy needs the shared definition
    // before its first draw.
    made->shareResource(*this);
    return made;
}

void SceneChangeScript::prepareVideo(Render::RenderObject& object)
{
    SceneChange::requestBeforeFrame(object);
}

OutputView SceneChangeScript::getOutputView(Render::RenderObject& object)
{
    return object;
}

void SceneChangeScript::controlVideo(Render::RenderObject& object)
{
    Media::RenderBuffer* before = SceneChange::findBeforeFrame(object, "Effect::SceneChangeScript::controlVideo");
    if (!before)
        return;
    // A context without an object counts as the end of the change, p = 1.
    const float progress =
        object.object ? SceneChange::getProgress(object.frame, object.object->start, object.object->end) : 1.0f;
    try {
        std::unique_ptr<Plugin::ScriptPluginInstance> instance = makeRunInstance(&object);
        // Image and progress go in before executeEffect, since the script reads them while it
        // runs.
        instance->setObjectBuffer(before->createResourceBuffer(true));
        instance->sceneChangeProgress = progress;
        instance->executeEffect(commonResource->text);
    } catch (const std::exception& error) {
        System::Log::warn("Effect::SceneChangeScript::controlVideo", "script exception: %s", error.what());
    }
}

} // namespace Effect
