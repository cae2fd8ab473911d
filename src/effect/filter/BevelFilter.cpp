/*
 * Shades a picture's edges in a single shader pass whose reach is limited by the picture's size.
 * The shader, its constant buffer and the CPU copy of the constants sit in one block that
 * instances share. filterVideo therefore sets every constant and uploads them right before its own
 * draw.
 */
#include "effect/filter/BevelFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

namespace Effect {

BevelFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "bevelShader");
    // Created without content; the update in filterVideo fills it before each draw.
    constantBuffer.create(nullptr, sizeof(Constants));
}

BevelFilter::BevelFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"装飾";
}

std::shared_ptr<EffectBase> BevelFilter::create()
{
    return std::make_shared<BevelFilter>();
}

void BevelFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void BevelFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<BevelFilter&>(prototype).resource_;
}

bool BevelFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // The values enter as filterVideo uses them, the width rounded and the others as float, so
    // widths of 4.3 and 4 share a key just as they share a result.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}", kName, std::lround(width.getLimitedValue(object)),
                       static_cast<float>(height.getLimitedValue(object)), static_cast<float>(angle.getValue(object)));
    return true;
}

std::unique_ptr<Media::ResourceBuffer> BevelFilter::filterVideo(Render::RenderObject& object,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    const std::int32_t halfWidth = static_cast<std::int32_t>(image->getWidth() / 2);
    const std::int32_t halfHeight = static_cast<std::int32_t>(image->getHeight() / 2);
    // A width of 20 on a 30 x 12 picture becomes min(20, 15, 6) = 6. Halves round down, so a
    // picture one pixel wide or high gives 0 and is returned unchanged.
    const auto n = std::min({static_cast<std::int32_t>(std::lround(width.getLimitedValue(object))), halfWidth, halfHeight});
    if (n <= 0)
        return image;
    requireFilterResource(resource_.get(), "Effect::BevelFilter::filterVideo");
    // The light comes from 角度; the angle's sign is turned for the screen.
    const float radians = static_cast<float>(angle.getValue(object)) * -0.017453292f;
    auto& c = resource_->constants;
    // An angle of 45 gives about (-0.707, 0.707), a step of length 1.
    c.step[0] = std::sin(radians);
    c.step[1] = std::cos(radians);
    c.sampleNum = n;
    // Sharing the height among the samples keeps the total independent of the width: height 1
    // gives 0.125 at n = 4 and 0.0625 at n = 8. The return above guarantees n is at least 1.
    c.depth = static_cast<float>(height.getLimitedValue(object) * 0.5 / n);
    resource_->constantBuffer.update(&c);
    auto target = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    // 2n + 1 reads a texel, drawn in strips that stop when the frame is
    // abandoned.
    resource_->pixelShader.drawResourceToResourceInPieces(*target, *image, resource_->constantBuffer, nullptr,
                                                          static_cast<std::uint64_t>(2 * n + 1));
    return target;
}

} // namespace Effect
