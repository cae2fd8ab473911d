/*
 * Blurs a picture along the lines towards a centre point, so the smear lengthens with distance
 * from it. filterVideo only reads the item values and passes them to drawRadialBlur, which other
 * effects can call directly. That method works out how far the blur reaches past each edge,
 * derives the sample count from it, draws into a new target and shifts the caller's centre offset
 * to match. The shader and constants come from a resource built by createResource or taken over by
 * shareResource, one of which must come first.
 */
#include "effect/filter/BlurFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Effect {

BlurFilter::CommonResource::CommonResource()
{
    auto& resources = Resource::ResourceService::Get();
    // These four are plain addresses of the service's own members; this resource does not own
    // them.
    samplerStateList = &resources.samplerStateList;
    blendStateList = &resources.blendStateList;
    rasterizerStateList = &resources.rasterizerStateList;
    shaderList = &resources.shaderList;
    loadFilterShader(pixelShader, "blurShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

BlurFilter::BlurFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"ぼかし";
}

std::shared_ptr<EffectBase> BlurFilter::create()
{
    return std::make_shared<BlurFilter>();
}

void BlurFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void BlurFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<BlurFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> BlurFilter::filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image)
{
    // The object's centre is passed by reference, so the draw may move it. The image is only
    // borrowed and is released on return.
    return drawRadialBlur(*image, object.centerX, object.centerY, static_cast<float>(range.getLimitedValue(object)),
                          static_cast<float>(x.getLimitedValue(object)), static_cast<float>(y.getLimitedValue(object)),
                          fixedSize.value);
}

std::unique_ptr<Media::ResourceBuffer> BlurFilter::drawRadialBlur(const Media::ResourceBuffer& source, float& centerX,
                                                                  float& centerY, float range, float x, float y,
                                                                  bool fixedSize)
{
    requireFilterResource(resource_.get(), "Effect::BlurFilter::drawRadialBlur");
    // Leaves before the centre offset is touched, since a copy has the source's size.
    if (range <= 0)
        return source.clone();
    const std::int32_t width = static_cast<std::int32_t>(source.getWidth());
    const std::int32_t height = static_cast<std::int32_t>(source.getHeight());
    const float cx = static_cast<float>(width) * 0.5f + x;
    const float cy = static_cast<float>(height) * 0.5f + y;
    // An output pixel k times as far from the centre as an image edge has
    // its last sample on that edge.
    const float k = 100.0f / (100.0f - range);
    // Width 100 with a central centre and range 20 has k = 1.25, so left is −13 and right 113. The
    // min and max keep the whole source inside when the centre lies outside it: with x = 100, left
    // is −38 and right stays 100.
    std::int32_t left = std::min(0, static_cast<std::int32_t>(cx - k * cx - 0.5f));
    std::int32_t top = std::min(0, static_cast<std::int32_t>(cy - k * cy - 0.5f));
    std::int32_t right = std::max(width, static_cast<std::int32_t>(cx - (cx - static_cast<float>(width)) * k + 0.5f));
    std::int32_t bottom =
        std::max(height, static_cast<std::int32_t>(cy - (cy - static_cast<float>(height)) * k + 0.5f));

    // One sample per pixel of the largest growth, at least 10.
    const std::int32_t growX = std::min(std::max(std::abs(left), std::abs(right - width)), width);
    const std::int32_t growY = std::min(std::max(std::abs(top), std::abs(bottom - height)), height);
    // Growth of 13 each way gives 18 samples. This is worked out before fixedSize resets the
    // edges, so both settings sample equally finely.
    const std::int32_t samples =
        std::max(10, static_cast<std::int32_t>(std::hypot(static_cast<float>(growX), static_cast<float>(growY))));

    auto& constants = resource_->constants;
    constants.sampleNum = samples;
    constants.sampleStep = range * 0.01f / static_cast<float>(samples);
    if (fixedSize) {
        left = 0;
        top = 0;
        right = width;
        bottom = height;
    } else {
        const std::int32_t maxSide = static_cast<std::int32_t>(Media::ResourceBuffer::maxSide);
        // The limit is taken off the right and bottom, so left and top still match the offset sent
        // to the shader.
        right = std::min(right, left + maxSide);
        bottom = std::min(bottom, top + maxSide);
        // The growth is uneven unless the centre is the image's: keep the
        // unblurred picture where it was.
        centerX -= static_cast<float>(right - width + left) * 0.5f;
        centerY -= static_cast<float>(bottom - height + top) * 0.5f;
    }
    constants.center[0] = cx;
    constants.center[1] = cy;
    // Set after the branch above because fixedSize puts both back to 0.
    constants.offset[0] = static_cast<float>(left);
    constants.offset[1] = static_cast<float>(top);
    resource_->constantBuffer.update(&constants);

    auto target = std::make_unique<Media::ResourceBuffer>(static_cast<std::uint32_t>(right - left),
                                                          static_cast<std::uint32_t>(bottom - top));
    // samples reads a texel, drawn in strips that stop when the frame is
    // abandoned.
    resource_->pixelShader.drawResourceToResourceInPieces(*target, source, resource_->constantBuffer, nullptr,
                                                          static_cast<std::uint64_t>(samples));
    return target;
}

} // namespace Effect
