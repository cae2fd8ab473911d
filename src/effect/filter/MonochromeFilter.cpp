/*
 * Converts the chosen colour to YUV and the strength to one weight per channel, then draws the
 * picture through a shader into a new buffer. makeConstants does this conversion for both
 * describeVideo and filterVideo, so the key and the drawing cannot drift apart. The constants and
 * their buffer live in the resource, which shareResource may spread over several instances, so
 * filterVideo rewrites and uploads them at each draw.
 */
#include "effect/filter/MonochromeFilter.h"

#include "effect/filter/ColorSpace.h"
#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Effect {

MonochromeFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "monochromeShader");
    // Created without initial data; filterVideo fills it through update before the shader reads
    // it.
    constantBuffer.create(nullptr, sizeof(Constants));
}

MonochromeFilter::MonochromeFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"色調整";
}

std::shared_ptr<EffectBase> MonochromeFilter::create()
{
    return std::make_shared<MonochromeFilter>();
}

void MonochromeFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void MonochromeFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<MonochromeFilter&>(prototype).resource_;
}

void MonochromeFilter::makeConstants(const Render::RenderObject& object, float level[3], float yuv[3]) const
{
    const float s = static_cast<float>(strength.getLimitedValue(object) * 0.01);
    // Weight 0 leaves the luminance channel unpulled. At strength 40 the weights are 0, 0.4, 0.4
    // with keepLuminance on, and 0.4 three times with it off.
    level[0] = keepLuminance.value ? 0.0f : s;
    level[1] = s;
    level[2] = s;
    // Through the colour lookup, so that 拡張色設定 applies.
    const auto converted = colorToYuv(color.getColor(&object));
    for (int i = 0; i < 3; ++i)
        yuv[i] = converted[i];
}

bool MonochromeFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    float level[3];
    float yuv[3];
    makeConstants(object, level, yuv);
    // The converted YUV values go into the key rather than the chosen colour, so a change in the
    // colour lookup changes the key too.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, level[0], level[1], level[2], yuv[0], yuv[1],
                       yuv[2]);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> MonochromeFilter::filterVideo(Render::RenderObject& object,
                                                                     std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::MonochromeFilter::filterVideo");
    auto& constants = resource_->constants;
    makeConstants(object, constants.level, constants.yuv);
    resource_->constantBuffer.update(&constants);
    // A separate target is needed because the shader reads the input while it writes.
    auto target = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    resource_->pixelShader.drawResourceToResource(*target, *image, resource_->constantBuffer, nullptr);
    return target;
}

} // namespace Effect
