/*
 * Fills in a push button on a row one item pitch high and places it over the item's span. The
 * item's function is looked up at press time, so one installed or replaced after this control was
 * built is the one that runs.
 */
#include "component/EffectItemButtonControl.h"

#include "component/EffectItemCheckButtonControl.h"
#include "component/SettingComponent.h"
#include "translate/TranslateService.h"

namespace Component {

EffectItemButtonControl::EffectItemButtonControl(Window::WindowControl& parent,
                                                 std::shared_ptr<Effect::EffectBase> owner,
                                                 Effect::EffectItemButton& buttonItem)
    : EffectItemControl(parent, std::move(owner), buttonItem, SettingComponent::getItemPitch()), button(content)
{
    placeRowSpan(*this, buttonItem.left, buttonItem.right);
    button.text = Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, buttonItem.name);
    button.clickCallback = [this](Control::ButtonControl&) {
        // A copy: the function may rebuild the panels, and this control
        // with them.
        const std::function<void()> function = item->callback;
        // Calling an empty std::function throws std::bad_function_call, so an item without a
        // function stops here.
        if (function)
            function();
    };
}

} // namespace Component
