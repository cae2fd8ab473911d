#include "effect/filter/BokashiFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

// Shader names by index 2 × mode + (0 horizontal, 1 vertical).
constexpr const char* kPixelShaderNames[6] = {
    "bokashiHorizontalGrowShader",      "bokashiVerticalGrowShader",     "bokashiHorizontalTransparentShader",
    "bokashiVerticalTransparentShader", "bokashiHorizontalRepeatShader", "bokashiVerticalRepeatShader",
};
constexpr const char* kComputeShaderNames[6] = {
    "bokashiHorizontalGrowCompute",      "bokashiVerticalGrowCompute",     "bokashiHorizontalTransparentCompute",
    "bokashiVerticalTransparentCompute", "bokashiHorizontalRepeatCompute", "bokashiVerticalRepeatCompute",
};

// Whole pixels from an item value: half away from zero.
std::int32_t roundPixels(double value)
{
    return static_cast<std::int32_t>(std::lround(value));
}

} // namespace

BokashiFilter::CommonResource::CommonResource()
{
    auto& resources = Resource::ResourceService::Get();
    samplerStateList = &resources.samplerStateList;
    blendStateList = &resources.blendStateList;
    rasterizerStateList = &resources.rasterizerStateList;
    shaderList = &resources.shaderList;
    for (std::size_t i = 0; i < pixelShader.size(); ++i)
        loadFilterShader(pixelShader[i], kPixelShaderNames[i]);
    for (std::size_t i = 0; i < computeShader.size(); ++i)
        loadFilterShader(computeShader[i], kComputeShaderNames[i]);
    constantBuffer.create(nullptr, sizeof(Constants));
}

BokashiFilter::BokashiFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"ぼかし";
}

std::shared_ptr<EffectBase> BokashiFilter::create()
{
    return std::make_shared<BokashiFilter>();
}

void BokashiFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void BokashiFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<BokashiFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> BokashiFilter::filterVideo(Render::RenderObject& object,
                                                                  std::unique_ptr<Media::ResourceBuffer> image)
{
    const std::int32_t light = roundPixels(lightStrength.getLimitedValue(object));
    const std::int32_t blurRange = roundPixels(range.getLimitedValue(object));
    const float blurAspect = static_cast<float>(aspect.getLimitedValue(object) * 0.01);
    const std::int32_t mode = fixedSize.value ? kModeKeepRepeat : kModeGrow;
    if (light <= 0)
        return drawBlur(std::move(image), blurRange, blurAspect, mode);

    // Brightness emphasis: blur e^(base × c + 1) instead of c, so bright
    // texels weigh more, then take the logarithm back. The inverse pass
    // clamps the restored colour at 0: the transparent margin the blur grows
    // into holds 0, below the emphasised picture's least value e, and would
    // otherwise come back as a dark (negative) fringe.
    requireFilterResource(resource_.get(), "Effect::BokashiFilter::filterVideo");
    Shader::ShaderList& shaders = *resource_->shaderList;
    const float base = static_cast<float>(light) * 0.15f + 1.0f;
    shaders.constants = {};
    shaders.constants.setFloat(0, base);
    shaders.uploadConstants();
    auto emphasised = std::make_unique<Media::ResourceBuffer>(image->getWidth(), image->getHeight());
    shaders.expShader.drawResourceToResourceInPieces(*emphasised, *image, shaders.constantBuffer, nullptr, 1);
    image.reset();

    auto blurred = drawBlur(std::move(emphasised), blurRange, blurAspect, mode);

    shaders.constants = {};
    shaders.constants.setFloat(0, 1.0f / base);
    shaders.uploadConstants();
    auto restored = std::make_unique<Media::ResourceBuffer>(blurred->getWidth(), blurred->getHeight());
    shaders.logShader.drawResourceToResourceInPieces(*restored, *blurred, shaders.constantBuffer, nullptr, 1);
    return restored;
}

bool BokashiFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // The values exactly as filterVideo turns them into passes.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, roundPixels(range.getLimitedValue(object)),
                       static_cast<float>(aspect.getLimitedValue(object) * 0.01),
                       roundPixels(lightStrength.getLimitedValue(object)), fixedSize.value ? 1 : 0);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> BokashiFilter::drawPass(std::unique_ptr<Media::ResourceBuffer> source,
                                                               bool compute, bool vertical, std::int32_t mode,
                                                               std::uint32_t width, std::uint32_t height,
                                                               std::int32_t k)
{
    if (k <= 0 || !source)
        return source;
    mode = std::clamp(mode, kModeGrow, kModeKeepRepeat);
    auto target = std::make_unique<Media::ResourceBuffer>(width, height);
    // The buffer clamps its sides; the shaders walk what it really holds.
    auto& constants = resource_->constants;
    constants.width = static_cast<std::int32_t>(target->getWidth());
    constants.height = static_cast<std::int32_t>(target->getHeight());
    constants.range = k;
    constants.divide = 1.0f / static_cast<float>(2 * k + 1);
    constants.first = 0;
    resource_->constantBuffer.update(&constants);

    const std::size_t index = static_cast<std::size_t>(2 * mode + (vertical ? 1 : 0));
    Media::Direct3DService& service = *direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    Media::Direct3DService::WorkPieces pieces(service);
    // For an abandoned frame the blur's later passes still make their
    // targets, of the sizes the callers expect, but draw nothing.
    if (pieces.isAbandoned())
        return target;
    if (!compute) {
        resource_->pixelShader[index].drawResourceToResourceInPieces(*target, *source, resource_->constantBuffer,
                                                                     nullptr, static_cast<std::uint64_t>(2 * k + 1));
        return target;
    }
    const std::uint32_t targetWidth = target->getWidth();
    const std::uint32_t targetHeight = target->getHeight();
    auto& context = *service.context;
    context.setConstantBuffer(Platform::GpuShaderStage::Compute, 0, resource_->constantBuffer.buffer.get());
    context.setTexture(0, source->createShaderResourceView());
    service.setComputeUnorderedAccessView(0, *target);
    // One thread per column (vertical) or per row (horizontal), 64 to a
    // group: the same results as groups of one, in fewer, fuller groups.
    // A thread walks its whole line and, kept, k texels more; on the
    // software GPU a texel walked costs about sixteen texel reads of a
    // pixel pass. Slices of whole groups.
    constexpr std::uint32_t kGroup = 64;
    constexpr std::uint64_t kWalkedTexelWork = 16;
    const std::uint32_t lines = vertical ? targetWidth : targetHeight;
    const std::uint64_t walked = (vertical ? targetHeight : targetWidth) + static_cast<std::uint64_t>(k);
    const std::uint32_t slice =
        Media::Direct3DService::WorkPieces::linesPerPiece(walked * kWalkedTexelWork, lines, kGroup);
    for (std::uint32_t first = 0; first < lines; first += slice) {
        if (first > 0 && !pieces.goOn())
            break;
        constants.first = static_cast<std::int32_t>(first);
        resource_->constantBuffer.update(&constants);
        const std::uint32_t groups = (std::min(slice, lines - first) + kGroup - 1) / kGroup;
        if (vertical)
            resource_->computeShader[index].dispatch(groups, 1, 1);
        else
            resource_->computeShader[index].dispatch(1, groups, 1);
    }
    context.setTexture(0, nullptr);
    context.setImage(0, nullptr);
    return target;
}

std::unique_ptr<Media::ResourceBuffer> BokashiFilter::drawBlur(std::unique_ptr<Media::ResourceBuffer> image,
                                                               std::int32_t range, float aspect, std::int32_t mode)
{
    if (range <= 0 || !image)
        return image;
    requireFilterResource(resource_.get(), "Effect::BokashiFilter::drawBlur");
    mode = std::clamp(mode, kModeGrow, kModeKeepRepeat);
    std::int32_t rangeH = range;
    std::int32_t rangeV = range;
    if (aspect > 0)
        rangeV = std::max(static_cast<std::int32_t>((1.0f - aspect) * static_cast<float>(range)), 0);
    else if (aspect < 0)
        rangeH = std::max(static_cast<std::int32_t>((1.0f + aspect) * static_cast<float>(range)), 0);

    const bool compute = useCompute(rangeH + rangeV);
    // Two boxes per direction whose radii differ by at most one (5: 3 and 2).
    const std::int32_t passes[4] = {rangeV - rangeV / 2, rangeH - rangeH / 2, rangeV / 2, rangeH / 2};
    for (int pass = 0; pass < 4; ++pass) {
        const bool vertical = pass % 2 == 0;
        const std::int32_t k = passes[pass];
        if (k <= 0)
            continue;
        std::uint32_t width = image->getWidth();
        std::uint32_t height = image->getHeight();
        if (mode == kModeGrow) {
            // Grows by 2k along the pass; the buffer stops a side at 16384.
            if (vertical)
                height += static_cast<std::uint32_t>(2 * k);
            else
                width += static_cast<std::uint32_t>(2 * k);
        }
        image = drawPass(std::move(image), compute, vertical, mode, width, height, k);
    }
    return image;
}

std::unique_ptr<Media::ResourceBuffer> BokashiFilter::drawBoxBlur(std::unique_ptr<Media::ResourceBuffer> image,
                                                                  std::int32_t k)
{
    if (k <= 0 || !image)
        return image;
    requireFilterResource(resource_.get(), "Effect::BokashiFilter::drawBoxBlur");
    const bool compute = useCompute(k);
    const std::uint32_t grow = static_cast<std::uint32_t>(2 * k);
    const std::uint32_t width = image->getWidth();
    const std::uint32_t height = image->getHeight();
    image = drawPass(std::move(image), compute, true, kModeGrow, width, height + grow, k);
    const std::uint32_t grownHeight = image->getHeight();
    return drawPass(std::move(image), compute, false, kModeGrow, width + grow, grownHeight, k);
}

} // namespace Effect
