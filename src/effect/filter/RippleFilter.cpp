/*
 * Distorts the picture with ripples around a movable centre, in a single shader pass.
 * createResource or shareResource must supply the shader and constant buffer before filterVideo is
 * called. filterVideo then derives the constants from the settings and the object's time, uploads
 * them and draws a new image of the input's size.
 */
#include "effect/filter/RippleFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"

namespace Effect {

namespace {

constexpr std::size_t kRippleSampler = 0; // linear, transparent border

} // namespace

RippleFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "rippleShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

RippleFilter::RippleFilter() : MoveXYAnchorEffect(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"変形";
    positionGroup = &centerGroup;
}

std::shared_ptr<EffectBase> RippleFilter::create()
{
    return std::make_shared<RippleFilter>();
}

void RippleFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void RippleFilter::shareResource(EffectBase& prototype)
{
    // The cast throws std::bad_cast if the prototype is a different kind of effect.
    resource_ = dynamic_cast<RippleFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> RippleFilter::filterVideo(Render::RenderObject& object,
                                                                 std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::RippleFilter::filterVideo");
    const std::uint32_t w = image->getWidth();
    const std::uint32_t h = image->getHeight();
    auto& c = resource_->constants;
    // The setting counts from the picture's middle, the constant from its corner: 20 on a picture
    // 200 wide gives 120.
    c.center[0] = static_cast<float>(w) * 0.5f + static_cast<float>(centerX.getLimitedValue(object));
    c.center[1] = static_cast<float>(h) * 0.5f + static_cast<float>(centerY.getLimitedValue(object));
    // The width is a divisor and must not be 0; 30 gives 1/60.
    c.multiply[0] = 1.0f / (2.0f * static_cast<float>(width.getLimitedValue(object)));
    c.multiply[1] = static_cast<float>(height.getLimitedValue(object)) * 0.5f;
    c.offset = static_cast<float>(objectSeconds(object) * static_cast<float>(speed.getValue(object)));
    // The setting counts from 0, so 1 is added to keep the two products below from vanishing: a
    // setting of 1 with a rippleCount of 3 gives an interval of 2 and a rippleNum of 6.
    c.interval = rippleInterval.value + 1;
    c.rippleNum = c.interval * rippleCount.value;
    c.amplifier = c.interval * amplifierCount.value;
    resource_->constantBuffer.update(&c);

    bindSampler0(kRippleSampler);
    // The target does not grow, so whatever the ripples push past an edge is cut off.
    auto target = Media::ResourceBuffer::makeForOverwrite(w, h);
    resource_->pixelShader.drawResourceToResource(*target, *image, resource_->constantBuffer, nullptr);
    return target;
}

} // namespace Effect
