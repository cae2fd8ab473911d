/*
 * Keys a colour out of a picture in up to four draws. createDiffMap turns the picture into a map
 * from the key colour and the ranges, smoothDiffMap averages that map over a square when a
 * boundary is set, and filterVideo applies it to the original picture. The stages are tied
 * together by the shared resource: createDiffMap fills the constants, and the later ones read them
 * from there or from the still bound buffer, so they must run in that order without another use of
 * the resource between them.
 */
#include "effect/filter/ChromaKeyFilter.h"

#include "effect/filter/ColorSpace.h"
#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

// Used for both the cache key and the drawing, so the two agree on the boundary. Halves go away
// from zero: 2.5 becomes 3.
std::int32_t roundBoundary(double value)
{
    return static_cast<std::int32_t>(std::round(value));
}

// Derives the shader constants from the key's chroma, seen as an angle (hue) and a length
// (saturation) in the U/V plane.
ChromaKeyFilter::CommonResource::Constants chromaKeyConstants(const Media::ColorF& key, float hueRange,
                                                              float saturationRange, std::int32_t boundary,
                                                              bool correct, bool transparent)
{
    const auto yuv = colorToYuv(key);
    // A grey's U and V are float residues: taken as 0, so that its hue is 0
    // as the shader's is.
    const bool grey = std::fabs(yuv[1]) < 1e-6f && std::fabs(yuv[2]) < 1e-6f;
    const float u = grey ? 0.0f : yuv[1];
    const float v = grey ? 0.0f : yuv[2];
    ChromaKeyFilter::CommonResource::Constants constants{};
    // Dividing the angle by pi puts the hue between -1 and 1.
    constants.keyH = std::atan2(v, u) / std::numbers::pi_v<float>;
    // The floor keeps the saturation of a grey key above 0, and with it the width lenS computed
    // from it. keyU and keyV stay unfloored.
    constants.keyS = std::max(std::hypot(u, v), 0.001f);
    // The factor is 1/256, so a hue range of 24 becomes 0.09375. The saturation range is also
    // scaled by the key's own saturation: 96 with keyS 0.4 gives 0.15.
    constants.lenH = hueRange * 0.00390625f;
    constants.lenS = saturationRange * constants.keyS * 0.00390625f;
    constants.keyU = u;
    constants.keyV = v;
    constants.range = boundary;
    const float side = static_cast<float>(2 * boundary + 1);
    // Reciprocal of the number of texels in the averaging square: 1/9 for a boundary of 1, and 1
    // for a boundary of 0.
    constants.divie = 1.0f / (side * side);
    constants.correct = correct ? 1.0f : 0.0f;
    // Inverted compared with correct above: switching the option on stores 0.
    constants.transparent = transparent ? 0.0f : 1.0f;
    return constants;
}

ChromaKeyFilter::CommonResource::CommonResource()
{
    // The indices are not the running order: a smoothed key draws with 0, 3, 2 and then 1, and
    // without smoothing with 0 and 1.
    loadFilterShader(pixelShader[0], "chromaKeyDiffMapShader");
    loadFilterShader(pixelShader[1], "chromaKeyApplyShader");
    loadFilterShader(pixelShader[2], "chromaKeySmoothMapShader");
    loadFilterShader(pixelShader[3], "chromaKeyRowSumShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

ChromaKeyFilter::ChromaKeyFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"抽出";
    // No key is chosen at first, and filterVideo hands the picture back unchanged while this
    // holds.
    keyColor.unset = true;
}

std::shared_ptr<EffectBase> ChromaKeyFilter::create()
{
    return std::make_shared<ChromaKeyFilter>();
}

void ChromaKeyFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void ChromaKeyFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<ChromaKeyFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> ChromaKeyFilter::createDiffMap(const Media::ResourceBuffer& image,
                                                                      const Media::ColorF& key, float hueRange,
                                                                      float saturationRange, std::int32_t boundary,
                                                                      bool correct, bool transparent)
{
    requireFilterResource(resource_.get(), "Effect::ChromaKeyFilter::createDiffMap");
    // Kept in the resource and not just uploaded, because smoothDiffMap reads the range from this
    // CPU copy.
    resource_->constants = chromaKeyConstants(key, hueRange, saturationRange, boundary, correct, transparent);
    resource_->constantBuffer.update(&resource_->constants);
    auto map = Media::ResourceBuffer::makeForOverwrite(image.getWidth(), image.getHeight());
    resource_->pixelShader[0].drawResourceToResource(*map, image, resource_->constantBuffer, nullptr);
    return map;
}

// Splits the square average into a row pass and a column pass. For a boundary of 5 that is 11 and
// 12 reads a texel in place of 121. Takes ownership of the map and returns the same one when there
// is nothing to smooth.
std::unique_ptr<Media::ResourceBuffer> ChromaKeyFilter::smoothDiffMap(std::unique_ptr<Media::ResourceBuffer> map)
{
    requireFilterResource(resource_.get(), "Effect::ChromaKeyFilter::smoothDiffMap");
    if (resource_->constants.range <= 0)
        return map;
    const std::uint32_t w = map->getWidth();
    const std::uint32_t h = map->getHeight();
    // A float target, since a sum over a row of 2n + 1 values can go past 1 and would be cut off
    // in a normalised format.
    Media::ResourceBuffer rows(w, h, Media::DxgiFormat::R32_FLOAT);
    // 2 × 境界補正 + 1 reads a texel each way, in strips that stop when the
    // frame is abandoned.
    const auto reads = static_cast<std::uint64_t>(2 * resource_->constants.range + 1);
    resource_->pixelShader[3].drawResourceToResourceInPieces(rows, *map, resource_->constantBuffer, nullptr, reads);
    auto smoothed = Media::ResourceBuffer::makeForOverwrite(w, h);
    // The two-picture draw has no constant buffer parameter and uses whatever is bound.
    bindPixelConstants(resource_->constantBuffer);
    resource_->pixelShader[2].drawResource2ToResourceInPieces(*smoothed, *map, rows, nullptr, reads + 1);
    return smoothed;
}

bool ChromaKeyFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // The key's own bytes: 拡張色設定 does not reach it.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, keyColor.unset ? 1 : 0, keyColor.red, keyColor.green,
                       keyColor.blue);
    key += fmt::format(L"\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", static_cast<float>(hueRange.getLimitedValue(object)),
                       static_cast<float>(saturationRange.getLimitedValue(object)), roundBoundary(boundary.getLimitedValue(object)),
                       colorCorrect.value ? 1 : 0, transparentCorrect.value ? 1 : 0);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> ChromaKeyFilter::filterVideo(Render::RenderObject& object,
                                                                    std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::ChromaKeyFilter::filterVideo");
    if (keyColor.unset)
        return image;
    const std::int32_t n = roundBoundary(boundary.getLimitedValue(object));
    // Bytes scaled to 0 to 1, so 255 becomes exactly 1.
    const Media::ColorF key{keyColor.red / 255.0f, keyColor.green / 255.0f, keyColor.blue / 255.0f, 1.0f};
    auto map = createDiffMap(*image, key, static_cast<float>(hueRange.getLimitedValue(object)),
                             static_cast<float>(saturationRange.getLimitedValue(object)), n, colorCorrect.value,
                             transparentCorrect.value);
    // With a boundary of 0 this passes the map straight through, and the binding the last draw
    // relies on is then the one from createDiffMap.
    map = smoothDiffMap(std::move(map));
    auto target = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    // The key map's constants are still bound at slot 0.
    resource_->pixelShader[1].drawResource2ToResource(*target, *image, *map, nullptr);
    return target;
}

} // namespace Effect
