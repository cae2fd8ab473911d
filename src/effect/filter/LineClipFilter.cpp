/*
 * Clips a picture along a slanted line or band by multiplying it in place with the alpha of a
 * shader pass. filterVideo reads and rounds the items and leaves the work to drawClip, which other
 * code can also call with values of its own. drawClip needs resource_, filled by createResource or
 * shareResource, and describeVideo writes the same item values into the key.
 */
#include "effect/filter/LineClipFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <fmt/xchar.h>

#include <cmath>

namespace Effect {

LineClipFilter::CommonResource::CommonResource()
{
    loadFilterShader(edgeShader, "lineClipEdgeShader");
    loadFilterShader(bandShader, "lineClipBandShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

LineClipFilter::LineClipFilter() : MoveXYAnchorEffect(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"クリッピング";
    positionGroup = &centerGroup;
}

std::shared_ptr<EffectBase> LineClipFilter::create()
{
    return std::make_shared<LineClipFilter>();
}

void LineClipFilter::createResource()
{
    // Dropped first, so resource_ ends up null when filter resources are unavailable.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void LineClipFilter::shareResource(EffectBase& prototype)
{
    // Shares the prototype's shaders and also its constants; a prototype of another type throws
    // std::bad_cast.
    resource_ = dynamic_cast<LineClipFilter&>(prototype).resource_;
}

bool LineClipFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // Rounded exactly as in filterVideo, so widths 10.2 and 10.4, which both clip as 10, give the
    // same key.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, static_cast<float>(angle.getValue(object)),
                       std::lround(width.getLimitedValue(object)), static_cast<float>(centerX.getValue(object)),
                       static_cast<float>(centerY.getValue(object)), std::lround(blur.getLimitedValue(object)));
    return true;
}

std::unique_ptr<Media::ResourceBuffer> LineClipFilter::filterVideo(Render::RenderObject& object,
                                                                   std::unique_ptr<Media::ResourceBuffer> image)
{
    drawClip(image, static_cast<float>(angle.getValue(object)),
             static_cast<std::int32_t>(std::lround(width.getLimitedValue(object))),
             static_cast<float>(centerX.getValue(object)), static_cast<float>(centerY.getValue(object)),
             static_cast<std::int32_t>(std::lround(blur.getLimitedValue(object))));
    return image;
}

void LineClipFilter::drawClip(std::unique_ptr<Media::ResourceBuffer>& image, float angleDegrees, std::int32_t bandWidth,
                              float centreX, float centreY, std::int32_t blurPixels)
{
    // A null image passes through untouched, so filterVideo returns null for it.
    if (!image)
        return;
    requireFilterResource(resource_.get(), "Effect::LineClipFilter::drawClip");
    auto& c = resource_->constants;
    // Width 200 and centreX 10 give −110, which moves x = 110 to the line's origin.
    c.offset[0] = -(static_cast<float>(image->getWidth()) * 0.5f + centreX);
    c.offset[1] = -(static_cast<float>(image->getHeight()) * 0.5f + centreY);
    const float radians = angleDegrees * 0.017453292f;
    c.direction[0] = std::sin(radians);
    c.direction[1] = -std::cos(radians);
    // The added 1 keeps the width of the edge above zero when the blur is 0.
    c.length = static_cast<float>(blurPixels + 1);
    // Halved as a float and with its sign kept: 25 gives 12.5 and −50 gives −25, the sign telling
    // the band shader which part stays.
    c.range = static_cast<float>(bandWidth) * 0.5f;
    // Has to follow the last write to c and precede the draw, since the pass reads the uploaded
    // buffer and not the CPU copy.
    resource_->constantBuffer.update(&c);
    Media::PixelShader& shader = bandWidth != 0 ? resource_->bandShader : resource_->edgeShader;
    multiplyByPassAlpha(*image, shader, resource_->constantBuffer);
}

} // namespace Effect
