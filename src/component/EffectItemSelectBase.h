#pragma once

// What the list-choice rows share (select, combo-file and figure, font,
// mask source): a wheel button right of the header that shows the current
// choice and opens the shared drop-down list (Window::ListBox) with the
// entries of the item's choice map in ascending value order, the current
// value preselected. Picking an entry runs select with its value.
//
// The wheel over the button is taken only while the list is open for this
// row: each notch then moves the list's selection one entry (towards the
// user: down) and applies that entry at once, one commit per notch,
// stopping at the first and last entries. With the list closed the wheel
// goes on to the setting window, which scrolls.
//
// The list offers the map's entries only, never the file or the scene a
// combo-file or mask-select item may hold. A value the map lacks (only
// stored data can hold one) shows an empty text. Main thread only.

#include "control/TextButtonWheelControl.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemSelect.h"
#include "window/ListBox.h"

#include <cstdint>
#include <string>

namespace Component {

// The choice map and the chosen key of each list-choice item class.
inline const Effect::EffectItemSelect::SharedList* choiceList(const Effect::EffectItemSelect& item)
{
    return item.list;
}
inline std::int32_t choiceValue(const Effect::EffectItemSelect& item)
{
    return item.value;
}
inline const Effect::EffectItemSelect::SharedList* choiceList(const Effect::EffectItemComboFile& item)
{
    return item.list;
}
inline std::int32_t choiceValue(const Effect::EffectItemComboFile& item)
{
    return item.index;
}
inline const Effect::EffectItemSelect::SharedList* choiceList(const Effect::EffectItemMaskSelect& item)
{
    return item.figures;
}
inline std::int32_t choiceValue(const Effect::EffectItemMaskSelect& item)
{
    return item.index;
}

// The entry's name as shown (translated while translation is on); empty
// for a value the map lacks.
inline std::wstring choiceText(const Effect::EffectItemSelect::SharedList* list, std::int32_t value)
{
    if (list == nullptr || !list->hasValue(value))
        return {};
    return list->getDisplayName(value);
}

// A file path as shown: the part after its last "/" or "\", the whole path
// without either.
inline std::wstring fileDisplayName(const std::wstring& path)
{
    const auto slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

template <class T>
class EffectItemSelectBase {
public:
    explicit EffectItemSelectBase(T& item) : choiceItem(&item) {}
    virtual ~EffectItemSelectBase()
    {
        // The list's entries call back into this row.
        if (Window::ListBox::isOpenFor(this))
            Window::ListBox::hide();
    }
    EffectItemSelectBase(const EffectItemSelectBase&) = delete;
    EffectItemSelectBase& operator=(const EffectItemSelectBase&) = delete;

    // Commits value as the row's choice.
    virtual void select(std::int32_t value) = 0;

    // The row's wheel button (a member of the concrete control, made after
    // this base) opens the list and takes the wheel while the list is open.
    void attachWheelButton(Control::TextButtonWheelControl& button)
    {
        wheelButton = &button;
        button.alignmentMode = Control::TextButtonControl::LeftWithMark;
        button.clickCallback = [this](Control::ButtonControl&) { openList(); };
        button.wheelCallback = [](Control::TextButtonWheelControl&, std::int32_t delta) {
            Window::ListBox::setSelection(delta < 0 ? 1 : -1);
        };
        button.wheelPredicate = [this](Control::TextButtonWheelControl&) { return isWheelTaken(); };
    }

    // Fills the shared list with the map's entries and opens it under the
    // wheel button for this row.
    void openList()
    {
        Window::ListBox::initialize();
        const Effect::EffectItemSelect::SharedList* list = choiceList(*choiceItem);
        int selected = -1;
        if (list != nullptr) {
            const std::int32_t current = choiceValue(*choiceItem);
            for (const auto& entry : list->names) {
                const std::int32_t value = entry.first;
                const int line =
                    Window::ListBox::addString(list->getDisplayName(value), [this, value] { select(value); });
                if (value == current)
                    selected = line;
            }
        }
        Window::ListBox::setSelectionIndex(selected);
        if (wheelButton == nullptr)
            return;
        const auto& r = wheelButton->unclippedRect;
        Window::ListBox::show(r.x, r.y, r.width, r.height, this);
    }
    // Whether the wheel over the button is this row's: the list is open for
    // it.
    bool isWheelTaken() const { return Window::ListBox::isOpenFor(this); }

    Control::TextButtonWheelControl* wheelButton = nullptr;
    // The row's item (the control's own item).
    T* choiceItem;
};

} // namespace Component
