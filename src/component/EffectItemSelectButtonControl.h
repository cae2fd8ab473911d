#pragma once

// The control of a select-button item: one button, over its span of a
// shared row, showing the name of the item's current entry. A press opens a
// menu of every entry in value order with the current one checked; choosing
// one commits it (one undo step, none when the value stays).

#include "component/EffectItemBaseControl.h"
#include "control/TextButtonControl.h"
#include "effect/EffectItemSelect.h"

namespace Window {
class PopupMenu;
}

namespace Component {

class EffectItemSelectButtonControl : public EffectItemControl<Effect::EffectItemSelectButton> {
public:
    EffectItemSelectButtonControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                                  Effect::EffectItemSelectButton& item);

    // The button shows the current entry's name.
    void updateValue() override;
    // Fills menu with the entries (what a press shows).
    void createMenu(Window::PopupMenu& menu);
    // Commits value in its own edit scope, then shows it.
    void choose(std::int32_t value);

    Control::TextButtonControl button;
};

} // namespace Component
