/*
 * Appends an ambient light's record, a brightness-scaled colour without a direction, to the
 * frame's light list.
 */
#include "effect/object/CameraLightAmbient.h"

#include "render/RenderObject.h"

namespace Effect {

CameraLightAmbient::CameraLightAmbient() : EffectBase(kName, EffectType::Filter, EffectMedia::Camera)
{
    objectClass = EffectMedia::Camera;
    category = CameraLight::kCategory;
}

CameraLightAmbient::~CameraLightAmbient() = default;

std::shared_ptr<EffectBase> CameraLightAmbient::create()
{
    return std::make_shared<CameraLightAmbient>();
}

CameraLightData CameraLightAmbient::makeRecord(double brightness, const Media::ColorF& color)
{
    const float k = static_cast<float>(brightness * 0.01);
    // Brightness 50 turns a colour component of 1 into 0.5. The last value stays 0 at every
    // brightness, unlike a directional record's.
    return {kAmbient, {0, 0, 0}, {color.r * k, color.g * k, color.b * k, 0}};
}

void CameraLightAmbient::prepareVideo(Render::RenderObject& object)
{
    // Without a frame buffer there is no list to extend, so nothing is added.
    if (object.frameBuffer)
        object.frameBuffer->lights.push_back(makeRecord(brightness.getValue(object), color.getColor(&object)));
}

} // namespace Effect
