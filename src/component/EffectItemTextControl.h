#pragma once

// The setting window's block of a multi-line text item: a field four rows
// high with its scroll bar at the right, no label. Every change the user
// makes is written into the item at once, one undo step of the shown
// object's effect, and the effect hears item event 1; the text editor pane
// reloads from the same edit. Variation selectors (U+FE00 to U+FE0F) are
// refused. With the field focused, the user's undo and redo keys take back
// or redo only an undo step that changed this item alone. Resting on the
// field shows the item's name below the cursor.
//
// The field follows undo, redo and edits made elsewhere when it paints: a
// text of another length than the field's replaces the field's text. Main
// thread only.

#include "component/EffectItemBaseControl.h"
#include "control/EditControl.h"
#include "control/EditScrollBarControl.h"
#include "effect/EffectItemText.h"

#include <cstdint>

namespace Component {

// The default key codes of the Edit menu's Undo and Redo, as the shortcut
// table reports them for whatever key the user bound.
inline constexpr std::uint32_t kUndoCommandCode = 0x405A;
inline constexpr std::uint32_t kRedoCommandCode = 0x605A;

// The text edits' undo keys: when the key runs Undo or Redo in the shortcut
// table, the undo or redo limited to item (Undo::UndoService::undoText,
// redoText) and true, whether or not a step was taken; else false.
bool processTextUndoKey(const Effect::EffectItem* item, std::int32_t virtualKey);

class EffectItemTextControl : public EffectItemControl<Effect::EffectItemText> {
public:
    EffectItemTextControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                          Effect::EffectItemText& item);

    // The field's change: the field's text into the item, one undo step.
    void commitText();
    // The field's key: the undo and redo keys of the shortcut table run the
    // undo limited to this item (handled either way); others are the field's.
    bool processKey(std::int32_t virtualKey);
    // Takes the item's text when its length differs from the field's, then
    // draws the field on "Grouping".
    void procPaint() override;

    Control::EditControl field;
    Control::EditScrollBarControl scrollBar;
};

} // namespace Component
