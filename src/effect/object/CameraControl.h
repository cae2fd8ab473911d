#pragma once

// The camera control ("カメラ制御"): a control object that places the objects
// of the layers it covers in 3-D. So far it carries what the renderer and the
// move anchors read of it: its position items X, Y and Z, the
// view-projection matrix it computes in its own prepare and control steps,
// the direction the camera looks in (its target minus its eye, which objects
// facing the camera turn to), the four corner rays of the view (top-left,
// top-right, bottom-right, bottom-left) that the lighting pass interpolates,
// and the focus point that the focused object's current anchor writes on
// every preview frame. The camera itself (view, other items, its own
// anchors) follows with the controls.

#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MoveEffect.h"
#include "media/Matrix.h"

#include <array>

namespace Effect {

class CameraControl : public MoveEffect {
public:
    CameraControl(const wchar_t* name, std::uint8_t type, std::uint8_t media);

    // The base view moved by X, Y and Z at the context's frame.
    OutputView getOutputView(Render::RenderObject& object) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber x{items, L"X", 0.0, -99999.9, 99999.9, 0.1};
    EffectItemNumber y{items, L"Y", 0.0, -99999.9, 99999.9, 0.1};
    EffectItemNumber z{items, L"Z", 0.0, -99999.9, 99999.9, 0.1};
    EffectItemNumberGroup position{items, L"Group", {&x, &y, &z}};

    // Row vectors; clip w = view depth, clip z = focal / 20.
    Media::Matrix4 viewProjectionMatrix = Media::Matrix4::identity();
    // Target minus eye; the default camera looks along +z.
    std::array<float, 3> direction{0.0f, 0.0f, 1.0f};
    // The view's corner rays: 0 top-left, 1 top-right, 2 bottom-right,
    // 3 bottom-left.
    std::array<std::array<float, 3>, 4> cornerVectors{};
    // The focused object's position in world space (w 1); the camera resets
    // it at the start of its own frame work.
    std::array<float, 4> focusPoint{};
};

} // namespace Effect
