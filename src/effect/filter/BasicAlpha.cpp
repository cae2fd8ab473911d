/*
 * Fades an object by multiplying the opacity kept in its render object, so several such filters in
 * a row compound.
 */
#include "effect/filter/BasicAlpha.h"

#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

namespace Effect {

BasicAlpha::BasicAlpha() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"基本効果";
}

std::shared_ptr<EffectBase> BasicAlpha::create()
{
    return std::make_shared<BasicAlpha>();
}

std::unique_ptr<Media::ResourceBuffer> BasicAlpha::filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image)
{
    // At 25 an alpha of 0.8 becomes 0.6, and a second filter at 50 then makes it 0.3.
    object.alpha = static_cast<float>(object.alpha * (1.0 - transparency.getLimitedValue(object) * 0.01));
    return image;
}

} // namespace Effect
