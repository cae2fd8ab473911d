/*
 * Displaces rows or columns along a travelling wave, using one of four pixel shaders.
 * createResource builds the shaders and the constant buffer, or shareResource takes them over from
 * another instance; one of them must have supplied the resource before filterVideo runs.
 * filterVideo turns the settings and the object's time into constants, uploads them and draws into
 * a target widened across the wave.
 */
#include "effect/filter/RasterFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"

#include <algorithm>
#include <cmath>

namespace Effect {

RasterFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShaders[0], "rasterRowShader");
    loadFilterShader(pixelShaders[1], "rasterColumnShader");
    loadFilterShader(pixelShaders[2], "rasterRandomRowShader");
    loadFilterShader(pixelShaders[3], "rasterRandomColumnShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

RasterFilter::RasterFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"変形";
}

std::shared_ptr<EffectBase> RasterFilter::create()
{
    return std::make_shared<RasterFilter>();
}

void RasterFilter::createResource()
{
    // Dropped first, so that no old resource survives when filter resources are unavailable.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void RasterFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<RasterFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> RasterFilter::filterVideo(Render::RenderObject& object,
                                                                 std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::RasterFilter::filterVideo");
    const auto amplitude = static_cast<std::int32_t>(std::lround(width.getLimitedValue(object)));
    const auto period = static_cast<std::int32_t>(std::lround(height.getLimitedValue(object)));
    // Without amplitude nothing moves, and a period of 0 would be a divisor below.
    if (amplitude == 0 || period == 0)
        return image;
    const bool columns = vertical.value;
    const std::uint32_t sourceWidth = image->getWidth();
    const std::uint32_t sourceHeight = image->getHeight();
    // Room for the swing on both sides: 640 with an amplitude of 100 becomes 840. The sum is 64
    // bits wide and is cut to the largest texture side.
    const auto grown = [](std::uint32_t side, std::int32_t by) {
        return static_cast<std::uint32_t>(
            std::min<std::int64_t>(side + 2 * static_cast<std::int64_t>(by), Media::ResourceBuffer::maxSide));
    };
    const std::uint32_t targetWidth = columns ? sourceWidth : grown(sourceWidth, amplitude);
    const std::uint32_t targetHeight = columns ? grown(sourceHeight, amplitude) : sourceHeight;

    // The wave's phase starts so that the picture's middle row sits where
    // it would after a whole number of periods.
    const std::uint32_t across = columns ? sourceWidth : sourceHeight;
    const auto h = static_cast<std::uint32_t>(period);
    // For 250 rows and a period of 100 this is 300 - 125 = 175, so the middle row 125 lands on
    // 300, three whole periods.
    const float centring = static_cast<float>((across / h + 1) * h) - static_cast<float>(across) * 0.5f;
    // Instances sharing the resource also share this copy, so the fields are set afresh on every
    // call before the upload.
    auto& c = resource_->constants;
    c.type = random.value ? 1 : 0;
    c.length = static_cast<float>(amplitude);
    c.PI2divideRange = 6.2831855f / static_cast<float>(period);
    c.divideRange = 1.0f / static_cast<float>(period);
    // Seconds times periods per second times rows per period gives rows: 1.5 s at 2 periods per
    // second and 100 rows adds 300 to the centring.
    c.cycle = static_cast<float>(objectSeconds(object)) *
                  (static_cast<float>(cycle.getLimitedValue(object)) * static_cast<float>(period)) +
              centring;
    resource_->constantBuffer.update(&c);

    auto target = Media::ResourceBuffer::makeForOverwrite(targetWidth, targetHeight);
    // The index must match the load order in CommonResource: 0 and 1 are the plain row and column
    // passes, 2 and 3 the random ones.
    const std::size_t shader = (random.value ? 2 : 0) + (columns ? 1 : 0);
    if (random.value) {
        const auto& noise = Resource::ResourceService::Get().noiseTexture.get();
        // The two-texture draw takes no constant buffer as an argument, so it is bound beforehand.
        bindPixelConstants(resource_->constantBuffer);
        resource_->pixelShaders[shader].drawResource2ToResourceInPieces(*target, *image, *noise, nullptr, 2);
    } else {
        resource_->pixelShaders[shader].drawResourceToResourceInPieces(*target, *image, resource_->constantBuffer,
                                                                       nullptr, 1);
    }
    return target;
}

} // namespace Effect
