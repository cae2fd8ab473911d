// Script drawing on a 1920 × 1080 frame, one script run (one frame) per
// iteration, per engine ("lua", "luaJIT"):
//  - draw: obj.draw of a 32 × 32 object image 1000 times at different
//    offsets, onto the frame through the object's standard output;
//  - drawpoly: 1000 coloured 16 × 16 quads in one table call of
//    obj.drawpoly, onto the frame;
//  - the same two into a 1920 × 1080 draw target (the "tempbuffer").
// The object image stands for what a custom object's script loads; the
// frame (or the tempbuffer) is cleared by the script run's setup each
// iteration. Reported: milliseconds per frame, and "per_draw", the time of
// one of the 1000 draws (wall-clock time: the GPU work counts). After the timed loop the drawn image is read back
// and a drawn and an undrawn pixel are checked.
//
//   build/bench/bench_script_draw --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "ScriptBenchServices.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/ScriptEffect.h"
#include "effect/object/VideoOutput.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuTexture.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using BenchSupport::BenchScript;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr int kDraws = 1000;

// The 1000 draws: a grid of 40 columns 48 pixels apart and 25 rows 40
// apart, centred on the frame.
constexpr const char* kDrawLoop = "for i = 0, 999 do obj.draw((i % 40) * 48 - 936, math.floor(i / 40) * 40 - 480) end ";
// The same grid as opaque red 16 × 16 quads in one call.
constexpr const char* kPolyCall =
    "local q = {} for i = 0, 999 do local x, y = (i % 40) * 48 - 944, math.floor(i / 40) * 40 - 488 "
    "q[#q + 1] = {x, y, 0, x + 16, y, 0, x + 16, y + 16, 0, x, y + 16, 0, "
    "1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1} end obj.drawpoly(q) ";

void drawFrames(benchmark::State& state, const char* engineName, bool poly, bool intoTarget)
{
    auto& made = BenchSupport::scriptServices();
    Media::Direct3DService::Lock lock(*made.direct3D->device);
    Edit::Scene scene(1);
    scene.setFrameSize(static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight));
    auto object = std::make_shared<Edit::Object>();
    object->end = 299;
    auto output = std::make_shared<Effect::VideoOutput>();
    auto effect = std::make_shared<BenchScript>(L"draw");
    object->effects = {effect, output, effect};
    Media::RenderBuffer frame;
    frame.createTexture2D(kWidth, kHeight);
    Render::ResourceCache cache;
    Render::RenderObject render;
    render.scene = &scene;
    render.object = object.get();
    render.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
    render.frameBuffer = &frame;
    render.resourceCache = &cache;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    auto image = std::make_unique<Media::ResourceBuffer>(32, 32);
    image->clearColor(white);

    std::string script = intoTarget ? "obj.setoption('dst', 'tmp', 1920, 1080) " : "";
    script += poly ? kPolyCall : kDrawLoop;
    effect->setScriptText({L"draw", ""}, {}, nullptr, engineName);
    const auto once = [&] {
        if (!intoTarget)
            frame.texture->clear(clear[0], clear[1], clear[2], clear[3]);
        auto run = effect->makeRunInstance(&render);
        run->setObjectBuffer(std::make_unique<Media::ResourceBuffer>(32, 32));
        run->objectImage->copyRegionFrom(*image, 0, 0, 32, 32);
        run->executeEffect(script);
    };
    if (!BenchSupport::firstRun(state, once))
        return;
    for (auto _ : state)
        once();
    state.counters["per_draw"] =
        benchmark::Counter(kDraws, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    // Draw 0 covers (20, 60) of the frame (obj.draw's image x 8..39, y
    // 44..75; drawpoly's quad x 16..31, y 52..67); x 45 lies in the gap
    // between the first two columns. Both draws have red 1 and alpha 1.
    std::vector<float> texels;
    if (intoTarget) {
        const auto target = cache.find("tempbuffer");
        if (target)
            texels = target->texture->readFloat();
    } else {
        texels = frame.texture->readFloat();
    }
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return (static_cast<std::size_t>(y) * kWidth + x) * 4; };
    const std::size_t drawn = at(20, 60);
    const std::size_t gap = at(45, 60);
    if (texels.size() != static_cast<std::size_t>(kWidth) * kHeight * 4 || texels[drawn] != 1.0f ||
        texels[drawn + 3] != 1.0f || texels[gap + 3] != 0.0f)
        state.SkipWithError("the frame does not hold the drawn pixels");
}

void draw(benchmark::State& state, const char* engine)
{
    drawFrames(state, engine, false, false);
}
void drawPoly(benchmark::State& state, const char* engine)
{
    drawFrames(state, engine, true, false);
}
void drawIntoTarget(benchmark::State& state, const char* engine)
{
    drawFrames(state, engine, false, true);
}
void drawPolyIntoTarget(benchmark::State& state, const char* engine)
{
    drawFrames(state, engine, true, true);
}

BENCHMARK_CAPTURE(draw, lua, "lua")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(draw, luaJIT, "luaJIT")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawPoly, lua, "lua")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawPoly, luaJIT, "luaJIT")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawIntoTarget, lua, "lua")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawIntoTarget, luaJIT, "luaJIT")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawPolyIntoTarget, lua, "lua")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawPolyIntoTarget, luaJIT, "luaJIT")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
