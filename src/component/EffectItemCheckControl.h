#pragma once

// The control of a check item: a check box at the row's left and the item's
// name beside it. A press anywhere on the row toggles as a press on the box
// does; each toggle is one undo step (commitValue, copied to the same item
// of the other selected objects).

#include "component/EffectItemBaseControl.h"
#include "control/CheckButtonControl.h"
#include "control/TextControl.h"
#include "effect/EffectItemCheck.h"

namespace Component {

class EffectItemCheckControl : public EffectItemControl<Effect::EffectItemCheck> {
public:
    EffectItemCheckControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                           Effect::EffectItemCheck& item);

    // The box takes the item's state.
    void updateValue() override;

    // A row pitch square at the content row's left.
    Control::CheckButtonControl box;
    // Not a mouse target: presses fall through to the row.
    Control::TextControl label;
};

} // namespace Component
