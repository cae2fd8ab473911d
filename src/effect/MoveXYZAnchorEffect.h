#pragma once

// The anchor variant of a position in space (items X, Y and Z): the
// position filter. So far it carries the drag; its anchors are those of the
// point in the object's plane.

#include "effect/MoveXYAnchorEffect.h"

namespace Effect {

class MoveXYZAnchorEffect : public MoveXYAnchorEffect {
public:
    using MoveXYAnchorEffect::MoveXYAnchorEffect;

    // Unprojects the cursor at the depth of the dragged point and adds its
    // change since the last step to X, Y and Z (the values the event's id
    // addresses, each clamped to its item's range).
    void dragAnchor(Anchor::AnchorEvent& event) override;
};

} // namespace Effect
