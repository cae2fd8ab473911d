/*
 * Adjusts a picture's tones in a single shader pass. makeConstants turns the items' percentages
 * and degrees into the shader's factors, offset and switches; filterVideo uploads them and draws
 * into a new buffer of the same size, while describeVideo writes the same values into the key. The
 * resource, including its CPU constants, is shared between instances, so filterVideo refills it
 * before drawing.
 */
#include "effect/filter/ColorFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Effect {

ColorFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "colorShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

ColorFilter::ColorFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"色調整";
}

std::shared_ptr<EffectBase> ColorFilter::create()
{
    return std::make_shared<ColorFilter>();
}

void ColorFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void ColorFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<ColorFilter&>(prototype).resource_;
}

ColorFilter::CommonResource::Constants ColorFilter::makeConstants(const Render::RenderObject& object) const
{
    CommonResource::Constants constants{};
    constants.contrast = static_cast<float>(contrast.getLimitedValue(object) * 0.01);
    // Uses the contrast factor set just above. Neutral settings give (1 - 1.5) × 1 + 0.5 = 0;
    // contrast 200 gives -0.5, so in colour × contrast + brightness a mid grey of 0.5 stays 0.5.
    constants.brightness = (static_cast<float>(brightness.getLimitedValue(object) * 0.01) - 1.5f) * constants.contrast + 0.5f;
    // Degrees times π/180, so 90 becomes about 1.5708. It is read with getValue, unlike the other
    // numbers here.
    constants.hue = static_cast<float>(hue.getValue(object)) * 0.017453292f;
    constants.luminance = static_cast<float>(luminance.getLimitedValue(object) * 0.01);
    constants.chroma = static_cast<float>(saturation.getLimitedValue(object) * 0.01);
    constants.processSaturate = saturate.value ? 1 : 0;
    // The exact comparison works because 100 × 0.01 gives exactly 1. A full turn of 360° is not 0
    // here, so it still sets the flag.
    constants.processYUV = constants.hue == 0.0f && constants.luminance == 1.0f && constants.chroma == 1.0f ? 0 : 1;
    return constants;
}

bool ColorFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    const auto c = makeConstants(object);
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, c.brightness, c.contrast, c.hue,
                       c.luminance, c.chroma, c.processSaturate, c.processYUV);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> ColorFilter::filterVideo(Render::RenderObject& object,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::ColorFilter::filterVideo");
    resource_->constants = makeConstants(object);
    resource_->constantBuffer.update(&resource_->constants);
    auto target = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    resource_->pixelShader.drawResourceToResource(*target, *image, resource_->constantBuffer, nullptr);
    return target;
}

} // namespace Effect
