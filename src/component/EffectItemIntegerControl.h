#pragma once

// The rows of an integer item: the item's name at the left and one slider
// input (step 1) for the value of the shown object. Two kinds:
// - EffectItemIntegerControl, a plain integer: while the value is 0 the
//   slider shows the item's zero text when it has one (an empty edit);
// - EffectItemLayerRangeControl, a control object's layer range: 0 (every
//   layer below) always shows "---", and a change rebuilds the object's
//   layer at once, so the range reaches the timeline and the renderer.
// There are no sections, no movement and no copy to other selected objects:
// the slider edits one integer of the shown object. The slider's begin and
// end bracket one undo group, so a whole drag, step or edit is one undo
// step (none when the value ends where it began). Main thread only.

#include "component/EffectItemBaseControl.h"
#include "control/SliderInputControl.h"
#include "control/TextControl.h"
#include "effect/EffectItemInteger.h"

#include <cstdint>

namespace Undo {
class UndoService;
}

namespace Component {

class EffectItemIntegerControl : public EffectItemControl<Effect::EffectItemInteger> {
public:
    EffectItemIntegerControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                             Effect::EffectItemInteger& item);
    ~EffectItemIntegerControl() override;

    // The slider takes the item's value (no callback).
    void updateValue() override;

    // The slider callbacks: an undo group opens with the undo item of what
    // the change touches, every change stores the rounded value, the end
    // commits the group.
    void beginSliderEdit();
    void applySliderValue(double value);
    void endSliderEdit();

    Undo::UndoService* undoService = nullptr;
    // Centred both ways, no background.
    Control::TextControl label;
    Control::SliderInputControl slider;

protected:
    // layerRange: the layer-range kind ("---" at 0, the object's layer-range
    // undo item, the layer rebuilt).
    EffectItemIntegerControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                             Effect::EffectItemInteger& item, bool layerRange);

private:
    bool layerRange_ = false;
};

class EffectItemLayerRangeControl : public EffectItemIntegerControl {
public:
    EffectItemLayerRangeControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                                Effect::EffectItemInteger& item);
};

} // namespace Component
