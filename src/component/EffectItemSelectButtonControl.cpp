/*
 * Shows a choice item as a button that opens a popup menu of its list. A picked entry goes through
 * choose, which commits the value and then rereads the item for the button's text, so the text
 * follows what was stored.
 */
#include "component/EffectItemSelectButtonControl.h"

#include "component/EffectItemCheckButtonControl.h"
#include "component/SettingComponent.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "window/PopupMenu.h"

namespace Component {

namespace {

// The entry's name as shown; empty for a value the list lacks.
std::wstring entryText(const Effect::EffectItemSelect& select)
{
    if (select.list == nullptr || !select.list->hasValue(select.value))
        return {};
    return select.list->getDisplayName(select.value);
}

} // namespace

EffectItemSelectButtonControl::EffectItemSelectButtonControl(Window::WindowControl& parent,
                                                             std::shared_ptr<Effect::EffectBase> owner,
                                                             Effect::EffectItemSelectButton& selectItem)
    : EffectItemControl(parent, std::move(owner), selectItem, SettingComponent::getItemPitch()), button(content)
{
    // The item itself carries the left and right bounds of its button, which lets it take up part
    // of a row.
    placeRowSpan(*this, selectItem.left, selectItem.right);
    button.text = entryText(selectItem);
    button.clickCallback = [this](Control::ButtonControl&) {
        Window::PopupMenu menu;
        createMenu(menu);
        menu.show({});
    };
}

void EffectItemSelectButtonControl::updateValue()
{
    button.text = entryText(*item);
}

void EffectItemSelectButtonControl::createMenu(Window::PopupMenu& menu)
{
    // An item without a list leaves the menu empty.
    if (item->list == nullptr)
        return;
    // The map runs in ascending value order.
    for (const auto& [value, name] : item->list->names) {
        (void)name;
        // The value is copied into the callback under its own name because a structured binding
        // can't be captured directly before C++20. The text comes from getDisplayName rather than
        // from the map's raw name.
        menu.insertItem(item->list->getDisplayName(value), [this, value = value] { choose(value); })
            .setChecked(value == item->value);
    }
}

void EffectItemSelectButtonControl::choose(std::int32_t value)
{
    Edit::EditService* edit = Edit::EditService::current();
    if (edit == nullptr)
        return;
    // The commit takes place within this update scope; without an edit service there is none, and
    // the choice is dropped.
    Edit::UpdateSection scope(*edit);
    commitValue(value, scope);
    updateValue();
}

} // namespace Component
