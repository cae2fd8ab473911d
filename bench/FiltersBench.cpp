// The blur filters at 1920 × 1080 in the working format on this machine's
// GPU (llvmpipe where there is none), each filter made from the registry's
// prototype as an object gets it. ぼかし runs at ranges 5 to 250 through the
// pixel and the compute passes alike (a switch only benchmarks set), so the
// point where the compute passes win is known; also with 光の強さ 10, and
// 境界ぼかし, 放射ブラー and 方向ブラー. Each iteration waits until the GPU
// has finished; the result's size and one texel are checked after timing.
//
//   build/bench/bench_filters --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "effect/filter/BlurDirectionFilter.h"
#include "effect/filter/BlurFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/BorderBlurFilter.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuDevice.h"
#include "platform/GpuTexture.h"
#include "platform/MessageBox.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;

// The GPU services and the registry, made once for all benchmarks without
// settings; the start-up warning box goes nowhere.
struct Services {
    Services()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
        effects = std::make_unique<Effect::EffectService>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
    std::unique_ptr<Effect::EffectService> effects;
};

Services& services()
{
    static Services instance;
    return instance;
}

template <typename T>
std::shared_ptr<T> makeFilter()
{
    return std::dynamic_pointer_cast<T>(services().effects->findEffect(T::kName).createEffect());
}

// Runs the filter on an opaque mid-grey frame per iteration and checks the
// output's size and that its centre stayed mid-grey (every blur here keeps a
// uniform area uniform).
void runFilter(benchmark::State& state, Effect::EffectBase& filter, std::uint32_t expectedWidth,
               std::uint32_t expectedHeight)
{
    auto& service = *services().direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    std::unique_ptr<Media::ResourceBuffer> output;
    for (auto _ : state) {
        state.PauseTiming();
        auto image = std::make_unique<Media::ResourceBuffer>(width, height);
        image->texture->clear(0.5f, 0.5f, 0.5f, 1.0f);
        service.device->finish();
        state.ResumeTiming();
        Render::RenderObject context;
        output = filter.filterVideo(context, std::move(image));
        service.device->finish();
    }
    if (!output || output->getWidth() != expectedWidth || output->getHeight() != expectedHeight) {
        state.SkipWithError("the filter's result has the wrong size");
        return;
    }
    const auto texels = output->texture->readFloat();
    const std::size_t centre = (static_cast<std::size_t>(expectedHeight / 2) * expectedWidth + expectedWidth / 2) * 4;
    if (std::fabs(texels[centre] - 0.5f) > 1e-2f || std::fabs(texels[centre + 3] - 1.0f) > 1e-2f)
        state.SkipWithError("the filter did not write what it should");
}

// ぼかし at range state.range(0), through the compute passes when
// state.range(1) is 1, else the pixel passes.
void BM_Bokashi(benchmark::State& state)
{
    auto blur = makeFilter<Effect::BokashiFilter>();
    const auto range = static_cast<std::uint32_t>(state.range(0));
    blur->range.setValue(range, 0);
    blur->forceStage(state.range(1) != 0);
    runFilter(state, *blur, std::min(width + 2 * range, 16384u), height + 2 * range);
}
BENCHMARK(BM_Bokashi)
    ->ArgNames({"range", "compute"})
    ->ArgsProduct({{5, 20, 50, 99, 100, 250}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BokashiLight(benchmark::State& state)
{
    auto blur = makeFilter<Effect::BokashiFilter>();
    blur->range.setValue(20, 0);
    blur->lightStrength.setValue(10, 0);
    runFilter(state, *blur, width + 40, height + 40);
}
BENCHMARK(BM_BokashiLight)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BorderBlurAlpha(benchmark::State& state)
{
    auto filter = makeFilter<Effect::BorderBlurFilter>();
    filter->range.setValue(50, 0);
    filter->alphaBorder.value = true;
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_BorderBlurAlpha)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RadialBlur(benchmark::State& state)
{
    // Range 20 (k = 1.25): the bounds grow to −240 … 2160 and −135 … 1215.
    auto filter = makeFilter<Effect::BlurFilter>();
    runFilter(state, *filter, 2400, 1350);
}
BENCHMARK(BM_RadialBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectionBlur(benchmark::State& state)
{
    // Range 20 at 50 degrees: dx = −15.3, dy = 12.9, so 16 and 13 pixels
    // on each side.
    auto filter = makeFilter<Effect::BlurDirectionFilter>();
    runFilter(state, *filter, width + 32, height + 26);
}
BENCHMARK(BM_DirectionBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
