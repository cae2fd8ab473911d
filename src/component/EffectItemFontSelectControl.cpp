/*
 * Lets a font item be chosen from the header's font menu or from the wheel button's list. The menu
 * deals in font names and the item stores a number, so selectFontName translates the name through
 * the shared font list and passes the value to select. Both ways of choosing therefore share one
 * commit, and the button text is read back from the item afterwards.
 */
#include "component/EffectItemFontSelectControl.h"

#include "component/SettingComponent.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "media/FontDefine.h"
#include "menu/ChoiceMenu.h"
#include "translate/TranslateService.h"
#include "window/PopupMenu.h"

namespace Component {

EffectItemFontSelectControl::EffectItemFontSelectControl(Window::WindowControl& parent,
                                                         std::shared_ptr<Effect::EffectBase> owner,
                                                         Effect::EffectItemFontSelect& fontItem)
    : EffectItemControl(parent, std::move(owner), fontItem, SettingComponent::getItemPitch()),
      EffectItemSelectBase(fontItem),
      header(content, 0, 0, headerWidth, 0, Control::TextButtonControl::Centre),
      button(content, headerWidth + marginWidth, 0, 0, 0, Control::TextButtonControl::LeftWithMark)
{
    header.text = Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, fontItem.name);
    header.clickCallback = [this](Control::ButtonControl&) {
        Window::PopupMenu menu;
        createFontMenu(menu);
        menu.show({});
    };
    attachWheelButton(button);
    // Fills the button at once, as its text is otherwise set only after a change.
    updateValue();
}

void EffectItemFontSelectControl::updateValue()
{
    button.text = choiceText(EffectItemControl::item->list, EffectItemControl::item->value);
}

void EffectItemFontSelectControl::select(std::int32_t value)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    Edit::UpdateSection scope(*edit);
    // The value is committed inside the scope, and the text is refreshed after it because
    // updateValue reads the item.
    commitValue(value, scope);
    updateValue();
}

void EffectItemFontSelectControl::createFontMenu(Window::BaseMenu& menu)
{
    const Effect::EffectItemSelect::SharedList& fonts = Effect::EffectItemFontSelect::getFontList();
    const std::int32_t value = EffectItemControl::item->value;
    // The list is asked for the value first; a value it lacks gives an empty name, so no font is
    // named as the current one.
    const std::wstring current = fonts.hasValue(value) ? std::wstring(fonts.getName(value)) : std::wstring();
    Menu::createFontMenu(
        menu, [this](Media::FontDefine& font) { selectFontName(font.name); }, current);
}

void EffectItemFontSelectControl::selectFontName(const std::wstring& name)
{
    const Effect::EffectItemSelect::SharedList& fonts = Effect::EffectItemFontSelect::getFontList();
    // The name is looked up only when it is not empty and the list has it; otherwise the default
    // font's value is selected, so a choice always ends in a commit attempt.
    select(!name.empty() && fonts.contains(name) ? fonts.getValue(name)
                                                 : Effect::EffectItemFontSelect::getDefaultFontValue());
}

} // namespace Component
