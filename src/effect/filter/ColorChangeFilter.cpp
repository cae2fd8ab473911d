/*
 * Recolours the part of a picture that lies near one colour. filterVideo has the registered
 * ChromaKeyFilter build and smooth a key map, then draws picture and map through its own shader
 * into a new buffer. makeConstants supplies the numbers for both that draw and describeVideo's
 * key, so the two agree. The GPU objects and the CPU copy of the constants sit in one resource
 * that instances share through shareResource, so the copy is refilled before each draw.
 */
#include "effect/filter/ColorChangeFilter.h"

#include "effect/filter/ChromaKeyFilter.h"
#include "effect/filter/ColorSpace.h"
#include "effect/filter/FilterPass.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>

namespace Effect {

ColorChangeFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "colorChangeShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

ColorChangeFilter::ColorChangeFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"色調整";
    // Until a colour to replace is chosen, filterVideo hands the picture back unchanged.
    beforeColor.unset = true;
}

std::shared_ptr<EffectBase> ColorChangeFilter::create()
{
    return std::make_shared<ColorChangeFilter>();
}

void ColorChangeFilter::createResource()
{
    // Dropped first, so that resource_ stays null when filter resources are unavailable.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void ColorChangeFilter::shareResource(EffectBase& prototype)
{
    // The reference cast throws std::bad_cast when the prototype is another kind of effect.
    resource_ = dynamic_cast<ColorChangeFilter&>(prototype).resource_;
}

ColorChangeFilter::CommonResource::Constants ColorChangeFilter::makeConstants(const Render::RenderObject& object) const
{
    CommonResource::Constants constants{};
    // Both colours through the colour lookup, so that 拡張色設定 applies.
    const auto before = colorToYuv(beforeColor.getColor(&object));
    const auto after = colorToYuv(afterColor.getColor(&object));
    constants.afterY = after[0];
    constants.afterU = after[1];
    constants.afterV = after[2];
    // The floor keeps the Y of a black source colour above zero: black gives 0.001.
    constants.beforeY = std::max(before[0], 0.001f);
    constants.beforeU = before[1];
    constants.beforeV = before[2];
    const std::int32_t n = roundBoundary(boundary.getLimitedValue(object));
    constants.range = n;
    // The box around a pixel is 2n + 1 texels wide: boundary 1 gives side 3 and divie 1/9,
    // boundary 8 gives side 17 and 1/289.
    const float side = static_cast<float>(2 * n + 1);
    constants.divie = 1.0f / (side * side);
    constants.correct = colorCorrect.value ? 1.0f : 0.0f;
    return constants;
}

bool ColorChangeFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    const auto c = makeConstants(object);
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, beforeColor.unset ? 1 : 0,
                       afterColor.unset ? 1 : 0, c.afterY, c.afterU, c.afterV, c.beforeY, c.beforeU, c.beforeV);
    // The hue and saturation ranges are not among this filter's constants but do shape the key
    // map, so they are added to the key separately.
    key += fmt::format(L"\x1f{}\x1f{}\x1f{}\x1f{}", c.range, c.correct, static_cast<float>(hueRange.getLimitedValue(object)),
                       static_cast<float>(saturationRange.getLimitedValue(object)));
    return true;
}

std::unique_ptr<Media::ResourceBuffer> ColorChangeFilter::filterVideo(Render::RenderObject& object,
                                                                      std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::ColorChangeFilter::filterVideo");
    if (beforeColor.unset || afterColor.unset)
        return image;
    auto* chromaKey = EffectService::getDefaultEffect<ChromaKeyFilter>();
    resource_->constants = makeConstants(object);
    const std::int32_t n = resource_->constants.range;
    // The boundary passed here is the one in this filter's constants, so map and conversion use
    // the same range. It must precede smoothDiffMap, which goes by the range that this call leaves
    // in the key filter's constants.
    auto map =
        chromaKey->createDiffMap(*image, beforeColor.getColor(&object), static_cast<float>(hueRange.getLimitedValue(object)),
                                 static_cast<float>(saturationRange.getLimitedValue(object)), n, false, false);
    map = chromaKey->smoothDiffMap(std::move(map));
    resource_->constantBuffer.update(&resource_->constants);
    // Bound only now, because both key-map calls leave the key filter's constants in slot 0, and
    // drawResource2ToResource is given no buffer of its own.
    bindPixelConstants(resource_->constantBuffer);
    auto target = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    resource_->pixelShader.drawResource2ToResource(*target, *image, *map, nullptr);
    return target;
}

} // namespace Effect
