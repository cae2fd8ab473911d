/*
 * Offers one item two sources of value: an entry of its list, or a file chosen in a dialog. The
 * sign of the item's index decides which of them is displayed. List choices go through select()
 * and commitValue(); files go from chooseFile() to updateFile(), which does the undo, write and
 * notify steps itself. Both paths finish by refreshing the button text.
 */
#include "component/EffectItemComboFileControl.h"

#include "component/SettingComponent.h"
#include "dialog/SaveFileDialog.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"

namespace Component {

// Copies a zero-separated filter into a string that keeps its inner zeros: the texts "A" and "B"
// become A, 0, B, 0, 0. A null filter gives an empty string. The input must end with an empty
// text, since nothing else stops the loop.
std::wstring itemFilterText(const wchar_t* filter)
{
    std::wstring text;
    if (filter == nullptr)
        return text;
    // Texts up to the empty one, each with its terminating zero, and the
    // empty one's zero.
    const wchar_t* entry = filter;
    while (*entry != L'\0') {
        const std::wstring_view part(entry);
        text.append(part);
        text += L'\0';
        // The view stops at the zero, so one more step reaches the next text.
        entry += part.size() + 1;
    }
    text += L'\0';
    return text;
}

EffectItemComboFileControl::EffectItemComboFileControl(Window::WindowControl& parent,
                                                       std::shared_ptr<Effect::EffectBase> owner,
                                                       Effect::EffectItemComboFile& comboItem)
    : EffectItemControl(parent, std::move(owner), comboItem, SettingComponent::getItemPitch()),
      EffectItemSelectBase(comboItem),
      header(content, 0, 0, headerWidth, 0, Control::TextButtonControl::Centre),
      button(content, headerWidth + marginWidth, 0, 0, 0, Control::TextButtonControl::LeftWithMark)
{
    header.text = Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, comboItem.name);
    header.toolTipText = L"ファイルから選択";
    header.clickCallback = [this](Control::ButtonControl&) { chooseFile(); };
    attachWheelButton(button);
    updateValue();
}

std::wstring EffectItemComboFileControl::getDisplayText() const
{
    const Effect::EffectItemComboFile& combo = *EffectItemControl::item;
    // Index 0 is a valid list entry; a negative index means the value is a file.
    if (combo.index >= 0)
        return choiceText(combo.list, combo.index);
    return fileDisplayName(combo.path);
}

void EffectItemComboFileControl::updateValue()
{
    button.text = getDisplayText();
}

void EffectItemComboFileControl::select(std::int32_t value)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    Edit::UpdateSection scope(*edit);
    commitValue(value, scope);
    updateValue();
}

void EffectItemComboFileControl::updateFile(const std::wstring& path)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    const std::shared_ptr<Edit::Object> shown = settingWindow != nullptr ? settingWindow->shownObject : nullptr;
    Edit::UpdateSection scope(*edit);
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.object = shown;
    scope.beginUndo();
    // Recorded before setFilePath() changes the item, and after beginUndo() has opened the group.
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->pushEffectUpdate(owner);
    // Expands a leading path variable; an empty path keeps the choice.
    EffectItemControl::item->setFilePath(path);
    notifyItemChanged(*owner, &scope, shown.get(), owner, *EffectItemControl::item);
    updateValue();
}

void EffectItemComboFileControl::chooseFile()
{
    // The dialog works on a copy, so the item keeps its path when the call returns false.
    std::wstring path = EffectItemControl::item->path;
    if (Dialog::openFileDialog(path, itemFilterText(EffectItemControl::item->filter)))
        updateFile(path);
}

} // namespace Component
