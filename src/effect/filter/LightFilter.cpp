#include "effect/filter/LightFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>

namespace Effect {

namespace {

constexpr const char* kShaderNames[6] = {
    "lightHorizontalGrowShader", "lightVerticalGrowShader",     "lightInnerApplyShader",
    "lightInnerExtractShader",   "lightInnerExtractBackShader", "lightInnerApplyBackShader",
};

} // namespace

LightFilter::CommonResource::CommonResource()
{
    for (std::size_t i = 0; i < pixelShader.size(); ++i)
        loadFilterShader(pixelShader[i], kShaderNames[i]);
    constantBuffer.create(nullptr, sizeof(Constants));
}

LightFilter::LightFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"光効果";
}

std::shared_ptr<EffectBase> LightFilter::create()
{
    return std::make_shared<LightFilter>();
}

void LightFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void LightFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<LightFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> LightFilter::filterVideo(Render::RenderObject& object,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::LightFilter::filterVideo");
    const float scale = static_cast<float>(strength.getLimitedValue(object)) * 0.01f;
    const auto radius = static_cast<std::int32_t>(std::lround(spread.getLimitedValue(object)));
    const float share = static_cast<float>(ratio.getLimitedValue(object)) * 0.01f;
    float inner = scale;
    float outer = scale;
    if (share > 0)
        inner = (1.0f - share) * scale;
    else if (share < 0)
        outer = (1.0f + share) * scale;

    auto& constants = resource_->constants;
    const Media::ColorF rgba = color.getColor(&object);
    constants.color[0] = rgba.r;
    constants.color[1] = rgba.g;
    constants.color[2] = rgba.b;
    constants.color[3] = rgba.a;
    constants.range = radius;
    const float window = static_cast<float>(2 * radius + 1);
    const auto reads = static_cast<std::uint64_t>(2 * radius + 1);
    auto& shaders = resource_->pixelShader;
    auto& blends = Resource::ResourceService::Get().blendStateList;
    const std::uint32_t width = image->getWidth();
    const std::uint32_t height = image->getHeight();

    if (inner > 0) {
        // The vertical sum of the alphas (or of 1 − alpha for the
        // backlight), then its horizontal sum added where the picture is
        // opaque (entry 19 keeps the picture's alpha). Beyond the picture
        // the alpha counts as 0 in both directions, so the backlight's
        // horizontal sum takes the columns outside as fully lit.
        constants.divive = 1.0f / window;
        resource_->constantBuffer.update(&constants);
        std::size_t extract = 4;
        std::size_t apply = 5;
        if (!backlight.value) {
            inner *= 0.5f;
            extract = 3;
            apply = 2;
        }
        auto light = Media::ResourceBuffer::makeForOverwrite(width, height);
        // Each of the light's passes reads 2R + 1 texels a texel: drawn in
        // strips that stop when the frame is abandoned.
        shaders[extract].drawResourceToResourceInPieces(*light, *image, resource_->constantBuffer, nullptr, reads);
        constants.divive = inner / window;
        resource_->constantBuffer.update(&constants);
        shaders[apply].drawResourceToResourceInPieces(*image, *light, resource_->constantBuffer,
                                                      blends[19].createResource(), reads);
    }
    if (outer > 0) {
        // The halo: the alpha's box sum over an image grown by R on every
        // side, the picture laid over it.
        const auto grow = static_cast<std::uint32_t>(2 * radius);
        constants.divive = 1.0f / window;
        resource_->constantBuffer.update(&constants);
        auto column = Media::ResourceBuffer::makeForOverwrite(width, height + grow);
        shaders[1].drawResourceToResourceInPieces(*column, *image, resource_->constantBuffer, nullptr, reads);
        constants.divive = outer / window;
        resource_->constantBuffer.update(&constants);
        auto halo = Media::ResourceBuffer::makeForOverwrite(width + grow, column->getHeight());
        shaders[0].drawResourceToResourceInPieces(*halo, *column, resource_->constantBuffer, nullptr, reads);
        column.reset();
        drawExpand(*halo, *image, -radius, -radius, 0);
        image = std::move(halo);
    }
    return image;
}

bool LightFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    const Media::ColorF rgba = color.getColor(&object);
    key +=
        fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{},{},{}", kName, strength.getLimitedValue(object),
                    spread.getLimitedValue(object), ratio.getLimitedValue(object), backlight.value ? 1 : 0, rgba.r, rgba.g, rgba.b);
    return true;
}

} // namespace Effect
