#pragma once

// The setting window's row of a one-line string item: the item's name at the
// left and a single-line field filling the rest of the row. Every change the
// user makes in the field is written into the item at once, one undo step of
// the shown object's effect; line breaks are refused as they are typed and
// dropped from pasted text. The value is not copied to other selected
// objects, and the item's effect hears no change notice. Main thread only.

#include "component/EffectItemBaseControl.h"
#include "control/EditControl.h"
#include "control/TextControl.h"
#include "effect/EffectItemString.h"

namespace Component {

class EffectItemStringControl : public EffectItemControl<Effect::EffectItemString> {
public:
    EffectItemStringControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                            Effect::EffectItemString& item);

    // The field takes the item's text, laid out with the caret in view.
    void updateValue() override;
    // The field's change: the field's text into the item, one undo step.
    void commitText();
    // The field draws on "Grouping" where the row draws.
    void procPaint() override;

    Control::TextControl label;
    Control::EditControl field;
};

} // namespace Component
