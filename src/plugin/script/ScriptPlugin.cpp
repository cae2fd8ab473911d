/*
 * Holds what one script run works on and carries values between the render object and the script's
 * fields. A run is built either for an effect with its render object or for a movement with its
 * number item and section; the getters throw when the script asks for something its kind of run
 * lacks. setObjectVariables fills the fields from the render object, and getObjectVariables takes
 * the changed ones back, so the first has to come before the script and the second after it. Both
 * go through getFieldNumber and setFieldNumber, which only throw here and need a class that
 * overrides them.
 */
#include "plugin/script/ScriptPlugin.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptEffect.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "system/Exception.h"

#include <algorithm>
#include <cctype>

namespace Plugin {

// The pointers are stored and not owned, so the effect and the object must outlive the run.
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

// Defined where ResourceBuffer is a complete type, which the unique_ptr in objectImage needs to
// delete its image.
ScriptPluginInstance::~ScriptPluginInstance() = default;

// This and the other "not implement." methods throw at once, so a class that leaves one out fails
// loudly and not with a made-up value.
void ScriptPluginInstance::executeEffect(const std::string&)
{
    throw System::makeException("Plugin::ScriptPluginInstance::executeEffect", "not implement.", nullptr);
}

double ScriptPluginInstance::executeMovement(const std::string&)
{
    throw System::makeException("Plugin::ScriptPluginInstance::executeMovement", "not implement.", nullptr);
}

void ScriptPluginInstance::setScriptVariables()
{
    throw System::makeException("Plugin::ScriptPluginInstance::setScriptVariables", "not implement.", nullptr);
}

double ScriptPluginInstance::getFieldNumber(const char*)
{
    throw System::makeException("Plugin::ScriptPluginInstance::getFieldNumber", "not implement.", nullptr);
}

void ScriptPluginInstance::setFieldNumber(const char*, double)
{
    throw System::makeException("Plugin::ScriptPluginInstance::setFieldNumber", "not implement.", nullptr);
}

void ScriptPluginInstance::setFieldBoolean(const char*, bool)
{
    throw System::makeException("Plugin::ScriptPluginInstance::setFieldBoolean", "not implement.", nullptr);
}

void ScriptPluginInstance::setObjectVariables()
{
    Render::RenderObject& object = getRenderVideoTarget();
    setFieldNumber("w", objectImage ? static_cast<double>(objectImage->width) : 0.0);
    setFieldNumber("h", objectImage ? static_cast<double>(objectImage->height) : 0.0);
    setFieldNumber("index", object.characterIndex);
    setFieldNumber("num", object.characterCount);

    const Edit::Object* current = object.object;
    // Without an edit object the start and end count as 0, and the fields are still all set.
    const double start = current ? current->start : 0;
    const double end = current ? current->end : 0;
    setFieldNumber("id", current ? static_cast<double>(current->serial) : 0.0);
    std::int32_t rate = 30;
    std::int32_t scale = 1;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (object.scene) {
        rate = object.scene->getVideoRate();
        scale = object.scene->getVideoScale();
        width = object.scene->getFrameWidth();
        height = object.scene->getFrameHeight();
    }
    // With rate 30000 and scale 1001 a frame lasts about 0.0334 seconds and "framerate" is about
    // 29.97. A zero rate or scale gives 0 in place of a division by zero.
    const double secondsPerFrame = rate != 0 ? static_cast<double>(scale) / rate : 0.0;
    // The end frame is included, hence the 1: start 100, end 199 and no offset make 100 frames,
    // numbered 0 to 99.
    const double totalFrames = end - start - object.frameOffset + 1;
    setFieldNumber("frame", object.frame - start - object.frameOffset);
    // object.time counts in frames like object.frame, so it is shifted the same way before the
    // change to seconds: time 130 with start 100 at 30 frames per second gives 1.0.
    setFieldNumber("time", (object.time - start - object.frameOffset) * secondsPerFrame);
    setFieldNumber("totalframe", totalFrames);
    setFieldNumber("totaltime", totalFrames * secondsPerFrame);
    setFieldNumber("framerate", scale != 0 ? static_cast<double>(rate) / scale : 0.0);
    setFieldNumber("screen_w", width);
    setFieldNumber("screen_h", height);
    // Layers count from 0 here and from 1 in the script.
    setFieldNumber("layer", object.layerIndex + 1);

    // The view fields exist only for video effects; runs of other media stop here with just the
    // size, count and time fields set.
    if (getEffect().media != Effect::EffectMedia::Video)
        return;
    // The render object's own view fields are the offset record the script
    // works on; x, y, z are the output position without those offsets.
    const Effect::OutputView view = object.getOutputView();
    // With an output position of 150 and an offset of 50, the script sees x = 100 and ox = 50.
    // Only the offset is read back, so a change to x does not move the object.
    setFieldNumber("x", view.positionX - object.positionX);
    setFieldNumber("y", view.positionY - object.positionY);
    setFieldNumber("z", view.positionZ - object.positionZ);
    setFieldNumber("ox", object.positionX);
    setFieldNumber("oy", object.positionY);
    setFieldNumber("oz", object.positionZ);
    setFieldNumber("rx", object.rotationX);
    setFieldNumber("ry", object.rotationY);
    setFieldNumber("rz", object.rotationZ);
    setFieldNumber("cx", object.centerX);
    setFieldNumber("cy", object.centerY);
    setFieldNumber("cz", object.centerZ);
    const float zoomX = object.scaleX;
    const float zoomY = object.scaleY;
    setFieldNumber("zoom", std::max({zoomX, zoomY, object.scaleZ}));
    // The aspect runs from -1 to 1 for scales that are not negative: negative when y is the
    // smaller, positive when x is. Scales 2 and 1 give 1 / 2 - 1 = -0.5, scales 1 and 2 give 0.5.
    // The outer test keeps the divisor above zero, since the larger of the two is the one divided
    // by.
    double aspect = 0.0;
    if (zoomX > 0.0f || zoomY > 0.0f)
        aspect = zoomY <= zoomX ? static_cast<double>(zoomY) / zoomX - 1.0 : 1.0 - static_cast<double>(zoomX) / zoomY;
    setFieldNumber("aspect", aspect);
    setFieldNumber("alpha", object.alpha);
}

// Reverses the view part of setObjectVariables. The scales still in the object serve as the old
// values that the script's zoom is measured against, so they must not change between the two
// calls.
void ScriptPluginInstance::getObjectVariables()
{
    Render::RenderObject& object = getRenderVideoTarget();
    if (getEffect().media != Effect::EffectMedia::Video)
        return;
    const auto read = [this](const char* name) { return static_cast<float>(getFieldNumber(name)); };
    object.positionX = read("ox");
    object.positionY = read("oy");
    object.positionZ = read("oz");
    object.rotationX = read("rx");
    object.rotationY = read("ry");
    object.rotationZ = read("rz");
    object.centerX = read("cx");
    object.centerY = read("cy");
    object.centerZ = read("cz");

    // The zoom scales all three factors alike; the aspect then splits the
    // larger of x and y between them.
    const float zoom = read("zoom");
    // "zoom" was set from this same maximum, so an untouched zoom gives a factor of 1. With scales
    // 1, 2, 4 and a zoom set to 8, the factor is 2 and the scales become 2, 4, 8.
    const float largest = std::max({object.scaleX, object.scaleY, object.scaleZ});
    if (largest > 0.0f) {
        const float factor = zoom / largest;
        object.scaleX *= factor;
        object.scaleY *= factor;
        object.scaleZ *= factor;
    } else {
        // With no positive scale there is no ratio to keep, so x and y take the zoom directly and
        // z stays as it is.
        object.scaleX = zoom;
        object.scaleY = zoom;
    }
    const float aspect = read("aspect");
    const float base = object.scaleX < object.scaleY ? object.scaleY : object.scaleX;
    // The larger side stays at base and the other shrinks: base 2 with aspect -0.5 gives x = 2 and
    // y = 1, the scales that aspect was computed from.
    if (aspect >= 0.0f) {
        object.scaleX = (1.0f - aspect) * base;
        object.scaleY = base;
    } else {
        object.scaleX = base;
        object.scaleY = (1.0f + aspect) * base;
    }
    object.alpha = read("alpha");
}

void ScriptPluginInstance::setObjectBuffer(std::unique_ptr<Media::ResourceBuffer> image)
{
    // The previous image is destroyed here, so handles that wrap it end with it. The pixel read
    // copy can stay, because it is matched by serial and size.
    objectImage = std::move(image);
}

std::unique_ptr<Media::ResourceBuffer> ScriptPluginInstance::takeObjectBuffer()
{
    // Leaves objectImage null: from then on "w" and "h" are set to 0 and the name "object" finds
    // no image.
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

const Effect::ScriptMovement& ScriptPluginInstance::getMovement() const
{
    if (!movement)
        throw System::makeException("Plugin::ScriptPluginInstance::getMovement", "not movement script.", nullptr);
    return *movement;
}

const Effect::EffectItemNumber& ScriptPluginInstance::getEffectItem() const
{
    if (!numberItem)
        throw System::makeException("Plugin::ScriptPluginInstance::getEffectItem", "not movement script.", nullptr);
    return *numberItem;
}

const Effect::SectionPosition& ScriptPluginInstance::getTargetSection() const
{
    if (!sectionPosition)
        throw System::makeException("Plugin::ScriptPluginInstance::getTargetSection", "not movement script.", nullptr);
    return *sectionPosition;
}

Effect::EffectItemNumber* ScriptPluginInstance::findNumberItem(const char* name) const
{
    // getEffect throws in a run without an effect, even for a null name; an effect that is not a
    // script effect gives null.
    auto* script = dynamic_cast<Effect::ScriptEffect*>(&getEffect());
    if (!script || !name)
        return nullptr;
    // A name starting with a digit means a numbered track, so "0" looks up "track0", while "size"
    // looks up "@local size". The cast is needed because isdigit is undefined for negative char
    // values, which bytes of non-ASCII names can be.
    const std::string key =
        std::isdigit(static_cast<unsigned char>(name[0])) ? std::string("track") + name : std::string("@local ") + name;
    const auto found = script->parameterMap.find(key);
    if (found == script->parameterMap.end() || !found->second || found->second->kind != Effect::ItemKind::Number)
        return nullptr;
    // The item stays owned by the effect's parameter map, so the pointer must not be kept beyond
    // it.
    return dynamic_cast<Effect::EffectItemNumber*>(found->second.get());
}

} // namespace Plugin
