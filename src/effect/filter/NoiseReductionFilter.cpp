/*
 * Smooths the picture with a single shader pass that visits a square of texels around each pixel.
 * valuesAt turns the settings into the radius, weight and limit that the shader takes, and both
 * describeVideo and filterVideo go through it, so the key matches what is drawn. The cost grows
 * with the square of the radius, which is why the draw is split into pieces.
 */
#include "effect/filter/NoiseReductionFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <fmt/xchar.h>

#include <cmath>

namespace Effect {

NoiseReductionFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "noiseReductionShader");
}

NoiseReductionFilter::NoiseReductionFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"加工";
}

std::shared_ptr<EffectBase> NoiseReductionFilter::create()
{
    return std::make_shared<NoiseReductionFilter>();
}

void NoiseReductionFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void NoiseReductionFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<NoiseReductionFilter&>(prototype).resource_;
}

NoiseReductionFilter::Values NoiseReductionFilter::valuesAt(Render::RenderObject& object)
{
    Values values{};
    // Rounded before the side is computed, so the weight fits the whole number of texels the
    // shader is told to visit.
    values.range = static_cast<std::int32_t>(std::lround(range.getLimitedValue(object)));
    const auto side = static_cast<float>(2 * values.range + 1);
    // The sum of the pulls becomes a mean over the whole square.
    values.level = static_cast<float>(strength.getLimitedValue(object) * 0.01) / (side * side);
    values.limit = static_cast<float>(threshold.getLimitedValue(object) * 0.001953125);
    return values;
}

bool NoiseReductionFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    const Values values = valuesAt(object);
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}", kName, values.range, values.level, values.limit);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> NoiseReductionFilter::filterVideo(Render::RenderObject& object,
                                                                         std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::NoiseReductionFilter::filterVideo");
    const Values values = valuesAt(object);
    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    // The shader list's constants are shared with other passes, so old values are cleared before
    // these three are set and uploaded.
    shaders.constants = {};
    shaders.constants.setInt(0, values.range);
    shaders.constants.setFloat(1, values.level);
    shaders.constants.setFloat(2, values.limit);
    shaders.uploadConstants();
    // The input must stay unchanged until the last piece is drawn, since later pieces still read
    // texels around their edges; hence the separate target.
    auto target = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    // The (2r + 1)² texels around each, drawn in strips that stop when the
    // frame is abandoned.
    const auto taps = static_cast<std::uint64_t>(2 * values.range + 1);
    // The last argument is the number of texels read per pixel, 25 for radius 2; it is multiplied
    // in 64 bits.
    resource_->pixelShader.drawResourceToResourceInPieces(*target, *image, shaders.constantBuffer, nullptr, taps * taps);
    return target;
}

} // namespace Effect
