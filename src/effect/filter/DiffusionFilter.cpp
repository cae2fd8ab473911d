/*
 * Blurs a copy of the picture, puts the picture on a canvas of the blurred copy's size, and blends
 * the diffusion pass over that canvas. The blur comes from the default BokashiFilter in
 * EffectService, while the blending pass uses this filter's own shared shader, which must be in
 * place before filterVideo runs. The strength and the offset between the two images travel in the
 * shader list's shared constants.
 */
#include "effect/filter/DiffusionFilter.h"

#include "effect/filter/BokashiFilter.h"
#include "effect/filter/FilterPass.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>

namespace Effect {

DiffusionFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "diffusionShader");
}

DiffusionFilter::DiffusionFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"光効果";
}

std::shared_ptr<EffectBase> DiffusionFilter::create()
{
    return std::make_shared<DiffusionFilter>();
}

void DiffusionFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void DiffusionFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<DiffusionFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> DiffusionFilter::filterVideo(Render::RenderObject& object,
                                                                    std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::DiffusionFilter::filterVideo");
    BokashiFilter* blur = EffectService::getDefaultEffect<BokashiFilter>();
    const auto radius = static_cast<std::int32_t>(std::lround(spread.getLimitedValue(object)));
    const std::int32_t mode = fixedSize.value ? BokashiFilter::kModeKeepTransparent : BokashiFilter::kModeGrow;
    // The blur consumes its input, so it gets a clone: the picture itself is still needed for the
    // canvas and as the pass's second texture.
    auto blurred = blur->drawBlur(image->clone(), radius, 0.0f, mode);

    // Signed sizes are needed because the differences below are also taken as negative numbers.
    const auto width = static_cast<std::int32_t>(image->getWidth());
    const auto height = static_cast<std::int32_t>(image->getHeight());
    const auto blurredWidth = static_cast<std::int32_t>(blurred->getWidth());
    const auto blurredHeight = static_cast<std::int32_t>(blurred->getHeight());
    auto canvas = image->crop(blurred->getWidth(), blurred->getHeight(), (blurredWidth - width) / 2,
                              (blurredHeight - height) / 2);

    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    shaders.constants = {};
    // The negative of the crop offset above. Division truncates towards zero, so the two stay
    // exact opposites for odd differences too: 100 grown to 125 gives 12 there and −12 here.
    shaders.constants.setInt(0, (width - blurredWidth) / 2);
    shaders.constants.setInt(1, (height - blurredHeight) / 2);
    shaders.constants.setFloat(2, static_cast<float>(strength.getLimitedValue(object) * 0.01));
    shaders.uploadConstants();
    bindPixelConstants(shaders.constantBuffer);
    auto& over = Resource::ResourceService::Get().blendStateList[0];
    // The canvas already holds the picture, so the pass is blended onto it instead of replacing
    // it.
    resource_->pixelShader.drawResource2ToResource(*canvas, *blurred, *image, over.createResource());
    return canvas;
}

bool DiffusionFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}", kName, strength.getLimitedValue(object), spread.getLimitedValue(object),
                       fixedSize.value ? 1 : 0);
    return true;
}

} // namespace Effect
