#pragma once

// The row of a number item (and of the layer-target item, a number item):
// a header button with the item's name (a click opens the movement menu,
// its tooltip names the movement, an icon opens the time-curve window or
// the movement's setting dialog) and one or two slider inputs: the value
// at the shown section point, or the start and end values of the shown
// section.
//
// Two sliders show when "SectionViewMode" is 2 and the item holds at least
// two values, or when it is 1 and the item holds exactly two; otherwise
// one. The value count is the item's when the row was made: a change of
// it reaches the row through a panel rebuild.
//
// A slider change stores the value (rounded to the item's steps, held to
// its range) into the item and into the same item of every other selected
// object whose item has the same movement and value count; the slider's
// begin and end bracket one undo group, so a drag, a step or an edit is one
// undo step (none when nothing changed). Main thread only.

#include "component/EffectItemBaseControl.h"
#include "control/LayoutControl.h"
#include "control/SliderInputControl.h"
#include "control/TextIconButtonControl.h"
#include "effect/EffectItemNumber.h"
#include "undo/UndoInstance.h"

#include <cstdint>
#include <functional>

namespace Effect {
class MovementDefine;
}

namespace Component {

class EffectItemNumberControl : public Undo::UndoInstance, public EffectItemControl<Effect::EffectItemNumber> {
public:
    EffectItemNumberControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                            Effect::EffectItemNumber& item);
    ~EffectItemNumberControl() override;

    // The first value index shown for the window's shown section point.
    std::int32_t getSectionIndex() const;
    bool isTwoSliderMode() const;
    void updateSection() override;
    void updateValue() override;
    void procMove() override;

    // Shows converted values (the movie input's play position in frames).
    void setValueConverter(Control::SliderInputControl::Converter toDisplay,
                           Control::SliderInputControl::Converter fromDisplay, double displayStep);

    // The slider callbacks.
    void applySliderValue(std::int32_t index, double value);
    void beginSliderEdit();
    void endSliderEdit();

    void showMovementMenu();
    // Fills the movement menu (the popup and the tests).
    void createMovementMenu(Window::BaseMenu& menu);
    void updateMovement(Effect::MovementDefine& define);
    void updateMovementFlag(std::uint32_t flag);
    void openMovementEditor();
    // The header's tooltip: the movement's name, and " : " with the first
    // setting when the movement has settings.
    std::wstring getMovementText() const;

    std::int32_t valueCount = 0;
    std::int32_t shownIndex = 0;
    Control::TextIconButtonControl headerButton;
    Control::LayoutControl sliderArea;
    Control::SliderInputControl startSlider;
    Control::SliderInputControl endSlider;

private:
    void setupSlider(Control::SliderInputControl& slider, bool end);
    void applyRange();
    // The shown object, or empty.
    std::shared_ptr<Edit::Object> shownObject() const;
};

} // namespace Component
