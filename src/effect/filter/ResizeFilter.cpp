/*
 * Scales the picture through passes borrowed from the shared shader list. ratioFor reduces the
 * percent and pixel settings to one factor per axis, and filterVideo uses these to pass the
 * picture through, drop it or draw it at a new size. describeVideo writes the same settings into a
 * key, so a setting that changes the result belongs in both places.
 */
#include "effect/filter/ResizeFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

constexpr std::size_t kSamplerLinearClamp = 1;
constexpr std::size_t kSamplerPointClamp = 6;

// A side scaled by ratio, rounded half away from zero and kept within the
// largest texture side.
std::int64_t scaledSide(std::uint32_t side, float ratio)
{
    // Half a pixel goes up: 101 at 0.5 is 50.5 and becomes 51. One pixel at 0.3 becomes 0, which
    // filterVideo treats as nothing to draw.
    const double scaled = std::round(static_cast<double>(static_cast<float>(side) * ratio));
    return static_cast<std::int64_t>(std::min(scaled, static_cast<double>(Media::ResourceBuffer::maxSide)));
}

} // namespace

ResizeFilter::ResizeFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"変形";
}

std::shared_ptr<EffectBase> ResizeFilter::create()
{
    return std::make_shared<ResizeFilter>();
}

// 拡大率 multiplies the pixel sizes too: asking for 1920 pixels from a picture 960 wide gives 2, and
// 拡大率 50 brings that back to 1.
ResizeFilter::Ratio ResizeFilter::ratioFor(Render::RenderObject& object, std::uint32_t width, std::uint32_t height)
{
    const auto s = static_cast<float>(scale.getLimitedValue(object)) * 0.01f;
    float rx;
    float ry;
    if (pixels.value) {
        rx = std::round(static_cast<float>(x.getLimitedValue(object))) / static_cast<float>(width);
        ry = std::round(static_cast<float>(y.getLimitedValue(object))) / static_cast<float>(height);
    } else {
        rx = static_cast<float>(x.getLimitedValue(object)) * 0.01f;
        ry = static_cast<float>(y.getLimitedValue(object)) * 0.01f;
    }
    return {s * rx, s * ry};
}

bool ResizeFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // Appended to what key already holds. The separator keeps neighbouring numbers apart, so 1 and
    // 23 cannot read like 12 and 3.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, scale.getLimitedValue(object), x.getLimitedValue(object),
                       y.getLimitedValue(object), nearest.value ? 1 : 0, pixels.value ? 1 : 0);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> ResizeFilter::filterVideo(Render::RenderObject& object,
                                                                 std::unique_ptr<Media::ResourceBuffer> image)
{
    const std::uint32_t width = image->getWidth();
    const std::uint32_t height = image->getHeight();
    const Ratio ratio = ratioFor(object, width, height);
    // The exact comparison works for the default settings because 100 * 0.01f rounds to 1.0f. The
    // negated tests after it also catch NaN, which 0 pixels over a side of 0 would give.
    if (ratio.x == 1.0f && ratio.y == 1.0f)
        return image;
    // Not an error: the object is not drawn this frame.
    if (!(ratio.x > 0.0f) || !(ratio.y > 0.0f))
        return nullptr;
    const std::int64_t targetWidth = scaledSide(width, ratio.x);
    const std::int64_t targetHeight = scaledSide(height, ratio.y);
    if (targetWidth < 1 || targetHeight < 1)
        return nullptr;

    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    auto target = Media::ResourceBuffer::makeForOverwrite(static_cast<std::uint32_t>(targetWidth),
                                                          static_cast<std::uint32_t>(targetHeight));
    if (nearest.value) {
        bindSampler0(kSamplerPointClamp);
        // Up to 16384 x 16384 texels: drawn in strips that stop when the
        // frame is abandoned, as the filtered resampling below (of up to 16
        // × 16 taps where the picture shrinks).
        Media::Direct3DService::WorkPieces::drawInStrips(
            *target, 1, [&] { shaders.sampleShader.drawResourceToResourceNoConstant(*target, *image, nullptr); });
    } else {
        bindSampler0(kSamplerLinearClamp);
        // The constant block belongs to the shared shader list, so it is cleared of earlier
        // values, filled and uploaded before the draw.
        shaders.constants = {};
        // Source pixels per target pixel: 2 at a ratio of 0.5. It comes from the ratio, not from
        // the rounded target side.
        shaders.constants.setFloat(0, 1.0f / ratio.x);
        shaders.constants.setFloat(1, 1.0f / ratio.y);
        shaders.uploadConstants();
        // Estimates the samples along one axis, so that the figure passed to the draw grows with
        // the work: a ratio of 0.25 gives 3.5, cut to 3, and both axes together 4 * 3 * 3 = 36.
        // Very small ratios stop at 16.
        const auto taps = [](float ratio) {
            return static_cast<std::uint64_t>(std::clamp(std::trunc(0.5f / ratio + 1.5f), 1.0f, 16.0f));
        };
        shaders.resampleShader.drawResourceToResourceInPieces(*target, *image, shaders.constantBuffer, nullptr,
                                                              4 * taps(ratio.x) * taps(ratio.y));
    }
    return target;
}

} // namespace Effect
