#pragma once

// The group control ("グループ制御"): a control object that places the objects
// of the layers it covers as one group. So far it carries what the renderer
// and the move anchors read of it: its position items X, Y and Z (with which
// the anchors move it), the world and view matrices it computes in its own
// prepare and control steps, whether it is flat, and the layer of the group
// that encloses it (-1 for none), which the render section sets. The rest of
// the control (its other items, drawing, the matrices' computation) follows
// with the controls.

#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MoveEffect.h"
#include "media/Matrix.h"

#include <cstdint>

namespace Effect {

class GroupControl : public MoveEffect {
public:
    GroupControl(const wchar_t* name, std::uint8_t type, std::uint8_t media);

    // The base view moved by X, Y and Z at the context's frame.
    OutputView getOutputView(Render::RenderObject& object) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber x{items, L"X", 0.0, -99999.9, 99999.9, 0.1};
    EffectItemNumber y{items, L"Y", 0.0, -99999.9, 99999.9, 0.1};
    EffectItemNumber z{items, L"Z", 0.0, -99999.9, 99999.9, 0.1};
    EffectItemNumberGroup position{items, L"Group", {&x, &y, &z}};

    // Placement of the group's content in the frame: row vectors, the world
    // matrix applied after an object's local matrix, then the view matrix.
    Media::Matrix4 worldMatrix = Media::Matrix4::identity();
    Media::Matrix4 viewMatrix = Media::Matrix4::identity();
    // Zoom 100, Z 0, no rotation, and the enclosing group flat too: only
    // then do its members snap while dragged.
    bool flat = true;
    // Layer index of the enclosing group object; -1 when there is none.
    std::int32_t enclosingGroupLayer = -1;
};

} // namespace Effect
