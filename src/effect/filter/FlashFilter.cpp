/*
 * Makes a flash by having the registry's blur prototype draw a radial blur of the picture, which
 * is then tinted, dimmed and combined with the picture. The order matters: tint and strength are
 * applied while the flash is still alone, so the picture drawn in afterwards keeps its own colour
 * and brightness.
 */
#include "effect/filter/FlashFilter.h"

#include "effect/EffectSourceTables.h"
#include "effect/filter/BlurFilter.h"
#include "effect/filter/FilterPass.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <cmath>

namespace Effect {

namespace {

EffectItemSelect::SharedList& placementList()
{
    // Built on the first call and then shared by the filters constructed later.
    static EffectItemSelect::SharedList list = makeSelectList(SourceTables::lightPlacement());
    return list;
}

} // namespace

FlashFilter::FlashFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video),
      placement(items, L"合成モード", kFront, placementList())
{
    // Without a light colour the tint pass is skipped and the flash keeps the picture's colours.
    lightColor.unset = true;
    category = L"光効果";
}

std::shared_ptr<EffectBase> FlashFilter::create()
{
    return std::make_shared<FlashFilter>();
}

std::unique_ptr<Media::ResourceBuffer> FlashFilter::filterVideo(Render::RenderObject& object,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    BlurFilter* radial = EffectService::getDefaultEffect<BlurFilter>();
    float localX = 0.0f;
    float localY = 0.0f;
    auto flash = radial->drawRadialBlur(*image, localX, localY, kFlashRange, static_cast<float>(x.getLimitedValue(object)),
                                        static_cast<float>(y.getLimitedValue(object)), fixedSize.value);
    object.centerX += localX;
    object.centerY += localY;
    // The expand offset that puts the picture where it lies in the flash
    // (minus its position there), rounded half away from zero.
    const auto dx = static_cast<std::int32_t>(
        std::lround((static_cast<float>(image->getWidth()) - static_cast<float>(flash->getWidth())) * 0.5f - localX));
    // With a picture 100 high, a flash 300 high and localY 20 this gives -120, so row 120 of the
    // flash takes the picture's row 0.
    const auto dy = static_cast<std::int32_t>(
        std::lround((static_cast<float>(image->getHeight()) - static_cast<float>(flash->getHeight())) * 0.5f - localY));

    if (!lightColor.unset)
        drawFillColor(*flash, lightColor.getColor(&object), 15);
    const float scale = static_cast<float>(strength.getLimitedValue(object)) * 0.01f;
    // At full strength the pass would multiply by 1, so it is left out.
    if (scale < 1.0f)
        drawFillColor(*flash, Media::ColorF{0.0f, 0.0f, 0.0f, scale}, 8); // entry 8 reads the alpha alone
    // With kLightOnly neither branch runs and the flash is returned by itself.
    if (placement.value == kFront)
        drawExpand(*flash, *image, dx, dy, 13);
    else if (placement.value == kBehind)
        drawExpand(*flash, *image, dx, dy, 0);
    return flash;
}

} // namespace Effect
