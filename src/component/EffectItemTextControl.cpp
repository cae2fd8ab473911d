/*
 * Ties a multi-line field to a text item. Typing runs from the field through commitText into the
 * item, inside an edit scope, and the effect is then notified. The way back is taken while
 * painting, where the item's text replaces the field's. Key presses are first offered to the
 * shortcut table, so that undo and redo act on this item instead of the whole project.
 */
#include "component/EffectItemTextControl.h"

#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "setting/SettingValue.h"
#include "undo/UndoService.h"
#include "window/Shortcut.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"

namespace Component {

namespace {

std::int32_t textScrollBarWidth()
{
    // A size of zero or less falls back to 20, so the bar keeps a width: 0 gives 20, 12 gives 12.
    return Setting::ScrollBarSize.get() > 0 ? Setting::ScrollBarSize.get() : 20;
}

} // namespace

bool processTextUndoKey(const Effect::EffectItem* item, std::int32_t virtualKey)
{
    const Window::Shortcut* shortcuts = Window::Shortcut::current();
    if (shortcuts == nullptr)
        return false;
    const std::uint32_t command = shortcuts->findCommand(static_cast<std::uint32_t>(virtualKey));
    if (command != kUndoCommandCode && command != kRedoCommandCode)
        return false;
    if (Undo::UndoService* undo = Undo::UndoService::current()) {
        if (command == kUndoCommandCode)
            undo->undoText(item);
        else
            undo->redoText(item);
    }
    return true;
}

// The field's negative width and the scroll bar's offset come from the same function, so the two
// parts meet at one edge; change them together.
EffectItemTextControl::EffectItemTextControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                                             Effect::EffectItemText& textItem)
    : EffectItemControl(parent, std::move(owner), textItem, 4 * SettingComponent::getItemPitch()),
      field(content, 0, 0, -textScrollBarWidth(), 0),
      scrollBar(content, field, -textScrollBarWidth(), textScrollBarWidth())
{
    // Variation selectors would only change the look of the character
    // before them, which the text input does not draw.
    field.inputFilter = L"[^\\uFE00-\\uFE0F]";
    field.text = textItem.text;
    field.updateLayout();
    field.onChange = [this](Control::EditControl&) { commitText(); };
    field.onKeyDown = [this](std::int32_t virtualKey) { return processKey(virtualKey); };
    // The name as stored: the tooltip translates its texts itself.
    field.onHover = [this] { Window::ToolTips::showAtCursor(item->name, -1); };
}

void EffectItemTextControl::commitText()
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr || !owner || field.text == item->text)
        return;
    // Holding the object here keeps the raw pointer handed to notifyItemChanged valid until the
    // call returns.
    const std::shared_ptr<Edit::Object> shown = settingWindow != nullptr ? settingWindow->shownObject : nullptr;
    Edit::UpdateSection scope(*edit);
    scope.updateTimeSetting = true;
    scope.updateTextSetting = true;
    scope.notifyObject = true;
    scope.object = shown;
    scope.beginUndo();
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->pushEffectUpdate(owner);
    item->text = field.text;
    // Comes after the write, so the effect reads the new text, and while the scope is still open
    // to take further requests.
    notifyItemChanged(*owner, &scope, shown.get(), owner, *item);
}

bool EffectItemTextControl::processKey(std::int32_t virtualKey)
{
    return processTextUndoKey(item, virtualKey);
}

void EffectItemTextControl::procPaint()
{
    // After commitText both sizes are equal, so the user's own typing does not reload the field
    // and disturb its caret.
    if (item->text.size() != field.text.size()) {
        field.text = item->text;
        field.updateLayout();
        field.updateScroll();
    }
    if (styleBrushList != nullptr) {
        field.backgroundBrush = Control::styleBrush(*this, Window::StyleBrushList::Grouping);
        scrollBar.backgroundBrush = field.backgroundBrush;
    }
    EffectItemControl::procPaint();
}

} // namespace Component
