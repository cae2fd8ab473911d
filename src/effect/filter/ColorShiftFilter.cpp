/*
 * Splits a picture's colour channels by moving two of them in opposite directions. filterVideo
 * turns angle and distance into a vector, enlarges the target so that the moved channels fit, and
 * writes the channel offsets the type asks for before drawing in strips. Its constants are written
 * straight into the resource shared between instances, so each field the draw depends on is set
 * again per call. describeVideo puts the settings themselves into the key, not the derived
 * constants.
 */
#include "effect/filter/ColorShiftFilter.h"

#include "effect/EffectSourceTables.h"
#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace {

EffectItemSelect::SharedList& typeList()
{
    // Built on the first call and then shared by the type items of all instances.
    static EffectItemSelect::SharedList list = makeSelectList(SourceTables::colorShiftType());
    return list;
}

void setPair(float (&pair)[2], float x, float y)
{
    pair[0] = x;
    pair[1] = y;
}

} // namespace

ColorShiftFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "colorShiftShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

ColorShiftFilter::ColorShiftFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video), type(items, L"色ずれの種類", 0, typeList())
{
    category = L"光効果";
}

std::shared_ptr<EffectBase> ColorShiftFilter::create()
{
    return std::make_shared<ColorShiftFilter>();
}

void ColorShiftFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void ColorShiftFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<ColorShiftFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> ColorShiftFilter::filterVideo(Render::RenderObject& object,
                                                                     std::unique_ptr<Media::ResourceBuffer> image)
{
    // The six valid types are two modes of three channel pairs; a value outside them leaves the
    // picture as it is, without needing the resource.
    if (type.value < 0 || type.value > 5)
        return image;
    requireFilterResource(resource_.get(), "Effect::ColorShiftFilter::filterVideo");
    const double radians = angle.getValue(object) * std::numbers::pi / 180.0;
    const double distance = shift.getLimitedValue(object);
    // Angle 0 points down the picture and 90 to the left: a shift of 5 gives (0, 5) and (-5, 0).
    const double dx = -std::sin(radians) * distance;
    const double dy = std::cos(radians) * distance;
    // The float remainder of sin 180° or cos 90° must not grow a pixel.
    const auto growX = static_cast<std::int32_t>(std::max(0.0, std::ceil(std::fabs(dx) - 0.001)));
    // A shift of 2.5 down grows 3 rows on each side. At 90° the cosine leaves about 3e-16, which a
    // plain ceil would turn into 1; less 0.001 it gives 0.
    const auto growY = static_cast<std::int32_t>(std::max(0.0, std::ceil(std::fabs(dy) - 0.001)));
    const std::uint32_t width = image->getWidth();
    const std::uint32_t height = image->getHeight();

    auto& constants = resource_->constants;
    setPair(constants.inverseSize, 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    // The target's top-left corner in the picture's texels, negative because the margin lies
    // outside the picture.
    setPair(constants.offset, static_cast<float>(-growX), static_cast<float>(-growY));
    constants.alpha = static_cast<float>(strength.getLimitedValue(object) * 0.01);
    // Type 4, for example, splits into mode 1 and pair 1, red and blue.
    constants.mode = type.value / 3;
    // Divided by the picture's size, not the grown target's, as the offsets apply to coordinates
    // within the source picture.
    const float ux = static_cast<float>(dx / width);
    const float uy = static_cast<float>(dy / height);
    // Cleared first, because the shared struct still holds the last draw's offsets and the switch
    // sets just two of the three channels.
    setPair(constants.offsetR, 0, 0);
    setPair(constants.offsetG, 0, 0);
    setPair(constants.offsetB, 0, 0);
    switch (type.value % 3) {
    case 0: // red and green
        setPair(constants.offsetR, ux, uy);
        setPair(constants.offsetG, -ux, -uy);
        break;
    case 1: // red and blue
        setPair(constants.offsetR, ux, uy);
        setPair(constants.offsetB, -ux, -uy);
        break;
    default: // green and blue
        setPair(constants.offsetG, ux, uy);
        setPair(constants.offsetB, -ux, -uy);
        break;
    }
    resource_->constantBuffer.update(&constants);

    bindSampler0(0);
    // Grown equally on opposite sides, so the picture's middle stays put and the object's centre
    // needs no change: 100 wide with growX 5 becomes 110.
    auto target = Media::ResourceBuffer::makeForOverwrite(width + 2 * static_cast<std::uint32_t>(growX),
                                                          height + 2 * static_cast<std::uint32_t>(growY));
    // Three samples a texel over a picture grown by up to 4000 texels each
    // way: drawn in strips that stop when the frame is abandoned.
    resource_->pixelShader.drawResourceToResourceInPieces(*target, *image, resource_->constantBuffer, nullptr, 3);
    return target;
}

bool ColorShiftFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // The \x1f separators keep neighbouring values apart, so 1 and 23 cannot read the same as 12
    // and 3.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, shift.getLimitedValue(object), angle.getValue(object),
                       strength.getLimitedValue(object), type.value);
    return true;
}

} // namespace Effect
