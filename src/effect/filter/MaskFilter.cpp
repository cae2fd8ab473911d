/*
 * Multiplies the picture in place by a mask image, which is fetched at the wanted size, optionally
 * blurred, then stretched and turned by the shader. prepareVideo requests the mask early, and
 * filterVideo fetches it from the same mask item when drawing. The shader, the constant buffer and
 * its CPU copy sit in a resource that instances may share, so each draw fills in its own constants
 * and uploads them before drawing.
 */
#include "effect/filter/MaskFilter.h"

#include "effect/filter/BokashiFilter.h"
#include "effect/filter/FilterPass.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

MaskFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "maskShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

MaskFilter::MaskFilter() : MoveXYAnchorEffect(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"クリッピング";
    // Both pointers lead to members of this very object, so they are set per instance here;
    // create() constructs a new filter rather than copying one, which keeps them pointing at their
    // own owner.
    positionGroup = &position;
    mask.fitSceneLength = &fitSceneLength;
}

std::shared_ptr<EffectBase> MaskFilter::create()
{
    return std::make_shared<MaskFilter>();
}

void MaskFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void MaskFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<MaskFilter&>(prototype).resource_;
}

void MaskFilter::prepareVideo(Render::RenderObject& object)
{
    mask.preloadMask(object);
}

bool MaskFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // Returns before the key is touched, so a refused description leaves nothing half written.
    if (!mask.isStillSource())
        return false;
    // Size and blur are rounded exactly as in filterVideo, so the key names the values that are
    // really drawn.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName,
                       static_cast<float>(x.getValue(object)), static_cast<float>(y.getValue(object)),
                       static_cast<float>(angle.getValue(object)), std::lround(size.getLimitedValue(object)),
                       static_cast<float>(aspect.getLimitedValue(object)), std::lround(blur.getLimitedValue(object)),
                       invert.value ? 1 : 0, fitPicture.value ? 1 : 0, mask.index, mask.path);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> MaskFilter::filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image)
{
    const bool fit = fitPicture.value;
    const auto w = static_cast<float>(image->getWidth());
    const auto h = static_cast<float>(image->getHeight());
    const auto rotation = static_cast<float>(angle.getValue(object) * std::numbers::pi / 180.0);
    const auto maskSize = static_cast<std::int32_t>(std::lround(size.getLimitedValue(object)));
    const double ratio = aspect.getLimitedValue(object) * 0.01;
    // This also protects the divisions below: a ratio of 1 would make sx zero and a ratio of -1
    // would make sy zero. With fitPicture the ratio is not used, so only the size is tested.
    if (maskSize <= 0 || (!fit && (ratio <= -1.0 || ratio >= 1.0))) {
        // A mask without area: nothing stays, or everything when inverted.
        if (!invert.value)
            image->texture->clear(0, 0, 0, 0);
        return image;
    }
    std::unique_ptr<Media::ResourceBuffer> maskImage = mask.getMaskBuffer(object, maskSize, maskSize);
    if (!maskImage)
        return image;
    requireFilterResource(resource_.get(), "Effect::MaskFilter::filterVideo");
    // Taken before the blur, so that any margin the blur adds enlarges the drawn mask instead of
    // shrinking the figure in it. A 200 x 100 mask at size 100 gives 0.5; if the blur made it 240
    // x 140, it would be drawn 120 x 70.
    const float scale =
        static_cast<float>(maskSize) / static_cast<float>(std::max(maskImage->getWidth(), maskImage->getHeight()));
    const auto blurRange = static_cast<std::int32_t>(std::lround(blur.getLimitedValue(object)));
    if (blurRange > 0)
        maskImage = EffectService::getDefaultEffect<BokashiFilter>()->drawBlur(std::move(maskImage), blurRange, 0.0f,
                                                                               BokashiFilter::kModeGrow);
    float sx = static_cast<float>(maskImage->getWidth()) * scale;
    float sy = static_cast<float>(maskImage->getHeight()) * scale;
    if (fit) {
        sx = w;
        sy = h;
    } else if (ratio > 0) {
        // A positive ratio narrows the width and a negative one the height: from 100 x 100, an
        // aspect of 50 gives 50 x 100 and -25 gives 100 x 75.
        sx = static_cast<float>(sx * (1.0 - ratio));
    } else if (ratio < 0) {
        sy = static_cast<float>(sy * (1.0 + ratio));
    }
    auto& c = resource_->constants;
    // For a picture 640 wide and X = 10 this is -330, so pixel position 330 becomes 0, the mask's
    // centre.
    c.offset[0] = -0.5f * w - static_cast<float>(x.getValue(object));
    c.offset[1] = -0.5f * h - static_cast<float>(y.getValue(object));
    c.inverseMaskSize[0] = 1.0f / sx;
    c.inverseMaskSize[1] = 1.0f / sy;
    c.angleS = std::sin(rotation);
    c.angleC = std::cos(rotation);
    resource_->constantBuffer.update(&c);
    bindSampler0(0);
    // Entry 9 keeps what the mask leaves out, entry 8 what it covers.
    const auto* blend = Resource::ResourceService::Get().blendStateList[invert.value ? 9 : 8].createResource();
    // The picture is the target and the mask the source; the blend state does the multiplying, so
    // no second picture buffer is needed.
    resource_->pixelShader.drawResourceToResource(*image, *maskImage, resource_->constantBuffer, blend);
    return image;
}

} // namespace Effect
