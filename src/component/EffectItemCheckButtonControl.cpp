/*
 * Lays out controls that share a row and ties a toggle button to a boolean item. A toggle goes
 * through commitValue() inside an UpdateSection, and updateValue() carries the item's state back
 * to the button.
 */
#include "component/EffectItemCheckButtonControl.h"

#include "component/SettingComponent.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "translate/TranslateService.h"

namespace Component {

void placeRowSpan(EffectItemBaseControl& control, float startFraction, float endFraction)
{
    control.startFraction = startFraction;
    control.endFraction = endFraction;
    // Spans 0 to 0.5 and 0.5 to 1: the first content row starts at marginWidth, the second at 0,
    // so the first one's right inset is the gap between them.
    control.content.relativeRect = {startFraction > 0.0f ? 0 : control.marginWidth, 0, -control.marginWidth, -2};
    control.content.updatePosition();
}

EffectItemCheckButtonControl::EffectItemCheckButtonControl(Window::WindowControl& parent,
                                                           std::shared_ptr<Effect::EffectBase> owner,
                                                           Effect::EffectItemCheckButton& buttonItem)
    : EffectItemControl(parent, std::move(owner), buttonItem, SettingComponent::getItemPitch()), button(content)
{
    placeRowSpan(*this, buttonItem.left, buttonItem.right);
    button.text = Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, buttonItem.name);
    button.checked = buttonItem.value;
    button.setCheckCallback([this](Control::CheckButtonControl& check) {
        Edit::EditService* edit = Edit::EditService::current();
        if (edit == nullptr)
            return;
        Edit::UpdateSection scope(*edit);
        commitValue(check.checked, scope);
    });
    clickCallback = [this] {
        if (button.clickCallback)
            button.clickCallback(button);
    };
}

void EffectItemCheckButtonControl::updateValue()
{
    // Sets the state directly; going through the check callback would commit the value again.
    button.checked = item->value;
}

} // namespace Component
