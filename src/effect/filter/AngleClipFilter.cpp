/*
 * Cuts a fan out of an image by multiplying it with the alpha of a shader pass. Shaders, constant
 * buffer and constants live in one resource that createResource builds and shareResource hands
 * from the prototype to other instances. filterVideo evaluates the items and calls drawClip, which
 * brings the angles into a positive sweep, fills the shared constants and draws. describeVideo
 * writes the same evaluated values into a key.
 */
#include "effect/filter/AngleClipFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

namespace Effect {

AngleClipFilter::CommonResource::CommonResource()
{
    loadFilterShader(narrowShader, "angleClipNarrowShader");
    loadFilterShader(wideShader, "angleClipWideShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

AngleClipFilter::AngleClipFilter() : MoveXYAnchorEffect(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"クリッピング";
    positionGroup = &centerGroup;
}

std::shared_ptr<EffectBase> AngleClipFilter::create()
{
    return std::make_shared<AngleClipFilter>();
}

void AngleClipFilter::createResource()
{
    // Dropped first, so no old resource remains here if none can be built. Instances that already
    // share it keep it alive through their own pointers.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void AngleClipFilter::shareResource(EffectBase& prototype)
{
    // A prototype of another type makes the reference cast throw std::bad_cast.
    resource_ = dynamic_cast<AngleClipFilter&>(prototype).resource_;
}

bool AngleClipFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // Values are converted just as filterVideo converts them, so the key reflects what is drawn; a
    // new drawing parameter has to be added here too. The separator keeps neighbouring numbers
    // from running together.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, static_cast<float>(baseAngle.getValue(object)),
                       static_cast<float>(sweepAngle.getValue(object)), static_cast<float>(centerX.getValue(object)),
                       static_cast<float>(centerY.getValue(object)), std::lround(blur.getLimitedValue(object)),
                       centred.value ? 1 : 0);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> AngleClipFilter::filterVideo(Render::RenderObject& object,
                                                                    std::unique_ptr<Media::ResourceBuffer> image)
{
    drawClip(image, static_cast<float>(baseAngle.getValue(object)), static_cast<float>(sweepAngle.getValue(object)),
             static_cast<float>(centerX.getValue(object)), static_cast<float>(centerY.getValue(object)),
             static_cast<std::int32_t>(std::lround(blur.getLimitedValue(object))), centred.value);
    return image;
}

void AngleClipFilter::drawClip(std::unique_ptr<Media::ResourceBuffer>& image, float base, float sweep, float centreX,
                               float centreY, std::int32_t blurPixels, bool centredFan)
{
    if (!image)
        return;
    // This must come before the sign is removed, as it depends on it. Base 0 with sweep 90 becomes
    // -45 to 45; sweep -90 gives base 225 here and 135 after the next step, a fan from 135 to 225
    // around 180.
    if (centredFan) {
        if (sweep < 0)
            base += 180.0f;
        base -= sweep * 0.5f;
    }
    if (sweep < 0) {
        base += sweep;
        sweep = -sweep;
    }
    if (sweep == 0)
        return;
    if (sweep >= 360.0f) {
        image->texture->clear(0, 0, 0, 0);
        return;
    }
    // Needed only from here on: a sweep of 0 or a full circle is handled without shaders.
    requireFilterResource(resource_.get(), "Effect::AngleClipFilter::drawClip");
    // A ray at angle t (0 left, clockwise on the screen, y down) points along
    // (−cos t, −sin t); each direction is a normal pointing away from the
    // fan.
    constexpr float k = 0.017453292f;
    const auto normal = [k](float degrees, float out[2]) {
        out[0] = -std::sin(degrees * k);
        out[1] = std::cos(degrees * k);
    };
    auto& c = resource_->constants;
    // Added to a pixel position, this makes it relative to the centre: a 400 × 300 image with
    // centreX = 10 gives (-210, -150).
    c.offset[0] = -(static_cast<float>(image->getWidth()) * 0.5f + centreX);
    c.offset[1] = -(static_cast<float>(image->getHeight()) * 0.5f + centreY);
    normal(base, c.directionS);
    // The extra 180 degrees turn the normal to the outer side of the last ray. For base 0 and
    // sweep 90, S is (0, 1), E is (1, 0) and L is about (0.71, 0.71), opposite the fan's middle.
    normal(base + sweep + 180.0f, c.directionE);
    normal(base + sweep * 0.5f - 90.0f, c.directionL);
    // The added pixel keeps the range above zero: a blur of 0 gives 0.5.
    c.range = static_cast<float>(blurPixels + 1) * 0.5f;
    // Near the apex the two edges meet; this term keeps the fan's point
    // from fading earlier than its sides, widest for a right angle.
    c.limit = (std::max(0.0f, 90.0f - std::fabs(sweep - 180.0f)) / 45.0f + 1.0f + 0.5f * std::sin(sweep * 0.5f * k)) *
              c.range;
    resource_->constantBuffer.update(&c);
    Media::PixelShader& shader = sweep < 180.0f ? resource_->narrowShader : resource_->wideShader;
    multiplyByPassAlpha(*image, shader, resource_->constantBuffer);
}

} // namespace Effect
