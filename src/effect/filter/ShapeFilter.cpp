/*
 * Sharpens in two steps: the shared blur effect softens a clone of the picture, then one shader
 * pass combines the untouched picture with that clone into a new buffer. The shader is loaded once
 * in createResource and handed to further instances through shareResource. describeVideo and
 * filterVideo derive level and radius by the same formulas, and the two must change together.
 */
#include "effect/filter/ShapeFilter.h"

#include "effect/filter/BokashiFilter.h"
#include "effect/filter/FilterPass.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <fmt/xchar.h>

#include <cmath>

namespace Effect {

ShapeFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "sharpenShader");
}

ShapeFilter::ShapeFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"加工";
}

std::shared_ptr<EffectBase> ShapeFilter::create()
{
    return std::make_shared<ShapeFilter>();
}

void ShapeFilter::createResource()
{
    // Dropping the old resource first leaves resource_ null when filter resources are unavailable.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void ShapeFilter::shareResource(EffectBase& prototype)
{
    // The cast is to a reference, so a prototype of another type throws std::bad_cast.
    resource_ = dynamic_cast<ShapeFilter&>(prototype).resource_;
}

bool ShapeFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // The key holds the values the pass really uses, after scaling and rounding: strength 50 and
    // range 5 give 0.5 and 5, split by the separator 0x1f.
    key += fmt::format(L"{}\x1f{}\x1f{}", kName, static_cast<float>(strength.getLimitedValue(object) * 0.01),
                       std::lround(range.getLimitedValue(object)));
    return true;
}

std::unique_ptr<Media::ResourceBuffer> ShapeFilter::filterVideo(Render::RenderObject& object,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::ShapeFilter::filterVideo");
    const auto r = static_cast<std::int32_t>(std::lround(range.getLimitedValue(object)));
    // drawBlur takes ownership of its input, hence the clone: image is still needed as the first
    // source of the final pass.
    std::unique_ptr<Media::ResourceBuffer> blurred = EffectService::getDefaultEffect<BokashiFilter>()->drawBlur(
        image->clone(), r, 0.0f, BokashiFilter::kModeKeepRepeat);
    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    // The constants are shared with other passes, so they are cleared, set and uploaded before the
    // draw; 強さ 800 arrives as 8.0.
    shaders.constants = {};
    shaders.constants.setFloat(0, static_cast<float>(strength.getLimitedValue(object) * 0.01));
    shaders.uploadConstants();
    bindPixelConstants(shaders.constantBuffer);
    auto target = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    resource_->pixelShader.drawResource2ToResource(*target, *image, *blurred, nullptr);
    return target;
}

} // namespace Effect
