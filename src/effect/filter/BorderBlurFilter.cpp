/*
 * Softens a picture at constant size in one of two ways, chosen by the alphaBorder item: a single
 * edge-fade draw, or three draws that average the alpha vertically, then horizontally, and combine
 * the result with the untouched picture. The range and aspect items become a horizontal and a
 * vertical reach, passed to the shaders through the shader list's shared constants. Shaders must
 * be loaded by createResource or taken over by shareResource before filterVideo runs.
 */
#include "effect/filter/BorderBlurFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"

#include <algorithm>
#include <cmath>

namespace Effect {

BorderBlurFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader[0], "borderBlurEdgeShader");
    loadFilterShader(pixelShader[1], "borderBlurCombineShader");
    loadFilterShader(pixelShader[2], "borderBlurMaskHorizontalShader");
    loadFilterShader(pixelShader[3], "borderBlurMaskVerticalShader");
}

BorderBlurFilter::BorderBlurFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"ぼかし";
}

std::shared_ptr<EffectBase> BorderBlurFilter::create()
{
    return std::make_shared<BorderBlurFilter>();
}

void BorderBlurFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void BorderBlurFilter::shareResource(EffectBase& prototype)
{
    // The reference cast throws std::bad_cast for a prototype of another filter type, so a
    // mismatch cannot leave a wrong pointer here.
    resource_ = dynamic_cast<BorderBlurFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> BorderBlurFilter::filterVideo(Render::RenderObject& object,
                                                                     std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::BorderBlurFilter::filterVideo");
    const std::int32_t r = static_cast<std::int32_t>(std::lround(range.getLimitedValue(object)));
    const float ratio = static_cast<float>(aspect.getLimitedValue(object) * 0.01);
    std::int32_t rangeH = r;
    std::int32_t rangeV = r;
    // The aspect only ever shortens one axis: positive values cut the vertical reach, negative
    // ones the horizontal. With range 5 and aspect 50, rangeV is 2.5 truncated to 2 while rangeH
    // stays 5; at 100 rangeV is 0.
    if (ratio > 0)
        rangeV = std::max(static_cast<std::int32_t>((1.0f - ratio) * static_cast<float>(r)), 0);
    else if (ratio < 0)
        rangeH = std::max(static_cast<std::int32_t>((1.0f + ratio) * static_cast<float>(r)), 0);

    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    // The constants belong to the shared list, so they are cleared of another user's values first.
    shaders.constants = {};
    shaders.constants.setInt(0, rangeH);
    shaders.constants.setInt(1, rangeV);
    // Reciprocal of the box width, 1/11 for a reach of 5; a reach of 0 gives 1, so the division is
    // always defined.
    shaders.constants.setFloat(2, 1.0f / static_cast<float>(2 * rangeH + 1));
    shaders.constants.setFloat(3, 1.0f / static_cast<float>(2 * rangeV + 1));
    shaders.uploadConstants();

    const std::uint32_t width = image->getWidth();
    const std::uint32_t height = image->getHeight();
    auto output = std::make_unique<Media::ResourceBuffer>(width, height);
    if (!alphaBorder.value) {
        resource_->pixelShader[0].drawResourceToResource(*output, *image, shaders.constantBuffer, nullptr);
        return output;
    }
    // The alpha's box average (vertical, then horizontal), then the picture
    // kept where that average is high enough for its own alpha. The box
    // passes, of up to 2001 reads a texel, stop when the frame is abandoned.
    if (!resource_->pixelShader[3].drawResourceToResourceInPieces(*output, *image, shaders.constantBuffer, nullptr,
                                                                  static_cast<std::uint64_t>(2 * rangeV + 1)))
        return output;
    // Until the combine pass, output is only scratch space holding the vertical average; mask must
    // be filled from it before output is drawn over.
    Media::ResourceBuffer mask(width, height);
    if (!resource_->pixelShader[2].drawResourceToResourceInPieces(mask, *output, shaders.constantBuffer, nullptr,
                                                                  static_cast<std::uint64_t>(2 * rangeH + 1)))
        return output;
    resource_->pixelShader[1].drawResource2ToResource(*output, *image, mask, nullptr);
    return output;
}

} // namespace Effect
