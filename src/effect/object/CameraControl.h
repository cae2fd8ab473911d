#pragma once

// The camera control ("カメラ制御"): a control object that places the objects
// of the layers it covers in 3-D. So far it carries only what the renderer
// reads of it: the view-projection matrix it computes in its own prepare and
// control steps. The camera itself (view, items, anchors) follows with the
// controls.

#include "effect/EffectBase.h"
#include "media/Matrix.h"

namespace Effect {

class CameraControl : public EffectBase {
public:
    using EffectBase::EffectBase;

    // Row vectors; clip w = view depth, clip z = focal / 20.
    Media::Matrix4 viewProjectionMatrix = Media::Matrix4::identity();
};

} // namespace Effect
