/*
 * Builds a row from a box and a label and joins it to a boolean item. Presses on the row and on
 * the box end in the same check callback, which commits the new state inside an UpdateSection;
 * updateValue() brings the item's state back to the box.
 */
#include "component/EffectItemCheckControl.h"

#include "component/SettingComponent.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "translate/TranslateService.h"

namespace Component {

// The label starts one margin after the square box: with a pitch of 22 and a margin of 4, at x =
// 26.
EffectItemCheckControl::EffectItemCheckControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                                               Effect::EffectItemCheck& checkItem)
    : EffectItemControl(parent, std::move(owner), checkItem, SettingComponent::getItemPitch()),
      box(content, 0, 0, SettingComponent::getItemPitch(), 0),
      label(content, SettingComponent::getItemPitch() + marginWidth, 0, 0, 0,
            Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, checkItem.name),
            Control::TextControl::Left)
{
    label.leaveTargetList();
    box.checked = checkItem.value;
    box.setCheckCallback([this](Control::CheckButtonControl& check) {
        Edit::EditService* edit = Edit::EditService::current();
        if (edit == nullptr)
            return;
        Edit::UpdateSection scope(*edit);
        commitValue(check.checked, scope);
    });
    // The row's press is the box's own click.
    clickCallback = [this] {
        if (box.clickCallback)
            box.clickCallback(box);
    };
}

void EffectItemCheckControl::updateValue()
{
    box.checked = item->value;
}

} // namespace Component
