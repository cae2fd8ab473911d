// The script shaders, on the "luaJIT" engine:
//  - compile: the first use of a script with three shader blocks (two pixel
//    shaders, one compute shader): the shader table is dropped before each
//    run, so every run compiles all three; a 1 × 1 object is filled.
//  - pixelshader: one obj.pixelshader call drawing a 1920 × 1080 tempbuffer
//    (with a 9-tap blur of the tempbuffer read through its own copy).
//  - computeshader: one obj.computeshader call filling a 1920 × 1080
//    tempbuffer in 8 × 8 groups.
// One script run per iteration, the GPU finished before the iteration ends;
// the reported time is that of one run, in milliseconds, run overhead
// included. After the timed loop a texel the pass writes is read back and
// checked. The first run (library loading, state creation, compiling)
// happens before timing.
//
//   build/bench/bench_script_shader --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "ScriptBenchServices.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/ScriptEffect.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuTexture.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using BenchSupport::BenchScript;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr const char* kEngine = "luaJIT";

constexpr const char* kBlocks = R"(
--[[pixelshader@ramp:
cbuffer colour : register(b0) { float4 value; };
float4 ramp(float4 p : SV_Position) : SV_Target { return value * (floor(p.x) / 1920.0); }
]]
--[[pixelshader@blur:
Texture2D image : register(t0);
SamplerState smooth : register(s0);
float4 blur(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    float4 sum = 0;
    for (int i = -4; i <= 4; ++i)
        sum += image.Sample(smooth, uv + float2(i / 1920.0, 0));
    return sum / 9;
}
]]
--[[computeshader@fill:
RWTexture2D<float4> image : register(u0);
cbuffer colour : register(b0) { float4 value; };
[numthreads(8, 8, 1)]
void fill(uint3 id : SV_DispatchThreadID) { image[id.xy] = value * ((id.x + 1) / 1920.0); }
]]
)";

// A render request with a tempbuffer of kWidth × kHeight in its cache.
struct Request {
    Request()
    {
        object.end = 299;
        render.scene = &scene;
        render.object = &object;
        render.resourceCache = &cache;
        tempbuffer = std::make_shared<Media::ResourceBuffer>(kWidth, kHeight);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        tempbuffer->clearColor(grey);
        cache.insert("tempbuffer", tempbuffer, static_cast<std::uint64_t>(kWidth) * kHeight);
    }
    Edit::Scene scene{1};
    Edit::Object object;
    Render::RenderObject render;
    Render::ResourceCache cache;
    std::shared_ptr<Media::ResourceBuffer> tempbuffer;
};

// Runs the script once before timing and once per iteration (after
// beforeEach, untimed), each run finished on the GPU; a failing first run
// skips the benchmark with its error.
bool runScript(benchmark::State& state, BenchScript& effect, Request& request, const std::string& script,
               std::unique_ptr<Media::ResourceBuffer>& image, const std::function<void()>& beforeEach = {})
{
    Platform::GpuDevice& device = *BenchSupport::scriptServices().direct3D->device;
    const auto once = [&] {
        BenchSupport::runWithImage(effect, request.render, script, image);
        device.finish();
    };
    if (!BenchSupport::firstRun(state, [&] {
            if (beforeEach)
                beforeEach();
            once();
        }))
        return false;
    for (auto _ : state) {
        if (beforeEach) {
            state.PauseTiming();
            beforeEach();
            state.ResumeTiming();
        }
        once();
    }
    return true;
}

// Texel (x, y) of the buffer.
std::vector<float> texelAt(const Media::ResourceBuffer& buffer, std::uint32_t x, std::uint32_t y)
{
    const std::vector<float> all = buffer.texture->readFloat();
    const std::size_t at = (static_cast<std::size_t>(y) * buffer.getWidth() + x) * 4;
    return {all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(at + 4)};
}

bool near(float value, float expected)
{
    return std::fabs(value - expected) <= 1.0f / 256.0f;
}

void compileThreeBlocks(benchmark::State& state)
{
    Media::Direct3DService::Lock lock(*BenchSupport::scriptServices().direct3D->device);
    Request request;
    BenchScript effect{L"shaders"};
    effect.setScriptText({L"shaders", kBlocks}, L"/nonexistent", nullptr, kEngine);
    auto image = std::make_unique<Media::ResourceBuffer>(1, 1);
    const auto reload = [&] { effect.setScriptSource({L"shaders", kBlocks}); };
    if (!runScript(state, effect, request, "obj.computeshader('fill', 'object', nil, {1, 1, 1, 1})", image, reload))
        return;
    // The fill wrote 1/1920; the pixel blocks compiled too.
    if (!effect.commonResource->findPixelShader("ramp") || !effect.commonResource->findPixelShader("blur") || !image ||
        !(texelAt(*image, 0, 0)[3] > 0.0f))
        state.SkipWithError("the blocks were not compiled and run");
    state.counters["blocks"] = 3;
}

void pixelShaderCall(benchmark::State& state)
{
    Media::Direct3DService::Lock lock(*BenchSupport::scriptServices().direct3D->device);
    Request request;
    BenchScript effect{L"shaders"};
    effect.setScriptText({L"shaders", kBlocks}, L"/nonexistent", nullptr, kEngine);
    std::unique_ptr<Media::ResourceBuffer> image;
    if (!runScript(state, effect, request, "obj.pixelshader('blur', 'tempbuffer', 'tempbuffer')", image))
        return;
    // A blur of uniform grey stays grey everywhere.
    const auto texel = texelAt(*request.tempbuffer, 960, 540);
    if (!near(texel[0], 0.5f) || !near(texel[3], 1.0f))
        state.SkipWithError("the pass did not write the tempbuffer");
    state.counters["pixels"] = static_cast<double>(kWidth) * kHeight;
}

void computeShaderCall(benchmark::State& state)
{
    Media::Direct3DService::Lock lock(*BenchSupport::scriptServices().direct3D->device);
    Request request;
    BenchScript effect{L"shaders"};
    effect.setScriptText({L"shaders", kBlocks}, L"/nonexistent", nullptr, kEngine);
    std::unique_ptr<Media::ResourceBuffer> image;
    if (!runScript(state, effect, request, "obj.computeshader('fill', 'tempbuffer', nil, {0, 1, 0, 1}, 240, 135)",
                   image))
        return;
    const auto texel = texelAt(*request.tempbuffer, 959, 1079);
    if (!near(texel[1], 0.5f) || !near(texel[3], 0.5f))
        state.SkipWithError("the dispatch did not write the tempbuffer");
    state.counters["pixels"] = static_cast<double>(kWidth) * kHeight;
}

BENCHMARK(compileThreeBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(pixelShaderCall)->Unit(benchmark::kMillisecond);
BENCHMARK(computeShaderCall)->Unit(benchmark::kMillisecond);

} // namespace
