/*
 * Carries the item's percentage into the render context as a factor, so 70 becomes 0.7, while the
 * image itself passes through untouched.
 */
#include "effect/object/MaterialSetting.h"

#include "effect/object/CameraLight.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

namespace Effect {

MaterialSetting::MaterialSetting() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    objectClass = EffectMedia::Video;
    category = CameraLight::kCategory;
}

MaterialSetting::~MaterialSetting() = default;

std::shared_ptr<EffectBase> MaterialSetting::create()
{
    return std::make_shared<MaterialSetting>();
}

std::unique_ptr<Media::ResourceBuffer> MaterialSetting::filterVideo(Render::RenderObject& object,
                                                                    std::unique_ptr<Media::ResourceBuffer> image)
{
    // Read as a double, kept as a float.
    object.shine = static_cast<float>(shine.getValue(object) * 0.01);
    // Nothing here looks at the image, so a null one is handed back as null and the shine is still
    // set.
    return image;
}

} // namespace Effect
