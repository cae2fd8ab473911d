/*
 * Draws a two-colour gradient into a buffer of the picture's size, then blends it onto the picture
 * in place. makeConstants turns the items into shader constants for both describeVideo, which
 * writes them into the key, and filterVideo, which uploads them. createResource or shareResource
 * has to fill resource_ before filterVideo runs. Instances that share a resource_ also share its
 * constants and buffer, so filterVideo rewrites and uploads them on each call before its draw.
 */
#include "effect/filter/GradationFilter.h"

#include "effect/EffectSourceTables.h"
#include "effect/filter/FilterPass.h"
#include "effect/object/BasicOutput.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace {

// Built on the first call and handed out by reference, so the instances use one list.
EffectItemSelect::SharedList& gradationShapeList()
{
    static EffectItemSelect::SharedList list = makeSelectList(SourceTables::gradationShape());
    return list;
}

// An unset colour reaches the shader as four zeros, alpha included, whatever colour the item still
// stores.
void setColor(float out[4], const EffectItemColor& item, const Render::RenderObject& object)
{
    if (item.unset) {
        std::fill(out, out + 4, 0.0f);
        return;
    }
    const Media::ColorF color = item.getColor(&object);
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

} // namespace

GradationFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "gradationShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

GradationFilter::GradationFilter()
    : MoveXYAnchorEffect(kName, EffectType::Filter, EffectMedia::Video),
      blend(items, L"合成モード", 0, blendModeList()),
      shape(items, L"形状", 0, gradationShapeList())
{
    category = L"色調整";
    // Points into this very object; a memberwise copy would keep pointing at the source's group,
    // whereas create() constructs a fresh instance.
    positionGroup = &center;
    endColor.unset = true;
}

std::shared_ptr<EffectBase> GradationFilter::create()
{
    return std::make_shared<GradationFilter>();
}

void GradationFilter::createResource()
{
    // Reset first, so that unavailable filter resources leave null here and not an older resource.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void GradationFilter::shareResource(EffectBase& prototype)
{
    // The cast is to a reference, so a prototype of another effect type throws std::bad_cast.
    resource_ = dynamic_cast<GradationFilter&>(prototype).resource_;
}

GradationFilter::CommonResource::Constants GradationFilter::makeConstants(const Render::RenderObject& object,
                                                                          std::uint32_t imageWidth,
                                                                          std::uint32_t imageHeight) const
{
    CommonResource::Constants constants{};
    const float a = static_cast<float>(angle.getValue(object)) * std::numbers::pi_v<float> / 180.0f;
    // With y running down, 0 degrees gives (0, −1), upwards, and 90 degrees gives (1, 0), to the
    // right.
    constants.direction[0] = std::sin(a);
    constants.direction[1] = -std::cos(a);
    setColor(constants.col0, startColor, object);
    setColor(constants.col1, endColor, object);
    // Added to a pixel position, this gives the position relative to the centre: width 200 and 中心X
    // 10 give −110, so x = 110 maps to 0.
    constants.offset[0] = -(static_cast<float>(imageWidth) * 0.5f + static_cast<float>(centerX.getValue(object)));
    constants.offset[1] = -(static_cast<float>(imageHeight) * 0.5f + static_cast<float>(centerY.getValue(object)));
    constants.type = shape.value;
    constants.range = static_cast<float>(width.getLimitedValue(object));
    // Shape 0 gets one more pixel, so 幅 0 still yields a range of 1 and 幅 100 yields 101; the
    // other shapes pass 幅 unchanged.
    if (shape.value == 0)
        constants.range += 1.0f;
    return constants;
}

bool GradationFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // The size enters through the offset, which filterVideo derives from it.
    const auto c = makeConstants(object, 0, 0);
    // A new value in Constants that alters the result has to be added here too, or differing
    // pictures would get equal keys.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName,
                       c.col0[0], c.col0[1], c.col0[2], c.col0[3], c.col1[0], c.col1[1], c.col1[2], c.col1[3],
                       c.offset[0], c.offset[1], c.direction[0], c.direction[1], c.range, c.type);
    // Mode and strength belong to the blending pass and are not in Constants, so they are appended
    // separately, the strength converted as in filterVideo.
    key += fmt::format(L"\x1f{}\x1f{}", blend.value, static_cast<float>(strength.getLimitedValue(object) * 0.01));
    return true;
}

std::unique_ptr<Media::ResourceBuffer> GradationFilter::filterVideo(Render::RenderObject& object,
                                                                    std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::GradationFilter::filterVideo");
    const std::uint32_t w = image->getWidth();
    const std::uint32_t h = image->getHeight();
    resource_->constants = makeConstants(object, w, h);
    resource_->constantBuffer.update(&resource_->constants);
    auto gradient = Media::ResourceBuffer::makeForOverwrite(w, h);
    resource_->pixelShader.drawToResource(*gradient, resource_->constantBuffer, nullptr);

    const float s = static_cast<float>(strength.getLimitedValue(object) * 0.01);
    auto& resources = Resource::ResourceService::Get();
    Shader::ShaderList& shaders = resources.shaderList;
    // Colour S·Da + D(1 − Sa), the picture's alpha kept.
    const auto* keepAlpha = resources.blendStateList[3].createResource();
    // The shader list's constants are shared with other passes; clearing them drops whatever an
    // earlier pass left in the slots not set below.
    shaders.constants = {};
    // Mode 0 needs no mode number and takes the strength in slot 0; the other modes take the mode
    // in slot 0 and the strength in slot 1.
    if (blend.value == 0) {
        shaders.constants.setFloat(0, s);
        shaders.uploadConstants();
        shaders.alphaShader.drawResourceToResource(*image, *gradient, shaders.constantBuffer, keepAlpha);
        return image;
    }
    // The blend-mode pass reads the picture underneath from a copy, never
    // from the target it draws on.
    auto copy = Media::ResourceBuffer::makeForOverwrite(w, h);
    copy->copyRegionFrom(*image, 0, 0, w, h);
    shaders.constants.setInt(0, blend.value);
    shaders.constants.setFloat(1, s);
    shaders.uploadConstants();
    // drawResource2ToResource is not handed the constant buffer, so it has to be bound beforehand.
    bindPixelConstants(shaders.constantBuffer);
    shaders.blendModeShader.drawResource2ToResource(*image, *gradient, *copy, keepAlpha);
    return image;
}

} // namespace Effect
