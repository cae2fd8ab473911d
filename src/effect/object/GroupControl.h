#pragma once

// The group control ("グループ制御"): a control object that places the objects
// of the layers it covers as one group. So far it carries only what the
// renderer reads of it: the world and view matrices it computes in its own
// prepare and control steps, and the layer of the group that encloses it
// (-1 for none), which the render section sets. The control itself (items,
// drawing, anchors) follows with the controls.

#include "effect/EffectBase.h"
#include "media/Matrix.h"

#include <cstdint>

namespace Effect {

class GroupControl : public EffectBase {
public:
    using EffectBase::EffectBase;

    // Placement of the group's content in the frame: row vectors, the world
    // matrix applied after an object's local matrix, then the view matrix.
    Media::Matrix4 worldMatrix = Media::Matrix4::identity();
    Media::Matrix4 viewMatrix = Media::Matrix4::identity();
    // Layer index of the enclosing group object; -1 when there is none.
    std::int32_t enclosingGroupLayer = -1;
};

} // namespace Effect
