// The blur filters at 1920 × 1080 in the working format on this machine's
// GPU (llvmpipe where there is none), each filter made from the registry's
// prototype as an object gets it. ぼかし runs at ranges 5 to 250 through the
// pixel and the compute passes alike (a switch only benchmarks set), so the
// point where the compute passes win is known; also with 光の強さ 10, and
// 境界ぼかし, 放射ブラー and 方向ブラー; the colour and key filters (色調補正
// through YUV, 単色化, ルミナンスキー, グラデーション by 通常 and 乗算,
// クロマキー and 特定色域変換 at 境界補正 1 and 8, カラーキー at 1 and 80). Each iteration waits until the GPU
// has finished; the result's size and one texel are checked after timing.
//
//   build/bench/bench_filters --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "effect/filter/BlurDirectionFilter.h"
#include "effect/filter/BlurFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/BorderBlurFilter.h"
#include "effect/filter/ChromaKeyFilter.h"
#include "effect/filter/ColorChangeFilter.h"
#include "effect/filter/ColorFilter.h"
#include "effect/filter/ColorKeyFilter.h"
#include "effect/filter/GradationFilter.h"
#include "effect/filter/LuminanceKeyFilter.h"
#include "effect/filter/MonochromeFilter.h"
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

// Runs a colour or key filter on an opaque mid-grey frame per iteration;
// checks the size after timing, and that the timed loop read nothing back
// from the GPU. Reports the passes per iteration.
void runColourFilter(benchmark::State& state, Effect::EffectBase& filter)
{
    auto& service = *services().direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    std::unique_ptr<Media::ResourceBuffer> output;
    std::uint64_t readBacks = 0;
    std::uint64_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto image = std::make_unique<Media::ResourceBuffer>(width, height);
        image->texture->clear(0.5f, 0.5f, 0.5f, 1.0f);
        service.device->finish();
        const Platform::GpuCounters before = Platform::GpuDevice::getCounters();
        state.ResumeTiming();
        Render::RenderObject context;
        output = filter.filterVideo(context, std::move(image));
        service.device->finish();
        state.PauseTiming();
        const Platform::GpuCounters after = Platform::GpuDevice::getCounters();
        readBacks += after.readBacks - before.readBacks;
        passes += after.passes - before.passes;
        state.ResumeTiming();
    }
    state.counters["passes"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
    if (readBacks != 0)
        state.SkipWithError("the filter read back from the GPU");
    else if (!output || output->getWidth() != width || output->getHeight() != height)
        state.SkipWithError("the filter's result has the wrong size");
}

template <typename T>
void setKeyColour(T& item, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    item.unset = false;
    item.red = r;
    item.green = g;
    item.blue = b;
}

void BM_ColorCorrection(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ColorFilter>();
    filter->hue.setValue(90, 0);
    filter->saturation.setValue(150, 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_ColorCorrection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Monochrome(benchmark::State& state)
{
    auto filter = makeFilter<Effect::MonochromeFilter>();
    filter->strength.setValue(50, 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_Monochrome)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LuminanceKey(benchmark::State& state)
{
    auto filter = makeFilter<Effect::LuminanceKeyFilter>();
    runColourFilter(state, *filter);
}
BENCHMARK(BM_LuminanceKey)->Unit(benchmark::kMillisecond)->UseRealTime();

// グラデーション by 合成モード state.range(0).
void BM_Gradation(benchmark::State& state)
{
    auto filter = makeFilter<Effect::GradationFilter>();
    filter->blend.value = static_cast<std::int32_t>(state.range(0));
    filter->angle.setValue(30, 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_Gradation)->ArgName("mode")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChromaKey(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ChromaKeyFilter>();
    setKeyColour(filter->keyColor, 0, 255, 0);
    filter->boundary.setValue(static_cast<double>(state.range(0)), 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_ChromaKey)->ArgName("boundary")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorChange(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ColorChangeFilter>();
    setKeyColour(filter->beforeColor, 0, 255, 0);
    setKeyColour(filter->afterColor, 255, 0, 0);
    filter->boundary.setValue(static_cast<double>(state.range(0)), 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_ColorChange)->ArgName("boundary")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorKey(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ColorKeyFilter>();
    setKeyColour(filter->keyColor, 0, 255, 0);
    filter->boundary.setValue(static_cast<double>(state.range(0)), 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_ColorKey)->ArgName("boundary")->Arg(1)->Arg(80)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
