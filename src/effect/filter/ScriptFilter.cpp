/*
 * Runs script text over an object's picture for two effects that differ in where the text comes
 * from. Both filterVideo methods end in runOnImage, which makes an instance, moves the picture in,
 * executes the text and takes the picture out, in that order. ScriptEdit converts its item's text
 * on each call and gets its engine in createResource, while ScriptFilter reads the text from the
 * definition that create passes on from effect to effect.
 */
#include "effect/filter/ScriptFilter.h"

#include "media/ResourceBuffer.h"
#include "plugin/script/ScriptPlugin.h"
#include "plugin/script/ScriptService.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <exception>

namespace Effect {

namespace {

// One run of text (UTF-8) on image; the picture the run leaves, or none.
std::unique_ptr<Media::ResourceBuffer> runOnImage(ScriptEffect& effect, Render::RenderObject& object,
                                                  std::unique_ptr<Media::ResourceBuffer> image, const std::string& text,
                                                  const char* where)
{
    // makeRunInstance is inside the try as well, so a run that cannot even start ends in a logged
    // warning and null instead of an exception in the caller.
    try {
        std::unique_ptr<Plugin::ScriptPluginInstance> instance = effect.makeRunInstance(&object);
        // From here the instance owns the picture, so a run that throws has no input left to hand
        // back.
        instance->setObjectBuffer(std::move(image));
        instance->executeEffect(text);
        return instance->takeObjectBuffer();
    } catch (const std::exception& error) {
        System::Log::warn(where, "script exception: %s", error.what());
        return nullptr;
    }
}

} // namespace

ScriptEdit::ScriptEdit() : ScriptEffect(kName, EffectType::Filter, EffectMedia::Video)
{
    category = kCategory;
}

ScriptEdit::~ScriptEdit() = default;

std::shared_ptr<EffectBase> ScriptEdit::create()
{
    return std::make_shared<ScriptEdit>();
}

void ScriptEdit::createResource()
{
    // The base call comes first because the engine is stored in commonResource, which must exist
    // by then.
    ScriptEffect::createResource();
    // Start-up makes the script service before the effects; a registry made
    // without one (tools, tests) keeps the definition without an engine, and
    // each run then fails with "not found script plugin.".
    if (Plugin::ScriptService* service = getScriptService())
        commonResource->engine = service->findScriptPlugin(nullptr);
}

std::unique_ptr<Media::ResourceBuffer> ScriptEdit::filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image)
{
    return runOnImage(*this, object, std::move(image), System::toUtf8String(script.text),
                      "Effect::ScriptEdit::filterVideo");
}

ScriptFilter::ScriptFilter(const wchar_t* name) : ScriptEffectDropFile(name, EffectType::Filter, EffectMedia::Video)
{
    category = ScriptEdit::kCategory;
}

ScriptFilter::~ScriptFilter() = default;

std::shared_ptr<EffectBase> ScriptFilter::create()
{
    auto made = std::make_shared<ScriptFilter>(name);
    made->shareResource(*this);
    return made;
}

std::unique_ptr<Media::ResourceBuffer> ScriptFilter::filterVideo(Render::RenderObject& object,
                                                                 std::unique_ptr<Media::ResourceBuffer> image)
{
    // Without a definition an empty text goes through the same path, so commonResource is not
    // dereferenced when null.
    const std::string text = commonResource ? commonResource->text : std::string();
    return runOnImage(*this, object, std::move(image), text, "Effect::ScriptFilter::filterVideo");
}

} // namespace Effect
