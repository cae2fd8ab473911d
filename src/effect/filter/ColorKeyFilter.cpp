/*
 * Fades out the pixels near a key colour by multiplying a key map into the picture. filterVideo
 * first draws the map from the picture, then blends it back onto that same picture, either
 * directly or, with a boundary above 0, averaged over a box by a row pass and a column pass.
 * makeConstants feeds both the shaders and describeVideo's key. The shaders and constants live in
 * a resource shared between instances, so the constants are refilled before each use.
 */
#include "effect/filter/ColorKeyFilter.h"

#include "effect/filter/ChromaKeyFilter.h"
#include "effect/filter/ColorSpace.h"
#include "effect/filter/FilterPass.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Effect {

ColorKeyFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader[0], "colorKeyMapShader");
    loadFilterShader(pixelShader[1], "colorKeySmoothShader");
    loadFilterShader(pixelShader[2], "colorKeyRowSumShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

ColorKeyFilter::ColorKeyFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"抽出";
    // Without a chosen key colour filterVideo returns the picture untouched.
    keyColor.unset = true;
}

std::shared_ptr<EffectBase> ColorKeyFilter::create()
{
    return std::make_shared<ColorKeyFilter>();
}

void ColorKeyFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void ColorKeyFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<ColorKeyFilter&>(prototype).resource_;
}

ColorKeyFilter::CommonResource::Constants ColorKeyFilter::makeConstants(const Render::RenderObject& object) const
{
    CommonResource::Constants constants{};
    // The key's own bytes.
    const auto key = colorToYuv({keyColor.red / 255.0f, keyColor.green / 255.0f, keyColor.blue / 255.0f, 1.0f});
    for (int i = 0; i < 3; ++i)
        constants.key[i] = key[i];
    // The factor is 1/4096, so the item's full range of 4096 becomes 1 and the default 400 becomes
    // 0.09765625.
    constants.len[0] = static_cast<float>(luminanceRange.getLimitedValue(object)) * 0.000244140625f;
    constants.len[1] = static_cast<float>(colorRange.getLimitedValue(object)) * 0.000244140625f;
    // U and V share one tolerance, which is why describeVideo writes len[1] and leaves len[2] out.
    constants.len[2] = constants.len[1];
    const std::int32_t n = roundBoundary(boundary.getLimitedValue(object));
    constants.range = n;
    // Boundary 1 averages 3 × 3 texels, divie 1/9; the maximum of 80 averages 161 × 161, divie
    // 1/25921.
    const float side = static_cast<float>(2 * n + 1);
    constants.divie = 1.0f / (side * side);
    return constants;
}

bool ColorKeyFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    const auto c = makeConstants(object);
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, keyColor.unset ? 1 : 0, c.key[0],
                       c.key[1], c.key[2], c.len[0], c.len[1], c.range, c.divie);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> ColorKeyFilter::filterVideo(Render::RenderObject& object,
                                                                   std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::ColorKeyFilter::filterVideo");
    if (keyColor.unset)
        return image;
    resource_->constants = makeConstants(object);
    resource_->constantBuffer.update(&resource_->constants);
    const std::uint32_t w = image->getWidth();
    const std::uint32_t h = image->getHeight();
    // The map needs a buffer of its own and must be complete before the blend, because the picture
    // is both its source and the final target.
    Media::ResourceBuffer map(w, h, Media::Direct3DService::Get().maskFormat);
    resource_->pixelShader[0].drawResourceToResource(map, *image, resource_->constantBuffer, nullptr);
    // Target colour and alpha multiplied by the key map's alpha.
    auto& resources = Resource::ResourceService::Get();
    const auto* multiply = resources.blendStateList[8].createResource();
    // Two passes keep a wide box affordable: at boundary 80 each pass sums 161 texels per pixel,
    // where a single pass would read 25921.
    if (resource_->constants.range > 0) {
        // The smoothing's box sum in two passes: each row's, then down the
        // column.
        Media::ResourceBuffer rows(w, h, Media::DxgiFormat::R32_FLOAT);
        // 2 × 境界補正 + 1 reads a texel each, in strips that stop when the
        // frame is abandoned.
        const auto reads = static_cast<std::uint64_t>(2 * resource_->constants.range + 1);
        resource_->pixelShader[2].drawResourceToResourceInPieces(rows, map, resource_->constantBuffer, nullptr, reads);
        // The two-input draw takes no constant buffer, so the constants are bound by hand before
        // it.
        bindPixelConstants(resource_->constantBuffer);
        // One read more than the row pass, for the key map itself in slot 0 beside the row sums in
        // slot 1.
        resource_->pixelShader[1].drawResource2ToResourceInPieces(*image, map, rows, multiply, reads + 1);
    } else {
        resources.shaderList.copyShader.drawResourceToResourceNoConstant(*image, map, multiply);
    }
    return image;
}

} // namespace Effect
