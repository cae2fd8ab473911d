/*
 * Turns an object by adding to the angles kept in its render object.
 */
#include "effect/filter/BasicAngle.h"

#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

namespace Effect {

BasicAngle::BasicAngle() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"基本効果";
}

std::shared_ptr<EffectBase> BasicAngle::create()
{
    return std::make_shared<BasicAngle>();
}

std::unique_ptr<Media::ResourceBuffer> BasicAngle::filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image)
{
    // Added, not set, so filters in a row sum up: 30 and then 45 give 75. Nothing wraps here, so
    // 350 plus 20 stays 370.
    object.rotationX += static_cast<float>(x.getValue(object));
    object.rotationY += static_cast<float>(y.getValue(object));
    object.rotationZ += static_cast<float>(z.getValue(object));
    return image;
}

} // namespace Effect
