#include "effect/filter/PolarFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace {

constexpr std::size_t kPolarSampler = 4; // linear, mirrored across, transparent border along

} // namespace

PolarFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "polarShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

PolarFilter::PolarFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"変形";
}

std::shared_ptr<EffectBase> PolarFilter::create()
{
    return std::make_shared<PolarFilter>();
}

void PolarFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void PolarFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<PolarFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> PolarFilter::filterVideo(Render::RenderObject& object,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::PolarFilter::filterVideo");
    constexpr double pi = std::numbers::pi;
    const double w = image->getWidth();
    const double h = image->getHeight();
    const double c = centerWidth.getLimitedValue(object);
    const double radius = scale.getLimitedValue(object) / 100.0 * (w + h) / pi + c;
    // A negative angle is raised by whole turns until it is 0 or more, in one
    // step: a movement may hand over one so large that adding 360 changes
    // nothing.
    double angle = rotation.getValue(object);
    if (angle < 0) {
        angle = std::fmod(angle, 360.0);
        if (angle < 0)
            angle += 360.0;
    }
    const double twist = static_cast<float>(swirl.getValue(object)) * 2.0 * pi / (radius - c);

    auto& k = resource_->constants;
    k.rsize = static_cast<float>(radius);
    k.offset = static_cast<float>(c);
    k.pix = static_cast<float>(angle * 2.0 * pi / 360.0 + 10.995574287564276);
    k.pia = static_cast<float>(twist);
    k.pio = static_cast<float>(std::min(std::fabs(twist * w * 2.8284271247461903 / (2.0 * pi)), w));
    k.kx = static_cast<float>(w / (2.0 * pi));
    k.ky = static_cast<float>((h + c) / radius);
    resource_->constantBuffer.update(&k);
    // The square is centred on the object whatever view the picture had.
    object.centerX = 0;
    object.centerY = 0;

    const auto side = static_cast<std::uint32_t>(
        std::min(std::ceil(2.0 * radius), static_cast<double>(Media::ResourceBuffer::maxSide)));
    bindSampler0(kPolarSampler);
    auto target = Media::ResourceBuffer::makeForOverwrite(side, side);
    // A square of up to 16384 texels a side: drawn in strips that stop when
    // the frame is abandoned.
    resource_->pixelShader.drawResourceToResourceInPieces(*target, *image, resource_->constantBuffer, nullptr, 2);
    return target;
}

} // namespace Effect
