#pragma once

// The item "目標レイヤー" of controls that follow another layer: a number item
// whose values are layer numbers counted from 1, one per section point, with
// all of the number item's behaviour. It keeps the followed position per
// section point in three number items of its own, "X", "Y" and "Z", joined
// by a linked group "Group". getTargetPosition fills them from the output
// views of the objects on the named layers and returns their value at the
// render context's frame.
//
// Render threads share the item, so getTargetPosition works on copies of X,
// Y and Z made for the call and leaves the stored items as they are.

#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"

namespace Effect {

class EffectItemLayerObject : public EffectItemNumber {
public:
    struct Position {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    EffectItemLayerObject(ItemList& owner, std::wstring name, double defaultValue, double minValue, double maxValue,
                          double step, std::uint8_t kind = ItemKind::Number);
    ~EffectItemLayerObject() override;

    // The stored values of X, Y and Z (in their own step units), one per
    // section point k: the layer named by value k (truncated toward zero)
    // gives the position of its active video input object at the context's
    // frame, asked from that object's output effect at the same time;
    // (0, 0, 0) when there is no such object.
    struct FollowedPoints {
        std::vector<std::int32_t> x, y, z;
    };
    FollowedPoints getFollowedPoints(Render::RenderObject& object) const;

    // X, Y and Z at the context's frame, holding the followed points and
    // taking over this item's movement, curve, settings and flags.
    Position getTargetPosition(Render::RenderObject& object) const;

    // X, Y, Z and the group, in this order.
    ItemList items;
    EffectItemNumber positionX;
    EffectItemNumber positionY;
    EffectItemNumber positionZ;
    EffectItemNumberGroup positionGroup;
};

} // namespace Effect
