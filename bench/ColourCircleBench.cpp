// The colour editor's hue circle: rebuilding its image for a new hue, as a
// drag on the ring does at every move, for a 400-pixel circle (a 402 x 402
// control). Reports the time of one rebuild; the hue changes every
// iteration, and the ring's top pixel and the square's corner must come out
// as the formulas give them, so the work really happened.
#include "component/EffectColorCircleControl.h"
#include "media/ImageBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using Circle = Component::EffectColorCircleControl;

void rebuildForNewHue(benchmark::State& state)
{
    const Circle::Geometry geometry = Circle::computeGeometry(402, 402);
    Media::ImageBuffer image(Circle::kImageFormat);
    float hue = 0.0f;
    for (auto _ : state) {
        hue += 0.01f;
        if (hue >= 1.0f)
            hue -= 1.0f;
        Circle::buildImage(image, geometry, hue, 60);
        benchmark::DoNotOptimize(image.getRow(0));
        benchmark::ClobberMemory();
    }
    // Yellow at the top of the ring (angle 60); white at the square's top
    // left corner (saturation 0, value 1).
    const std::uint8_t* top = image.getRow(12) + 4 * 200;
    const std::uint8_t* corner =
        image.getRow(static_cast<std::uint32_t>(geometry.squareOffset)) + 4 * geometry.squareOffset;
    if (geometry.size != 400 || top[0] != 255 || top[1] != 255 || top[2] != 0 || corner[0] != 255 || corner[3] != 255)
        state.SkipWithError("the image does not hold the circle");
}

} // namespace

BENCHMARK(rebuildForNewHue)->Unit(benchmark::kMicrosecond);
