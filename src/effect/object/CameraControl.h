#pragma once

// The camera control ("カメラ制御"): a control object that places the objects
// of the layers it covers in 3-D. So far it carries only what the renderer
// reads of it: the view-projection matrix it computes in its own prepare and
// control steps, the direction the camera looks in (its target minus its
// eye, which objects facing the camera turn to) and the four corner rays of
// the view (top-left, top-right, bottom-right, bottom-left) that the
// lighting pass interpolates. The camera itself (view, items, anchors)
// follows with the controls.

#include "effect/EffectBase.h"
#include "media/Matrix.h"

#include <array>

namespace Effect {

class CameraControl : public EffectBase {
public:
    using EffectBase::EffectBase;

    // Row vectors; clip w = view depth, clip z = focal / 20.
    Media::Matrix4 viewProjectionMatrix = Media::Matrix4::identity();
    // Target minus eye; the default camera looks along +z.
    std::array<float, 3> direction{0.0f, 0.0f, 1.0f};
    // The view's corner rays: 0 top-left, 1 top-right, 2 bottom-right,
    // 3 bottom-left.
    std::array<std::array<float, 3>, 4> cornerVectors{};
};

} // namespace Effect
