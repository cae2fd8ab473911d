// One step of an object move on the timeline, the way a pointer move drives
// it: the snap search for both ends of the dragged object, the free-place
// search for the block and the move applied to the model in an edit scope.
// A block of three objects (30 frames) moves along a layer of 20000 objects
// 60 frames long with 40-frame gaps, 7 frames per step, the view following
// it; every wanted place but those inside a gap sends the search past an
// obstacle. The median time per step is the figure; the block's final frames
// are checked against a count of the gaps at every step.

#include "component/TimelineSnap.h"
#include "edit/EditService.h"
#include "edit/ObjectBlock.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr std::int32_t kObstacles = 20000;
constexpr std::int32_t kPitch = 100;
constexpr std::int32_t kLength = 60;
constexpr std::int32_t kStep = 7;
constexpr std::int32_t kVisibleFrames = 1000;

// Where the block's first start lands for a wanted start: inside a gap it
// stays, else the nearer of the last place in the gap before and the first
// in the gap after (the later one on a tie).
std::int64_t expectedStart(std::int64_t wanted)
{
    const std::int64_t k = wanted / kPitch;
    const std::int64_t inGap = wanted - k * kPitch;
    if (inGap >= kLength && inGap <= kPitch - 30)
        return wanted;
    const std::int64_t before = inGap < kLength ? (k - 1) * kPitch + kPitch - 30 : k * kPitch + kPitch - 30;
    const std::int64_t after = inGap < kLength ? k * kPitch + kLength : (k + 1) * kPitch + kLength;
    if (before < 0)
        return after;
    return after - wanted <= wanted - before ? after : before;
}

void BM_MoveStep(benchmark::State& state)
{
    const bool apply = state.range(0) != 0;
    Edit::EditService edit;
    std::vector<std::shared_ptr<Edit::Object>> block;
    {
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        Edit::Scene& scene = *scope.scene;
        for (std::int32_t k = 0; k < kObstacles; ++k)
            scene.createObject(1, k * kPitch, k * kPitch + kLength - 1);
        for (std::int32_t i = 0; i < 3; ++i) {
            std::shared_ptr<Edit::Object> object = scene.createObject(1, kLength + 10 * i, kLength + 10 * i + 9);
            object->selected = 1;
            block.push_back(object);
        }
    }
    Edit::Scene& scene = *edit.getCurrentScene();
    const Edit::ObjectListRange range = Edit::getObjectListRange(block);
    Component::TimelineAxis axis;
    axis.zoom = 10000;
    std::int64_t wanted = 0;
    std::int64_t offset = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        wanted += kStep;
        // The pointer's frame delta after both ends looked for a target.
        std::int32_t best = 80000 / axis.zoom + 1;
        Component::findSnapFrame(scene, axis, false, static_cast<std::int32_t>(range.firstFrame + offset + kStep),
                                 best);
        Component::findSnapFrame(scene, axis, false, static_cast<std::int32_t>(range.lastFrame + offset + 1 + kStep),
                                 best);
        benchmark::DoNotOptimize(best);
        Component::FreeOffsetQuery query;
        query.scene = &scene;
        query.range = &range;
        query.scrollFrame = static_cast<std::int32_t>(std::max<std::int64_t>(0, range.firstFrame + offset - 500));
        query.visibleFrames = kVisibleFrames;
        const std::optional<std::int64_t> found = Component::findFreeOffset(query, wanted);
        if (!found) {
            state.SkipWithError("the block found no place");
            return;
        }
        const std::int64_t delta = *found - offset;
        offset = *found;
        if (apply) {
            Edit::UpdateSection scope(edit);
            scope.updateLayer = true;
            for (const std::shared_ptr<Edit::Object>& object : block) {
                object->start = static_cast<std::int32_t>(object->start + delta);
                object->end = static_cast<std::int32_t>(object->end + delta);
            }
            scene.getLayerSlot(1).sortNeeded = 1;
        }
        if (range.firstFrame + offset != expectedStart(range.firstFrame + wanted) ||
            (apply && block.front()->start != range.firstFrame + offset)) {
            state.SkipWithError("the block landed elsewhere than the nearest gap");
            return;
        }
        ++steps;
        // Past the last obstacle: start over, away from the edge.
        if (range.firstFrame + offset > std::int64_t{kObstacles - 20} * kPitch) {
            state.PauseTiming();
            {
                Edit::UpdateSection scope(edit);
                scope.updateLayer = true;
                for (std::size_t i = 0; i < block.size(); ++i) {
                    block[i]->start = kLength + 10 * static_cast<std::int32_t>(i);
                    block[i]->end = block[i]->start + 9;
                }
                scene.getLayerSlot(1).sortNeeded = 1;
            }
            wanted = 0;
            offset = 0;
            state.ResumeTiming();
        }
    }
    state.counters["steps"] = static_cast<double>(steps);
}
// Argument 1: the whole step; 0: the searches without the model edit (the
// edit scope rebuilds the layer, which sorts its objects).
BENCHMARK(BM_MoveStep)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace
