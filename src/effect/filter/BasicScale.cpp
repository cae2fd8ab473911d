/*
 * Scales an object by multiplying the three factors in its render object, first by the common zoom
 * and then by each axis's own percentage.
 */
#include "effect/filter/BasicScale.h"

#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

namespace Effect {

BasicScale::BasicScale() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"基本効果";
}

std::shared_ptr<EffectBase> BasicScale::create()
{
    return std::make_shared<BasicScale>();
}

std::unique_ptr<Media::ResourceBuffer> BasicScale::filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image)
{
    const double factor = zoom.getValue(object) * 0.01;
    object.scaleX = static_cast<float>(object.scaleX * factor);
    object.scaleY = static_cast<float>(object.scaleY * factor);
    object.scaleZ = static_cast<float>(object.scaleZ * factor);
    // Zoom 200 and X 50 take a scale of 1 to 2 and back to 1. A 0 in either leaves that axis at 0,
    // whatever the other says.
    object.scaleX = static_cast<float>(object.scaleX * (x.getValue(object) * 0.01));
    object.scaleY = static_cast<float>(object.scaleY * (y.getValue(object) * 0.01));
    object.scaleZ = static_cast<float>(object.scaleZ * (z.getValue(object) * 0.01));
    return image;
}

} // namespace Effect
