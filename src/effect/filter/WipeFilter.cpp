/*
 * Turns the fade progress into a wipe mask and blends that mask onto the picture in place, so the
 * buffer passed in is also the one returned. The inversion is settled before the mask is made,
 * because it changes both the progress the mask is drawn at and the blend entry used. Each early
 * return hands the picture back unchanged.
 */
#include "effect/filter/WipeFilter.h"

#include "effect/filter/FadeFilter.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "resource/DrawingResource.h"
#include "resource/ResourceService.h"

#include <cmath>

namespace Effect {

namespace {

// The choices without a drawing-resource service: none.
EffectItemSelect::SharedList& noWipes()
{
    // Returned by reference, so the list has to be static to outlive the call.
    static EffectItemSelect::SharedList list;
    return list;
}

} // namespace

WipeFilter::WipeFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video),
      wipe(items, L"ワイプの種類", 0, transitionList != nullptr ? transitionList->getSelection() : noWipes())
{
    category = L"切り替え効果";
}

std::shared_ptr<EffectBase> WipeFilter::create()
{
    return std::make_shared<WipeFilter>();
}

std::unique_ptr<Media::ResourceBuffer> WipeFilter::filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image)
{
    if (!image)
        return image;
    const FadeFilter::Progress g = FadeFilter::progress(object, fadeIn.getLimitedValue(object), fadeOut.getLimitedValue(object));
    // Full progress means nothing is hidden, so no mask is built.
    if (g.value == 1.0)
        return image;
    bool invert = false;
    // The fade-out is tested first, so its check decides if both flags are set.
    if (g.fadingOut)
        invert = invertOut.value;
    else if (g.fadingIn)
        invert = invertIn.value;
    // At value 0.25 an inverted wipe is drawn at 0.75 and blended by one minus its alpha.
    const double progress = invert ? 1.0 - g.value : g.value;

    const std::int32_t index = wipe.value;
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (transitionList == nullptr || index < 0 || static_cast<std::size_t>(index) >= transitionList->size())
        return image;
    std::unique_ptr<Media::ResourceBuffer> mask;
    (*transitionList)[static_cast<std::size_t>(index)].createImage(
        mask, image->getWidth(), image->getHeight(), static_cast<float>(progress),
        static_cast<std::int32_t>(std::lround(blur.getLimitedValue(object))), keepAspect.value);
    if (!mask)
        return image;
    Resource::ResourceService& resources = Resource::ResourceService::Get();
    const auto* blend = resources.blendStateList[invert ? kInvertBlend : kKeepBlend].createResource();
    resources.shaderList.copyShader.drawResourceToResourceNoConstant(*image, *mask, blend);
    return image;
}

} // namespace Effect
