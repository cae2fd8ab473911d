#pragma once

// The control of a check-button item: a toggle button carrying the item's
// name, over its span of a row it may share with other button items (the
// item's left and right fractions). A button that starts inside the row
// has no left inset, so it sits flush against its neighbour. Each toggle is
// one undo step, as for the check control.

#include "component/EffectItemBaseControl.h"
#include "control/CheckTextButtonControl.h"
#include "effect/EffectItemCheck.h"

namespace Component {

class EffectItemCheckButtonControl : public EffectItemControl<Effect::EffectItemCheckButton> {
public:
    EffectItemCheckButtonControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                                 Effect::EffectItemCheckButton& item);

    void updateValue() override;

    Control::CheckTextButtonControl button;
};

// Puts a shared-row control's span and content row in place: the fractions
// given, the content row inset marginWidth at the right and 2 at the
// bottom, and at the left only when the span starts at the row's left.
void placeRowSpan(EffectItemBaseControl& control, float startFraction, float endFraction);

} // namespace Component
