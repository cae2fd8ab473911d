// The script pixel functions on a 1920 × 1080 object image, one script run
// per iteration, per engine ("lua", "luaJIT"):
//  - read: obj.getpixel of every pixel (one read-back into the run's CPU
//    copy, then plain memory reads); the script checks every value it read.
//  - write: 10000 pixels written with obj.putpixel (one dispatch each); the
//    last one is read back after the timed loop.
// The reported time is that of one run, in milliseconds. The engines, the
// image and the effect are made once, outside the timed loop; the first run
// (library loading, state creation) happens before timing.
//
//   build/bench/bench_script_pixels --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "ScriptBenchServices.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/ScriptEffect.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuTexture.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using BenchSupport::BenchScript;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

// Runs the script on image once before timing and once per iteration; a
// failing first run skips the benchmark with its error.
void runScript(benchmark::State& state, const char* engineName, const std::string& script,
               std::unique_ptr<Media::ResourceBuffer>& image, Render::RenderObject& render)
{
    BenchScript effect{L"pixels"};
    effect.setScriptText({L"pixels", ""}, {}, nullptr, engineName);
    const auto once = [&] { BenchSupport::runWithImage(effect, render, script, image); };
    if (!BenchSupport::firstRun(state, once))
        return;
    for (auto _ : state)
        once();
}

void readEveryPixel(benchmark::State& state, const char* engineName)
{
    auto& made = BenchSupport::scriptServices();
    Media::Direct3DService::Lock lock(*made.direct3D->device);
    // Opaque 0x336699 everywhere.
    auto image = std::make_unique<Media::ResourceBuffer>(kWidth, kHeight);
    const float color[4] = {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f};
    image->clearColor(color);
    Edit::Scene scene(1);
    Edit::Object object;
    object.end = 299;
    Render::RenderObject render;
    render.scene = &scene;
    render.object = &object;
    const std::string script =
        "local w, h = obj.getpixel() local wrong = 0 "
        "for y = 0, h - 1 do for x = 0, w - 1 do local c, a = obj.getpixel(x, y) "
        "if c ~= 0x336699 or a ~= 1 then wrong = wrong + 1 end end end "
        "obj.ox = w * h - wrong";
    runScript(state, engineName, script, image, render);
    if (render.positionX != static_cast<float>(kWidth * kHeight))
        state.SkipWithError("the script did not read every pixel as written");
    state.counters["pixels"] = static_cast<double>(kWidth) * kHeight;
}

void writePixels(benchmark::State& state, const char* engineName)
{
    auto& made = BenchSupport::scriptServices();
    Media::Direct3DService::Lock lock(*made.direct3D->device);
    auto image = std::make_unique<Media::ResourceBuffer>(kWidth, kHeight);
    Edit::Scene scene(1);
    Edit::Object object;
    object.end = 299;
    Render::RenderObject render;
    render.scene = &scene;
    render.object = &object;
    const std::string script = "for i = 0, 9999 do obj.putpixel(i % 1920, math.floor(i / 1920), 0xFF0000, 1) end";
    runScript(state, engineName, script, image, render);
    if (!image) {
        state.SkipWithError("the run left no image");
        return;
    }
    // The last pixel written, (1999, 5) counted as i = 9999, is opaque red.
    const std::vector<float> texels = image->texture->readFloat();
    const std::size_t at = (static_cast<std::size_t>(9999 / kWidth) * kWidth + 9999 % kWidth) * 4;
    if (texels.size() <= at + 3 || texels[at] != 1.0f || texels[at + 1] != 0.0f || texels[at + 3] != 1.0f)
        state.SkipWithError("the pixels were not written");
    state.counters["pixels"] = 10000;
}

BENCHMARK_CAPTURE(readEveryPixel, lua, "lua")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readEveryPixel, luaJIT, "luaJIT")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writePixels, lua, "lua")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writePixels, luaJIT, "luaJIT")->Unit(benchmark::kMillisecond);

} // namespace
