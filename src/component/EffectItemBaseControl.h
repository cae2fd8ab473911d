#pragma once

// The item controls of the object setting window: one control per shown
// effect item, a row of its effect's panel (EffectSetting). The base holds
// what every control shares:
// - the row: placed at (0, 0) with the panel's full width and its own
//   height; of that width it takes [startFraction, endFraction], so
//   controls that end before 1.0 share one row with the controls after
//   them (the setting window grows the panel only for controls ending at
//   1.0 or later);
// - the content cell: marginWidth in from both sides, 2 pixels short of
//   the bottom, where the concrete control's parts live;
// - the click callback (controls whose whole row is one button: they
//   paint the hover background and run it on the press) and the hover
//   callback (setUpdateEvent: the owning effect hears item event 100);
// - the road from a changed value to an undoable edit (commitValue in
//   EffectItemControl<T>), copied to the same item of every other selected
//   object with the same effect at the same chain index.
//
// Controls are made by their item's createControl through the installed
// control factory and live as long as their panel. Main thread only.

#include "control/LayoutControl.h"
#include "edit/EditInstance.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemSelect.h"
#include "event/EventInstance.h"
#include "window/ControlArea.h"
#include "window/WindowControlRenderTarget.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Edit {
class Object;
class UpdateSection;
} // namespace Edit

namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect

namespace Component {

class SettingComponent;

// Sends item event 1 (the user changed item; its address in the event's
// value) to effect when the item asks for change notices; nothing else.
void notifyItemChanged(Effect::EffectBase& effect, Edit::UpdateSection* scope, Edit::Object* object,
                       const std::shared_ptr<Effect::EffectBase>& owner, Effect::EffectItem& item);

class EffectItemBaseControl : public Edit::EditInstance,
                              public Event::EventInstance,
                              public Window::WindowControlRenderTarget {
public:
    // At (0, 0) of parent with its full width and height (the concrete
    // controls pass the row pitch, SettingItemHeight + 2). Reads the style
    // widths "SettingItemHeaderWidth" and "SettingItemMarginWidth" (no
    // default: a missing one throws the configuration error; without a
    // setting service the shipped 120 and 4).
    EffectItemBaseControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                          std::int32_t height);
    ~EffectItemBaseControl() override;

    // The item the control shows; the base has none.
    virtual Effect::EffectItem* getItem();
    // A file chosen outside the control (a drop on the panel). The base
    // throws "not implement.".
    virtual void updateFile(const std::wstring& path);
    // The cursor moved to another section point; the base does nothing.
    virtual void updateSection();
    // Reload the shown value after an edit elsewhere; the base does nothing.
    virtual void updateValue();

    // The relative rectangle placed as any control's, then of its width W
    // only [x + W × startFraction, x + W × endFraction] (cut toward zero).
    void updatePosition() override;
    void procMove() override;
    // The background only with a click callback and the mouse over it; then
    // the children.
    void procPaint() override;
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procMouseHover() override;

    // The hover callback sends item event 100 to the owning effect.
    void setUpdateEvent();

    // Runs f on the shown object's item, then on the item at the same index
    // (same kind and name, a number item) of the effect at the same chain
    // index of every other selected object with the same definition. The
    // caller holds the edit scope and pushes the undo items inside f.
    void applyToSelection(const std::function<void(Edit::Object& object, Effect::EffectItem& item)>& f);

    // The shared background: inset 2 in "GroupingSelect" while the owner is
    // the selected panel's effect, else "GroupingHover" under the mouse,
    // else "Grouping".
    void paintBackground();

    std::shared_ptr<Effect::EffectBase> owner;
    SettingComponent* settingWindow = nullptr;
    std::int32_t headerWidth = 0;
    std::int32_t marginWidth = 0;
    // Parent of the content cell and of anything the control places itself.
    Window::ControlArea controlArea;
    Control::LayoutControl content;
    float startFraction = 0.0f;
    float endFraction = 1.0f;
    std::function<void()> clickCallback;
    std::function<void()> hoverCallback;

protected:
    // The shared steps of a commit, around store (which writes the value
    // into one item of the own item's class): refreshes, undo group, the
    // own item, its notice, then the same item of each other selected
    // object's same effect when it is of exactly the own item's class.
    void commit(Edit::UpdateSection& scope, const std::function<void(Effect::EffectItem& item)>& store);
};

// A chosen value as the list keeps it: a key of the list stays, anything
// else becomes the smallest key (0 for an empty list).
std::int32_t validChoice(const Effect::EffectItemSelect::SharedList* list, std::int32_t value);

// Where each item class's control stores a committed value: one
// specialisation per class that commits through EffectItemControl<T>.
template <class T>
struct ItemCommit;

template <>
struct ItemCommit<Effect::EffectItemCheck> {
    static void store(Effect::EffectItemCheck& item, bool value) { item.value = value; }
};
// The button kinds store as the item classes they extend.
template <>
struct ItemCommit<Effect::EffectItemCheckButton> : ItemCommit<Effect::EffectItemCheck> {
};
template <>
struct ItemCommit<Effect::EffectItemSelect> {
    static void store(Effect::EffectItemSelect& item, std::int32_t value)
    {
        item.value = validChoice(item.list, value);
    }
};
template <>
struct ItemCommit<Effect::EffectItemSelectButton> : ItemCommit<Effect::EffectItemSelect> {
};
template <>
struct ItemCommit<Effect::EffectItemFontSelect> : ItemCommit<Effect::EffectItemSelect> {
};
template <>
struct ItemCommit<Effect::EffectItemMaskSelect> {
    static void store(Effect::EffectItemMaskSelect& item, std::int32_t value)
    {
        item.index = validChoice(item.figures, value);
        item.scene = -1;
        item.path.clear();
    }
};
template <>
struct ItemCommit<Effect::EffectItemComboFile> {
    static void store(Effect::EffectItemComboFile& item, std::int32_t value)
    {
        item.index = validChoice(item.list, value);
        item.path.clear();
    }
};
// The three bytes red, green, blue; the colour is set from then on.
template <>
struct ItemCommit<Effect::EffectItemColor> {
    static void store(Effect::EffectItemColor& item, const std::array<std::uint8_t, 3>& value)
    {
        item.red = value[0];
        item.green = value[1];
        item.blue = value[2];
        item.unset = false;
    }
};

// A control bound to one item of class T.
template <class T>
class EffectItemControl : public EffectItemBaseControl {
public:
    EffectItemControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner, T& item,
                      std::int32_t height)
        : EffectItemBaseControl(parent, std::move(owner), height), item(&item)
    {
    }

    Effect::EffectItem* getItem() override { return item; }

    // The standard commit of a changed value inside the caller's open scope:
    // the scope refreshes the time-curve editor and tells the object
    // listeners of the shown object, one undo group, an effect update per
    // touched effect, the value stored (with each item's own checks), item
    // event 1 for the own item only.
    template <class Value, class Commit = ItemCommit<T>>
    void commitValue(const Value& value, Edit::UpdateSection& scope)
    {
        commit(scope, [&value](Effect::EffectItem& target) {
            if (T* typed = dynamic_cast<T*>(&target))
                Commit::store(*typed, value);
        });
    }

    T* item;
};

} // namespace Component
