#pragma once

// The control of a button item: a push button carrying the item's name over
// its span of a shared row. A press runs the item's function (installed by
// its effect); without one nothing happens. The control itself makes no
// edit: what the function changes is its own business.

#include "component/EffectItemBaseControl.h"
#include "control/TextButtonControl.h"
#include "effect/EffectItemButton.h"

namespace Component {

class EffectItemButtonControl : public EffectItemControl<Effect::EffectItemButton> {
public:
    EffectItemButtonControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                            Effect::EffectItemButton& item);

    Control::TextButtonControl button;
};

} // namespace Component
