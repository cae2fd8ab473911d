// Number-item values through each built-in movement: 1,000,000 values per
// iteration at random frames of an object with ten sections, each value
// asked for the way an effect asks at a frame (the section position of that
// frame, then the movement). Reports per_value, the time of one value. The
// frames, the object and the item are made once, with a fixed seed, outside
// the timed loop; the values are summed into a checksum that must be
// finite, non-zero and the same on every iteration.
#include "edit/Object.h"
#include "effect/BasicMovements.h"
#include "effect/EffectItemNumber.h"
#include "effect/MovementBase.h"
#include "render/RenderObject.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t valueCount = 1'000'000;
constexpr std::uint32_t seed = 20240519;

// The frames asked for: uniform over the object's frames, both ends included.
const std::vector<std::int32_t>& randomFrames(std::int32_t start, std::int32_t end)
{
    static const std::vector<std::int32_t> frames = [&] {
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::int32_t> pick(start, end);
        std::vector<std::int32_t> result(valueCount);
        for (auto& frame : result)
            frame = pick(random);
        return result;
    }();
    return frames;
}

void valuesThroughMovement(benchmark::State& state, const wchar_t* movementName)
{
    Edit::Object object;
    object.start = 1000;
    object.end = 3999;
    for (std::int32_t boundary = 300; boundary < 3000; boundary += 300)
        object.sectionOffsets.push_back(boundary);

    Effect::EffectItemNumber::ItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, -100000, 100000, 0.01);
    item.setMovement(Effect::findMovement(movementName));
    item.applyMovementDefaults(object);
    item.resizeValues(object.getSectionCount() + 1);
    std::mt19937 random(seed ^ static_cast<std::uint32_t>(item.values.size()));
    std::uniform_int_distribution<std::int32_t> pickValue(-50000, 50000);
    for (auto& value : item.values)
        value = pickValue(random);
    // The value per frame of the amount movement stays small, so the sums
    // stay well inside the item's range.
    if (item.movement->name == L"移動量指定" && item.values.size() > 1)
        item.values[1] = 123;

    Render::RenderObject render;
    render.object = &object;
    render.layerIndex = 2;
    const auto& frames = randomFrames(object.start, object.end);

    double expected = 0.0;
    bool first = true;
    for (auto _ : state) {
        double sum = 0.0;
        for (std::int32_t frame : frames)
            sum += item.getSectionValue(render, frame);
        benchmark::DoNotOptimize(sum);
        if (first) {
            expected = sum;
            first = false;
        }
        if (!std::isfinite(sum) || sum == 0.0 || sum != expected) {
            state.SkipWithError("checksum of the values is trivial or changed between iterations");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * valueCount);
    state.counters["per_value"] = benchmark::Counter(
        static_cast<double>(valueCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["values"] = static_cast<double>(item.values.size());
    state.SetLabel(std::to_string(static_cast<long long>(expected)));
}

BENCHMARK_CAPTURE(valuesThroughMovement, none, L"移動無し")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(valuesThroughMovement, play_range, L"再生範囲")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(valuesThroughMovement, linear, L"直線移動")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(valuesThroughMovement, linear_time_control, L"直線移動(時間制御)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(valuesThroughMovement, interpolation, L"補間移動")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(valuesThroughMovement, interpolation_time_control, L"補間移動(時間制御)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(valuesThroughMovement, random, L"ランダム移動")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(valuesThroughMovement, teleport, L"瞬間移動")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(valuesThroughMovement, amount_per_frame, L"移動量指定")->Unit(benchmark::kMillisecond);

} // namespace
