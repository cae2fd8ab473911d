/*
 * Extends the drag of the planar point to Z, adding the unprojected cursor's change to all three
 * position items.
 */
#include "effect/MoveXYZAnchorEffect.h"

#include "anchor/AnchorEvent.h"
#include "effect/EffectItemNumber.h"

namespace Effect {

void MoveXYZAnchorEffect::dragAnchor(Anchor::AnchorEvent& event)
{
    const std::optional<Anchor::Float4> point = event.unprojectCursor(
        event.startPoint, event.matrix, static_cast<float>(event.offsetX), static_cast<float>(event.offsetY));
    const std::vector<EffectItemNumber*> items = positionItems();
    // The size check guards the indexing below, which needs three items.
    if (!point || !event.object || items.size() < 3)
        return;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double delta = (*point)[axis] - event.currentPoint[axis];
        // Updated after the difference is taken; the other way round it would be zero.
        event.currentPoint[axis] = (*point)[axis];
        items[axis]->addSectionValue(*event.object, event.id, delta);
    }
}

} // namespace Effect
