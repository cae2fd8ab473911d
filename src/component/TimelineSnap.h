#pragma once

// Where dragged objects land on the timeline: the snap target near a frame
// (object boundaries, the tempo grid, the cursor) and the free place nearest
// to a wanted offset for a block of objects. The object drags, the context
// menu and the file drops share these. Main thread, under the edit lock or
// inside an edit scope.

#include "component/TimelineAxis.h"

#include <cstdint>
#include <optional>

namespace Edit {
class Scene;
struct ObjectListRange;
} // namespace Edit

namespace Component {

// The tempo grid frame nearest to frame (beats, or bars when beats lie too
// close at the axis's zoom), or -1 when the grid shows nothing.
std::int32_t findTempoGridFrame(const Edit::Scene& scene, const TimelineAxis& axis, std::int32_t frame);

// Looks for a snap target nearer to frame than |best| frames and, when one
// is found, sets best to its offset from frame. In order: the boundary
// frames (start, section points, end + 1) of the unselected objects, layer
// by layer from 0 and in start order; then the tempo grid (when tempoGrid);
// then the scene's cursor frame. On equal distances the earlier one wins.
// Only the objects within the radius are visited on each layer.
void findSnapFrame(const Edit::Scene& scene, const TimelineAxis& axis, bool tempoGrid, std::int32_t frame,
                   std::int32_t& best);

// A block of objects being moved: its per-layer spans (first start to last
// end of the block's objects on that layer, gaps included) shifted by
// layerDelta layers. Selected objects never block it: they are the block.
struct FreeOffsetQuery {
    const Edit::Scene* scene = nullptr;
    const Edit::ObjectListRange* range = nullptr;
    std::int32_t layerDelta = 0;
    // The timeline's first visible frame and visible frame count: the left
    // search goes no further left than the block's first start at frame 0
    // or its last end at the scroll frame, the right one no further right
    // than its first start at scrollFrame + visibleFrames.
    std::int32_t scrollFrame = 0;
    std::int32_t visibleFrames = 0;
};

// The free frame offsets nearest to wanted on each side (at or left of it,
// at or right of it), empty where there is none. The searches jump from
// obstacle to obstacle.
std::optional<std::int64_t> findFreeOffsetLeft(const FreeOffsetQuery& query, std::int64_t wanted);
std::optional<std::int64_t> findFreeOffsetRight(const FreeOffsetQuery& query, std::int64_t wanted);
// The nearer of the two; the right one on equal distances.
std::optional<std::int64_t> findFreeOffset(const FreeOffsetQuery& query, std::int64_t wanted);

} // namespace Component
