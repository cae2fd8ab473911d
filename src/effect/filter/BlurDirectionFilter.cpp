/*
 * Smears a picture along one line by running a single pixel shader pass over it. filterVideo turns
 * range and angle into a direction vector, sizes the target, fills the constants and draws. The
 * shader and constant buffer live in a resource that createResource builds on one instance and
 * shareResource hands to others, so one of the two has to run before filterVideo. Because the
 * constants are shared too, filterVideo writes each used field again before it draws.
 */
#include "effect/filter/BlurDirectionFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"

#include <algorithm>
#include <cmath>

namespace Effect {

BlurDirectionFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "blurDirectionShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

BlurDirectionFilter::BlurDirectionFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"ぼかし";
}

std::shared_ptr<EffectBase> BlurDirectionFilter::create()
{
    return std::make_shared<BlurDirectionFilter>();
}

void BlurDirectionFilter::createResource()
{
    // Dropped first, so that resource_ stays null, not stale, when filter resources are
    // unavailable.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void BlurDirectionFilter::shareResource(EffectBase& prototype)
{
    // The reference cast throws std::bad_cast if the prototype is another kind of effect.
    resource_ = dynamic_cast<BlurDirectionFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> BlurDirectionFilter::filterVideo(Render::RenderObject& object,
                                                                        std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::BlurDirectionFilter::filterVideo");
    // Neither value is rounded.
    const float blurRange = static_cast<float>(range.getLimitedValue(object));
    const float degrees = static_cast<float>(angle.getValue(object));
    if (blurRange <= 0)
        return image->clone();
    // An angle of 0 blurs vertically.
    const float radians = degrees * 0.017453292f;
    // The vector is one arm of the blur. Range 20 at 90 degrees gives dx = −20 and dy near 0, and
    // the target becomes 40 pixels wider.
    const float dx = -std::sin(radians) * blurRange;
    const float dy = std::cos(radians) * blurRange;

    const std::uint32_t width = image->getWidth();
    const std::uint32_t height = image->getHeight();
    std::uint32_t targetWidth = width;
    std::uint32_t targetHeight = height;
    if (!fixedSize.value) {
        // At 90 degrees the cosine's float remainder still rounds up to a
        // pixel on each side; the growth is even, so the centre stays.
        targetWidth += 2 * static_cast<std::uint32_t>(std::ceil(std::fabs(dx)));
        targetHeight += 2 * static_cast<std::uint32_t>(std::ceil(std::fabs(dy)));
        targetWidth = std::min(targetWidth, Media::ResourceBuffer::maxSide);
        targetHeight = std::min(targetHeight, Media::ResourceBuffer::maxSide);
    }
    const float diagonal = std::hypot(static_cast<float>(width), static_cast<float>(height));
    // About one sample per pixel of range, but at least 5 and no more than the diagonal calls for.
    // Range 2 takes 5 samples 0.4 pixels apart; range 1000 on a 300 × 400 picture takes 500, 2
    // pixels apart.
    const std::int32_t samples = std::max(5, static_cast<std::int32_t>(std::ceil(std::min(blurRange, diagonal))));

    auto& constants = resource_->constants;
    // Taken from the final target size, so the picture stays centred even where maxSide cut the
    // growth. Width 100 in a target of 140 gives −20.
    constants.offset[0] = (static_cast<float>(width) - static_cast<float>(targetWidth)) * 0.5f;
    constants.offset[1] = (static_cast<float>(height) - static_cast<float>(targetHeight)) * 0.5f;
    constants.step[0] = dx / static_cast<float>(samples);
    constants.step[1] = dy / static_cast<float>(samples);
    constants.stepRatio = 1.0f;
    constants.sampleNum = samples;
    resource_->constantBuffer.update(&constants);

    // Every texel reads 2 × samples − 1 source texels (up to 1999): over a
    // large picture minutes of the software GPU's work, drawn in strips that
    // stop when the frame is abandoned.
    auto target = std::make_unique<Media::ResourceBuffer>(targetWidth, targetHeight);
    resource_->pixelShader.drawResourceToResourceInPieces(*target, *image, resource_->constantBuffer, nullptr,
                                                          static_cast<std::uint64_t>(2 * samples - 1));
    return target;
}

} // namespace Effect
