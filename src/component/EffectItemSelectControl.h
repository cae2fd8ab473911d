#pragma once

// The row of a plain choice item: the item's name on a button-coloured
// label and the wheel button with the current entry's name, which opens
// the drop-down list of the entries (EffectItemSelectBase). A choice is one
// undo step, copied to the same item of the other selected objects.

#include "component/EffectItemBaseControl.h"
#include "component/EffectItemSelectBase.h"
#include "control/TextButtonWheelControl.h"
#include "control/TextControl.h"
#include "effect/EffectItemSelect.h"

namespace Component {

class EffectItemSelectControl : public EffectItemControl<Effect::EffectItemSelect>,
                                public EffectItemSelectBase<Effect::EffectItemSelect> {
public:
    EffectItemSelectControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                            Effect::EffectItemSelect& item);

    // The wheel button shows the current entry's name.
    void updateValue() override;
    void select(std::int32_t value) override;
    // The label's background is the style's "ButtonBody".
    void procPaint() override;

    // Centred both ways, not a mouse target.
    Control::TextControl header;
    Control::TextButtonWheelControl button;
};

} // namespace Component
