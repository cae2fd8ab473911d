#pragma once

// The row of a font item: a header button with the item's name that opens
// the font menu (the current font checked), and the wheel button with the
// font's name, which opens the drop-down list of the installed fonts
// (EffectItemSelectBase). A font chosen either way stores the value of its
// name in the shared font list (the default font's for an entry without a
// name), as one undo step copied to the same item of the other selected
// objects.

#include "component/EffectItemBaseControl.h"
#include "component/EffectItemSelectBase.h"
#include "control/TextButtonControl.h"
#include "control/TextButtonWheelControl.h"
#include "effect/EffectItemSelect.h"

#include <string>

namespace Window {
class BaseMenu;
}

namespace Component {

class EffectItemFontSelectControl : public EffectItemControl<Effect::EffectItemFontSelect>,
                                    public EffectItemSelectBase<Effect::EffectItemFontSelect> {
public:
    EffectItemFontSelectControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                                Effect::EffectItemFontSelect& item);

    void updateValue() override;
    void select(std::int32_t value) override;
    // Fills menu with the fonts (what a press on the header shows).
    void createFontMenu(Window::BaseMenu& menu);
    // Selects the font list's value of name (its default value for an empty
    // name or one the list lacks).
    void selectFontName(const std::wstring& name);

    Control::TextButtonControl header;
    Control::TextButtonWheelControl button;
};

} // namespace Component
