/*
 * Ties a single-line field to a string item in both directions. updateValue copies the item's text
 * into the field, and the field's change callback writes the field's text back through commitText,
 * inside an edit scope.
 */
#include "component/EffectItemStringControl.h"

#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/StyleBrushList.h"

namespace Component {

EffectItemStringControl::EffectItemStringControl(Window::WindowControl& parent,
                                                 std::shared_ptr<Effect::EffectBase> owner,
                                                 Effect::EffectItemString& stringItem)
    : EffectItemControl(parent, std::move(owner), stringItem, SettingComponent::getItemPitch()),
      label(content, 0, 0, headerWidth, 0,
            Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, stringItem.name),
            Control::TextControl::Left),
      field(content, headerWidth + marginWidth, 0, 0, 0)
{
    label.leaveTargetList();
    field.centerVertical = true;
    // Every character but the line breaks.
    field.inputFilter = L"[^\r\n]";
    field.text = stringItem.text;
    field.updateLayout();
    // Set after the first text is in place, so filling the field here cannot reach commitText. The
    // field is a member, so the captured pointer does not outlive the row.
    field.onChange = [this](Control::EditControl&) { commitText(); };
}

void EffectItemStringControl::updateValue()
{
    field.text = item->text;
    field.updateLayout();
    field.updateScroll();
    field.procPaint();
}

void EffectItemStringControl::commitText()
{
    Edit::EditService* edit = getEditService();
    // Equal texts end here, so a change notice that alters nothing makes no empty undo step.
    if (edit == nullptr || !owner || field.text == item->text)
        return;
    Edit::UpdateSection scope(*edit);
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.object = settingWindow != nullptr ? settingWindow->shownObject : nullptr;
    scope.beginUndo();
    // The effect is pushed before setText runs, while the item still holds the old text.
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->pushEffectUpdate(owner);
    item->setText(field.text);
}

void EffectItemStringControl::procPaint()
{
    field.backgroundBrush =
        styleBrushList != nullptr ? Control::styleBrush(*this, Window::StyleBrushList::Grouping) : nullptr;
    EffectItemControl::procPaint();
}

} // namespace Component
