/*
 * Moves the object by an offset that depends on time and leaves its picture alone. filterVideo
 * adds the three displacements from getOffset to the position; getOffset sums one or more
 * half-sine octaves, and octaveSeed supplies the repeatable seed for the random variant. No state
 * is kept between frames, so they can be computed in any order.
 */
#include "effect/filter/QuakeFilter.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "system/SeededHash.h"

#include <cmath>
#include <numbers>

namespace Effect {

QuakeFilter::QuakeFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"アニメーション効果";
}

std::shared_ptr<EffectBase> QuakeFilter::create()
{
    return std::make_shared<QuakeFilter>();
}

std::int32_t QuakeFilter::octaveSeed(std::int32_t endFrame, std::int32_t instanceIndex, std::int32_t startFrame,
                                     std::int32_t seedOffset, std::int32_t layer)
{
    // Unsigned arithmetic lets high bits drop off without signed overflow. End 10, instance 1,
    // start 0, offset 0 and layer 3 give 160, 2576, 659456 and finally 659459.
    std::uint32_t s = static_cast<std::uint32_t>(endFrame) << 4;
    s = (s ^ static_cast<std::uint32_t>(instanceIndex)) << 4;
    s = (s ^ static_cast<std::uint32_t>(startFrame)) << 8;
    s = s ^ static_cast<std::uint32_t>(seedOffset) ^ static_cast<std::uint32_t>(layer);
    return static_cast<std::int32_t>(s);
}

std::array<double, 3> QuakeFilter::getOffset(const Render::RenderObject& object) const
{
    const auto strengthX = static_cast<float>(x.getValue(object));
    const auto strengthY = static_cast<float>(y.getValue(object));
    const auto strengthZ = static_cast<float>(z.getValue(object));
    // At least one frame, because the period length is a divisor below.
    const auto frames = static_cast<std::int32_t>(std::max(1L, std::lround(period.getLimitedValue(object))));

    std::int32_t start = 0;
    std::int32_t end = 0;
    if (object.object) {
        start = object.object->start;
        end = object.object->end;
    }
    double rate = Edit::Scene::kDefaultVideoRate;
    double scale = Edit::Scene::kDefaultVideoScale;
    if (object.scene) {
        rate = object.scene->getVideoRate();
        scale = object.scene->getVideoScale();
    }
    const double seconds = objectSeconds(object);

    std::array<double, 3> sum{};
    // Adds one octave to sum; its frames parameter hides the outer one, so the halved periods
    // below take effect.
    const auto octave = [&](std::int32_t frames, std::int32_t seedOffset, double weight) {
        double whole = 0.0;
        // The divisor is the period in seconds. At 30 frames per second and a period of 10 frames,
        // 0.5 s is 1.5 periods: n is 1, the fraction 0.5, and the phase 1.5π, a full swing to the
        // negative side.
        const double fraction = std::modf(seconds / (frames * scale / rate), &whole);
        const auto n = static_cast<std::int32_t>(whole);
        // Even periods swing one way, odd ones the other.
        double phase = fraction * std::numbers::pi;
        if (n % 2 != 0)
            phase += std::numbers::pi;
        std::array<double, 3> offset{};
        if (randomStrength.value) {
            // With a period of one frame, whole frames fall on fraction 0, where the sine is 0 and
            // nothing would shake; the cosine gives 1 or -1 there.
            const double w = frames == 1 ? std::cos(phase) : std::sin(phase);
            const std::int32_t seed = octaveSeed(end, object.characterIndex, start, seedOffset, object.layerIndex);
            // The period number goes into the seed, so the strength stays the same within a
            // period. With the sine it changes where the offset is 0, which avoids a jump.
            std::uint64_t h = System::SeededHash::seed(n, seed);
            const std::array<float, 3> strength{strengthX, strengthY, strengthZ};
            for (std::size_t axis = 0; axis < 3; ++axis) {
                h = System::SeededHash::next(h);
                offset[axis] = System::SeededHash::u(h) * (strength[axis] * w);
            }
        } else {
            const double s = std::sin(phase);
            offset = {strengthX * s, strengthY * s, strengthZ * s};
        }
        for (std::size_t axis = 0; axis < 3; ++axis)
            sum[axis] += offset[axis] / weight;
    };

    if (!complex.value) {
        octave(frames, 0, 1.0);
        return sum;
    }
    std::int32_t seedOffset = 0;
    double weight = 1.0;
    // The step halves p and rounds down: 5, 2, 1, then 0 ends the loop. The weights 1, 2, 4 are
    // divisors, so shorter periods count for less.
    for (std::int32_t p = frames; p >= 1; p = (p * 2) >> 2) {
        octave(p, seedOffset, weight);
        seedOffset += kOctaveSeedStep;
        weight *= 2.0;
    }
    return sum;
}

std::unique_ptr<Media::ResourceBuffer> QuakeFilter::filterVideo(Render::RenderObject& object,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    const std::array<double, 3> offset = getOffset(object);
    object.positionX += static_cast<float>(offset[0]);
    object.positionY += static_cast<float>(offset[1]);
    object.positionZ += static_cast<float>(offset[2]);
    return image;
}

} // namespace Effect
