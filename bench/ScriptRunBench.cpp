// One run of a script per iteration, per engine ("lua", "luaJIT"):
//  - effect: a script effect with ten parameters (numbers, a check, a text,
//    a colour, obj fields and prelude globals) whose script reads them and
//    moves the object; each run takes the pooled state, publishes the
//    parameters and the object's numbers, loads and calls the text and reads
//    the placement back.
//  - movement: a one-line movement script, through ScriptMovement::getValue.
// The reported time is that of one run, in microseconds. The engine,
// effect and object are made once, outside the timed loop; the first run
// (library loading, state creation) happens before timing. The effect run
// must leave obj.ox at the sum of its parameters and the movement must give
// its value, or the benchmark reports an error.
#include "ScriptBenchServices.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemText.h"
#include "effect/ScriptEffect.h"
#include "effect/ScriptMovement.h"
#include "effect/SectionPosition.h"
#include "plugin/script/ScriptPlugin.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using BenchSupport::BenchScript;

struct Engines {
    Engines()
    {
        service.registerPlugin<Plugin::LuaScript>();
        service.registerPlugin<Plugin::LuaJitScript>();
    }
    Plugin::ScriptService service;
};

Engines& engines()
{
    static Engines made;
    return made;
}

void effectRun(benchmark::State& state, const char* engineName)
{
    engines();
    Edit::Scene scene(1);
    scene.setVideoRate(30, 1);
    Edit::Object object;
    object.end = 299;
    Render::RenderObject render;
    render.scene = &scene;
    render.object = &object;
    render.frame = 100;
    render.time = 100.0;

    BenchScript effect{L"bench"};
    effect.setScriptText({L"bench", ""}, {}, nullptr, engineName);
    auto& items = effect.items;
    auto& map = effect.parameterMap;
    for (int i = 0; i < 4; ++i)
        map["track" + std::to_string(i)] =
            std::make_unique<Effect::EffectItemNumber>(items, L"T" + std::to_wstring(i), i + 1, -100, 100, 0.01);
    map["check0"] = std::make_unique<Effect::EffectItemCheck>(items, L"C", true);
    map["@size"] = std::make_unique<Effect::EffectItemNumber>(items, L"size", 10, 0, 100, 1);
    map["@local gain"] = std::make_unique<Effect::EffectItemNumber>(items, L"gain", 0.5, 0, 10, 0.01);
    map["@name"] = std::make_unique<Effect::EffectItemText>(items, L"name", L"line one\nline \"two\"");
    map["@col"] = std::make_unique<Effect::EffectItemColor>(items, L"col", 0x12, 0x34, 0x56);
    map["@speed"] = std::make_unique<Effect::EffectItemNumber>(items, L"speed", 2, 0, 100, 0.1);
    effect.commonResource->text =
        "local sum = obj.track0 + obj.track1 + obj.track2 + obj.track3 + size * gain\n"
        "if obj.check0 and #name > 0 and col > 0 then obj.ox = sum + speed end\n";

    const auto once = [&] {
        render.positionX = 0.0f;
        auto run = effect.makeRunInstance(&render);
        run->executeEffect(effect.commonResource->text);
    };
    if (!BenchSupport::firstRun(state, once))
        return;
    for (auto _ : state)
        once();
    // 1 + 2 + 3 + 4 + 10 × 0.5 + 2
    if (render.positionX != 17.0f)
        state.SkipWithError("the effect script did not run");
}

void movementRun(benchmark::State& state, const char* engineName)
{
    engines();
    Edit::Object object;
    object.end = 299;
    Render::RenderObject render;
    render.object = &object;
    Effect::EffectItem::ItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, -100, 100, 0.01);
    Effect::SectionPosition position;
    Effect::ScriptMovement movement(L"bench", "return 40 + 2");
    movement.engineName = engineName;
    double value = movement.getValue(item, position, render);
    for (auto _ : state) {
        value = movement.getValue(item, position, render);
        benchmark::DoNotOptimize(value);
    }
    if (value != 42.0)
        state.SkipWithError("the movement script did not run");
}

BENCHMARK_CAPTURE(effectRun, lua, "lua")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(effectRun, luaJIT, "luaJIT")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(movementRun, lua, "lua")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(movementRun, luaJIT, "luaJIT")->Unit(benchmark::kMicrosecond);

} // namespace
