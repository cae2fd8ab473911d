/*
 * Shows a choice item as a fixed-width label beside a button, and keeps the button's text in step
 * with the item's value. A choice goes through select, which opens an edit scope, commits the
 * value in it and then refreshes the button. With no edit service the choice is dropped and the
 * row stays as it was.
 */
#include "component/EffectItemSelectControl.h"

#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "translate/TranslateService.h"
#include "window/StyleBrushList.h"

namespace Component {

EffectItemSelectControl::EffectItemSelectControl(Window::WindowControl& parent,
                                                 std::shared_ptr<Effect::EffectBase> owner,
                                                 Effect::EffectItemSelect& selectItem)
    : EffectItemControl(parent, std::move(owner), selectItem, SettingComponent::getItemPitch()),
      EffectItemSelectBase(selectItem),
      header(content, 0, 0, headerWidth, 0,
             Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, selectItem.name),
             Control::TextControl::Centre),
      button(content, headerWidth + marginWidth, 0, 0, 0, Control::TextButtonControl::LeftWithMark)
{
    header.leaveTargetList();
    attachWheelButton(button);
    updateValue();
}

void EffectItemSelectControl::updateValue()
{
    button.text = choiceText(EffectItemControl::item->list, EffectItemControl::item->value);
}

void EffectItemSelectControl::select(std::int32_t value)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    // The scope stays open until the method returns, so the commit and the refreshed text both
    // fall inside it.
    Edit::UpdateSection scope(*edit);
    commitValue(value, scope);
    updateValue();
}

void EffectItemSelectControl::procPaint()
{
    // The brush is looked up anew at each paint; without a style list or target the header keeps
    // the one it had.
    if (styleBrushList != nullptr && target != nullptr)
        header.backgroundBrush = Control::styleBrush(*this, Window::StyleBrushList::ButtonBody);
    EffectItemBaseControl::procPaint();
}

} // namespace Component
