#pragma once

// Object blocks: detached copies of a set of objects that can be put on the
// current scene's timeline, as new objects each time, at a layer and frame
// offset where they collide with nothing. Paste, duplicate and multi-object
// aliases place objects this way; the edit service's object clipboard is
// one block.
//
// Collision is tested per layer on the whole span the block's objects cover
// there (first start to last end), so gaps between objects of one layer in
// the block count as occupied. Groups are renumbered per insert, so pasted
// groups never join the groups of the source objects.

#include "edit/Object.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Edit {

class Scene;

// The layers and frames a list of objects covers.
struct ObjectListRange {
    struct LayerRange {
        std::int32_t firstStart = 0;
        std::int32_t lastEnd = 0;
    };
    std::int32_t firstLayer = 0;
    std::int32_t lastLayer = 0;
    std::int32_t firstFrame = 0;
    std::int32_t lastFrame = 0;
    std::unordered_map<std::int32_t, LayerRange> layerRanges;
};

// All four values 0 and no layer entry for an empty list.
ObjectListRange getObjectListRange(const std::vector<std::shared_ptr<Object>>& objects);

class ObjectBlock {
public:
    // Appends a detached copy of object: a new serial, the same flags,
    // layer index, frames, section offsets and group pointer, and a deep copy
    // of the effect chain; not selected.
    void pushCopy(const Object& object);
    void clear()
    {
        objects.clear();
        range = {};
    }
    bool empty() const { return objects.empty(); }
    std::size_t size() const { return objects.size(); }
    // Recomputes range from the objects.
    const ObjectListRange& updateRange();

    // Puts copies on the current scene's timeline at layer and frame (the
    // block's first layer and first frame land there), moving later in time
    // past every collision; the layer never changes.
    void paste(std::int32_t layer, std::int32_t frame, bool selectFirst);
    // Whether every per-layer span fits at the deltas in scene; on the first
    // collision layerDelta grows by 1 and false comes back.
    bool canInsert(const Scene& scene, std::int32_t frameDelta, std::int32_t& layerDelta);
    // The same on the current scene.
    bool canInsert(std::int32_t frameDelta, std::int32_t& layerDelta);
    // Inserts copies at the deltas in an edit scope of its own, recorded as
    // one undo step; selectFirst makes the first copy the focus object.
    void insert(std::int32_t layerDelta, std::int32_t frameDelta, bool selectFirst);

    std::vector<std::shared_ptr<Object>> objects;
    ObjectListRange range;

private:
    // The end of the object on layer that collides with [start, end], or
    // false when none does.
    static bool findCollision(const Scene& scene, std::int32_t layer, std::int32_t start, std::int32_t end,
                              std::int32_t& collidingEnd);
};

} // namespace Edit
