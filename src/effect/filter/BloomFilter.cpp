/*
 * Makes a picture glow: its bright parts become a separate light image, which may be filled with a
 * colour, is blurred at four radii and is drawn onto a copy of the picture. lightScale and
 * glowRadii turn the settings into the numbers for this and keep no state. The blurring is
 * borrowed from the registry's default BokashiFilter, so this filter relies on that instance.
 */
#include "effect/filter/BloomFilter.h"

#include "effect/filter/BokashiFilter.h"
#include "effect/filter/FilterPass.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>

namespace Effect {

BloomFilter::BloomFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    // Until a colour is chosen, filterVideo skips the fill and the light keeps the colours taken
    // from the picture.
    lightColor.unset = true;
    category = L"光効果";
}

std::shared_ptr<EffectBase> BloomFilter::create()
{
    return std::make_shared<BloomFilter>();
}

float BloomFilter::lightScale(double strength)
{
    float scale = static_cast<float>(strength) * 0.01f;
    // Strength 50 gives 0.625 and 100 gives 1.25, while 200 is raised from 2 to 4 and ends at 5.
    if (scale > 1.0f)
        scale += 2.0f * (scale - 1.0f);
    return scale * 1.25f;
}

std::array<std::int32_t, 4> BloomFilter::glowRadii(std::int32_t spread, std::int32_t speed)
{
    // Spread 250 gives 250, 125, 62, 31 at speed 0, four times 250 at speed 50, and 250, 275, 302,
    // 332 at speed 60. Each radius builds on the rounded one before it.
    const std::int64_t factor = static_cast<std::int64_t>(speed) + 50;
    std::array<std::int32_t, 4> radii{spread, 0, 0, 0};
    for (std::size_t i = 1; i < radii.size(); ++i)
        radii[i] = static_cast<std::int32_t>(factor * radii[i - 1] / 100);
    return radii;
}

std::unique_ptr<Media::ResourceBuffer> BloomFilter::filterVideo(Render::RenderObject& object,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    BokashiFilter* blur = EffectService::getDefaultEffect<BokashiFilter>();
    const float scale = lightScale(strength.getLimitedValue(object));
    auto light = drawBrightParts(*image, static_cast<float>(threshold.getLimitedValue(object) * 0.01), scale, scale);
    if (!lightColor.unset)
        drawFillColor(*light, lightColor.getColor(&object), 15);

    const std::int32_t radius = static_cast<std::int32_t>(std::lround(spread.getLimitedValue(object)));
    const std::int32_t speed = static_cast<std::int32_t>(std::lround(spreadSpeed.getLimitedValue(object)));
    std::unique_ptr<Media::ResourceBuffer> canvas;
    if (fixedSize.value) {
        canvas = image->clone();
    } else {
        // Radius 250 turns a 640 x 480 picture into a 1140 x 980 canvas with 250 pixels added on
        // each side.
        const auto grow = static_cast<std::uint32_t>(2 * radius);
        canvas = image->crop(image->getWidth() + grow, image->getHeight() + grow, radius, radius);
    }
    // The light and the canvas are made by now and nothing below reads the input, so it is
    // released before the blurs need their own images.
    image.reset();

    // Four glows of shrinking (or, at speed 50 and above, steady or growing)
    // radius, each from the unblurred light; the last takes the light itself.
    const std::int32_t mode = fixedSize.value ? BokashiFilter::kModeKeepTransparent : BokashiFilter::kModeGrow;
    const auto radii = glowRadii(radius, speed);
    for (std::size_t i = 0; i < radii.size(); ++i) {
        auto source = i + 1 < radii.size() ? light->clone() : std::move(light);
        auto glow = blur->drawBlur(std::move(source), radii[i], 0.0f, mode);
        // Centring keeps a glow over the picture even where its size differs from the canvas.
        drawCentred(*canvas, *glow, 12);
    }
    return canvas;
}

bool BloomFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    const Media::ColorF color = lightColor.getColor(&object);
    // The unset flag goes in beside the components, since a chosen colour could have the same ones
    // as the unset state and still draw differently.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{},{},{}\x1f{}", kName, strength.getLimitedValue(object),
                       spread.getLimitedValue(object), threshold.getLimitedValue(object), spreadSpeed.getLimitedValue(object),
                       lightColor.unset ? 1 : 0, color.r, color.g, color.b, fixedSize.value ? 1 : 0);
    return true;
}

} // namespace Effect
