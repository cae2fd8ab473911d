#pragma once

// The group control ("グループ制御"): a control object that moves, turns and
// scales the pictures of the layers it covers as one body in 3-D. When the
// render section opens its scope, controlVideo computes the group's world
// matrix (its own transform, then that of the enclosing group), the view
// matrix its objects are projected with when no camera applies, and whether
// the whole transform is a plain X/Y shift. The placement matrices of the
// render context read the first two; the move anchors read the third. The
// section writes the layer of the enclosing group before the call.

#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MoveEffect.h"
#include "media/Matrix.h"

#include <cstdint>

namespace Effect {

class GroupControl : public MoveEffect {
public:
    static constexpr const wchar_t* kName = L"グループ制御";

    GroupControl();
    GroupControl(const wchar_t* name, std::uint8_t type, std::uint8_t media);

    // The base view moved by X, Y and Z at the context's frame.
    OutputView getOutputView(Render::RenderObject& object) override;
    // Computes the matrices and the planar flag at the context's frame; the
    // context names the enclosing group, if any.
    void controlVideo(Render::RenderObject& object) override;
    EffectItemInteger* getLayerRange() override { return &layerRange; }
    std::shared_ptr<EffectBase> create() override;

    // Rz × Ry × Rx × S × T(X, Y, Z) at the context's frame (row vectors:
    // turned about Z first, then Y, then X, scaled, then moved).
    Media::Matrix4 getLocalMatrix(const Render::RenderObject& object) const;
    // 拡大率 100, Z 0 and no rotation, each compared exactly.
    bool isPlanarMove(const Render::RenderObject& object) const;
    // The view matrix of a top-level group at (x, y) on a width × height
    // frame: the default camera (focal 1024) centred on the group's position,
    // moved back so that a point at z = 0 lands at its plain screen position.
    static Media::Matrix4 getGroupProjection(float x, float y, std::int32_t width, std::int32_t height);

    EffectItemNumber x{items, L"X", 0.0, -100000.0, 100000.0, 0.01};
    EffectItemNumber y{items, L"Y", 0.0, -100000.0, 100000.0, 0.01};
    EffectItemNumber z{items, L"Z", 0.0, -100000.0, 100000.0, 0.01};
    EffectItemNumberGroup position{items, L"Group", {&x, &y, &z}};
    EffectItemNumber rotationX{items, L"X軸回転", 0.0, -3600.0, 3600.0, 0.01};
    EffectItemNumber rotationY{items, L"Y軸回転", 0.0, -3600.0, 3600.0, 0.01};
    EffectItemNumber rotationZ{items, L"Z軸回転", 0.0, -3600.0, 3600.0, 0.01};
    EffectItemNumber zoom{items, L"拡大率", 100.0, 0.0, 10000.0, 0.001};
    EffectItemLayerRange layerRange{items};

    // The group matrix: the accumulated transform of this group and the
    // groups around it, applied after an object's own local matrix.
    Media::Matrix4 worldMatrix = Media::Matrix4::identity();
    // The group projection: the outermost group's view matrix, used for the
    // group's objects when no camera applies.
    Media::Matrix4 viewMatrix = Media::Matrix4::identity();
    // The accumulated transform is a plain X/Y shift: the move anchors then
    // treat the group's objects like objects outside any group.
    bool planar = true;
    // Layer index of the enclosing group object; -1 when there is none.
    std::int32_t enclosingGroupLayer = -1;
};

} // namespace Effect
