/*
 * Finds where dragged objects may land, in two independent searches. findSnapFrame narrows a
 * radius around one frame as it meets nearer boundaries, grid lines or the cursor. The free-offset
 * searches shift a whole block left or right past unselected objects until a full pass over its
 * layers meets none, and findFreeOffset compares both results. Sums are formed in 64 bits and
 * clamped by toFrame where a 32-bit frame is needed.
 */
#include "component/TimelineSnap.h"

#include "component/TempoGrid.h"
#include "edit/ObjectBlock.h"
#include "edit/Scene.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Component {

namespace {

std::int32_t toFrame(std::int64_t frame)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The unselected objects of the layer overlapping [first, last], in start
// order, handed to visit until it returns false.
template <typename Visit>
void forEachObstacle(const Edit::Scene& scene, std::int64_t layer, std::int64_t first, std::int64_t last, Visit visit)
{
    // A layer shifted outside the valid range has no obstacles here, so callers must limit
    // layerDelta themselves.
    if (layer < 0 || layer > std::numeric_limits<std::int32_t>::max() || last < first)
        return;
    const Edit::SceneLayer& slot = scene.getLayer(static_cast<std::int32_t>(layer));
    // End frames are inclusive, so an object ending exactly at first still overlaps; one ending
    // earlier is passed over.
    for (auto it = slot.lowerBound(toFrame(first)); it != slot.objects.end() && (*it)->start <= last; ++it)
        if (!(*it)->selected && (*it)->end >= first && !visit(**it))
            return;
}

} // namespace

std::int32_t findTempoGridFrame(const Edit::Scene& scene, const TimelineAxis& axis, std::int32_t frame)
{
    return TempoGrid(scene).findFrame(axis, frame);
}

void findSnapFrame(const Edit::Scene& scene, const TimelineAxis& axis, bool tempoGrid, std::int32_t frame,
                   std::int32_t& best)
{
    const std::int64_t f = frame;
    // best carries the snap distance in and the signed offset out, and stays untouched when
    // nothing is nearer. With frame 100 and best 10, an object at 95 to 107 first offers 95 at
    // distance 5; its end boundary 108 at distance 8 is then refused, and best becomes -5.
    std::int64_t radius = std::abs(std::int64_t{best});
    std::optional<std::int64_t> candidate;
    const auto consider = [&](std::int64_t point) {
        const std::int64_t d = std::abs(point - f);
        if (d < radius) {
            radius = d;
            candidate = point;
        }
    };
    // Distances are whole frames, so a radius of 0 is an exact hit that nothing can beat, and the
    // remaining layers are skipped.
    for (std::int32_t layer = 0; layer <= scene.getLastUsedLayer() && radius >= 1; ++layer) {
        const Edit::SceneLayer& slot = scene.getLayer(layer);
        // The bound grows no wider while the radius shrinks.
        for (auto it = slot.lowerBound(toFrame(f - radius)); it != slot.objects.end() && (*it)->start <= f + radius;
             ++it) {
            const Edit::Object& object = **it;
            if (object.selected)
                continue;
            consider(object.start);
            // Section points are stored relative to the object's start.
            for (const std::int32_t offset : object.sectionOffsets)
                consider(std::int64_t{object.start} + offset);
            consider(std::int64_t{object.end} + 1);
        }
    }
    if (tempoGrid) {
        const std::int32_t g = findTempoGridFrame(scene, axis, frame);
        // Besides the -1 for no grid, this drops grid lines that lie before frame 0.
        if (g >= 0)
            consider(g);
    }
    if (radius >= 1)
        consider(scene.cursorFrame);
    if (candidate)
        best = toFrame(*candidate - f);
}

std::optional<std::int64_t> findFreeOffsetLeft(const FreeOffsetQuery& query, std::int64_t wanted)
{
    const Edit::ObjectListRange& range = *query.range;
    const std::int64_t lt = query.layerDelta;
    // The smallest offset allowed puts the block's first start at frame 0
    // or its last end at the scroll frame, whichever comes first; that
    // offset itself is a candidate too.
    const std::int64_t m = std::min<std::int64_t>(std::int64_t{range.lastFrame} - query.scrollFrame, range.firstFrame);
    // d counts how far the candidate lies above the smallest allowed offset, base. For a block at
    // 100 to 149, scroll frame 0 and wanted -20, m is 100, d is 80 and base is -100. An obstacle
    // starting at 120 lowers d to 120 - 1 - 49 = 70, so the result is -30 and the block ends at
    // 119.
    std::int64_t d = std::max<std::int64_t>(0, m + wanted);
    const std::int64_t base = wanted - d;
    for (;;) {
        bool moved = false;
        for (const auto& [layer, span] : range.layerRanges) {
            const std::int64_t end = std::int64_t{span.lastEnd} + base;
            forEachObstacle(*query.scene, layer + lt, span.firstStart + base + d, end + d,
                            [&](const Edit::Object& obstacle) {
                                // End just before the first obstacle.
                                d = std::int64_t{obstacle.start} - 1 - end;
                                moved = true;
                                return false;
                            });
            if (d < 0)
                return std::nullopt;
        }
        // A shift made for one layer can cause a collision on another already checked, so only a
        // pass without any move proves the offset free. Each move lowers d, which ends the loop.
        if (!moved)
            return base + d;
    }
}

std::optional<std::int64_t> findFreeOffsetRight(const FreeOffsetQuery& query, std::int64_t wanted)
{
    const Edit::ObjectListRange& range = *query.range;
    const std::int64_t lt = query.layerDelta;
    // The largest offset allowed puts the block's first start at the first
    // frame right of the view.
    std::int64_t d =
        std::min<std::int64_t>(0, std::int64_t{range.firstFrame} - query.visibleFrames - query.scrollFrame + wanted);
    const std::int64_t base = wanted - d;
    for (;;) {
        if (d >= 0)
            return std::nullopt;
        bool moved = false;
        for (const auto& [layer, span] : range.layerRanges) {
            const std::int64_t start = std::int64_t{span.firstStart} + base;
            // No part of the block may start before frame 0, so d is raised first and obstacles
            // are sought from the corrected place.
            if (start + d < 0) {
                d = -start;
                moved = true;
            }
            std::optional<std::int64_t> last;
            forEachObstacle(*query.scene, layer + lt, start + d, std::int64_t{span.lastEnd} + base + d,
                            [&](const Edit::Object& obstacle) {
                                // Returning true visits every overlapping obstacle, so the block
                                // jumps past the whole group at once.
                                last = obstacle.end;
                                return true;
                            });
            if (last) {
                // Begin just after the last obstacle.
                d = *last + 1 - start;
                moved = true;
            }
            if (d >= 0)
                return std::nullopt;
        }
        if (!moved)
            return base + d;
    }
}

std::optional<std::int64_t> findFreeOffset(const FreeOffsetQuery& query, std::int64_t wanted)
{
    const std::optional<std::int64_t> left = findFreeOffsetLeft(query, wanted);
    const std::optional<std::int64_t> right = findFreeOffsetRight(query, wanted);
    // With wanted -20, left -30 and right 101 the distances are 10 and 121, so left wins.
    if (left && right)
        return std::abs(*right - wanted) <= std::abs(wanted - *left) ? right : left;
    return left ? left : right;
}

} // namespace Component
