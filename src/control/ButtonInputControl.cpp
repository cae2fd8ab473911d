/*
 * Puts a button and a text edit on one area of its own and shows one of them at a time. A press on
 * the button calls setEditMode(true), which loads the stored text into the edit and gives it the
 * focus; the edit losing the focus calls setEditMode(false), which ends the change and brings the
 * button back. Typing arrives through edit.onChange in editChanged, which opens the change and
 * passes a matching text to setText. The value in text and the raw typing in edit.text may
 * therefore differ while the edit is open.
 */
#include "control/ButtonInputControl.h"

#include "control/ControlPaint.h"
#include "resource/DrawingResource.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <regex>

namespace Control {

namespace {

constexpr std::size_t kInputEditFormat = 2;
constexpr std::int32_t kInputKeyEnter = 13;
constexpr std::int32_t kInputKeyEscape = 27;

// Whether text matches the pattern as a whole; group receives its first
// capture group (empty when it took no part or there is none). A pattern
// that does not compile matches nothing.
bool matchInputPattern(const std::wstring& pattern, const std::wstring& text, std::wstring* group)
{
    // Example: the pattern "#?([0-9a-f]{6})" on "#12ab34" gives the group "12ab34"; on "#12ab"
    // nothing matches and group is left untouched.
    try {
        const std::wregex expression(pattern, std::regex_constants::ECMAScript);
        std::wsmatch match;
        if (!std::regex_match(text, match, expression))
            return false;
        if (group != nullptr)
            *group = match.size() > 1 && match[1].matched ? match[1].str() : std::wstring();
        return true;
    } catch (const std::regex_error&) {
        return false;
    }
}

} // namespace

ButtonInputControl::ButtonInputControl(Window::WindowControl& parent, std::int32_t x, std::int32_t width)
    : WindowControlRenderTarget(parent, x, 0, width, 0), ownArea(*this), button(*this, ownArea), edit(*this, ownArea)
{
    construct();
}

ButtonInputControl::ButtonInputControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t w,
                                       std::int32_t h)
    : WindowControlRenderTarget(area, x, y, w, h), ownArea(*this), button(*this, ownArea), edit(*this, ownArea)
{
    construct();
}

void ButtonInputControl::construct()
{
    // Without a format list editFormat stays null, and the button part then paints its body but no
    // text.
    if (textFormatList != nullptr)
        editFormat = &(*textFormatList)[kInputEditFormat];
    // Starts in button mode, the state that setEditMode(false) restores.
    edit.visible = false;
    edit.centerHorizontal = true;
    edit.centerVertical = true;
    edit.onChange = [this](EditControl&) { editChanged(); };
}

bool ButtonInputControl::setText(const std::wstring& newText, bool updateEdit, bool fireCallback)
{
    // Stays as given when there is no pattern. A pattern needs a capture group: a match without
    // one stores an empty text.
    std::wstring stored = newText;
    if (pattern && !matchInputPattern(*pattern, newText, &stored))
        stored = fallbackText;
    text = std::move(stored);
    // Left out while the user types, since writing the reduced text back would replace what stands
    // in the edit under the caret.
    if (updateEdit) {
        edit.text = text;
        edit.updateLayout();
        edit.updateScroll();
    }
    if (fireCallback && onChange)
        onChange(*this);
    return true;
}

void ButtonInputControl::editChanged()
{
    beginChange();
    if (edit.text.empty() && !fallbackText.empty())
        setText(fallbackText, false, true);
    // A half-typed text leaves the value at its last match: with six digits wanted, the fifth
    // keystroke changes nothing and onChange stays silent.
    if (pattern && !matchInputPattern(*pattern, edit.text, nullptr))
        return;
    setText(edit.text, false, true);
}

void ButtonInputControl::beginChange()
{
    // Called at each keystroke; the flag lets just the first one through to onBeginChange.
    if (changing)
        return;
    // Set before the callback, so that a nested call from the owner returns at once.
    changing = true;
    if (onBeginChange)
        onBeginChange(*this);
}

void ButtonInputControl::endChange()
{
    // Makes the call harmless when nothing was typed, which setEditMode relies on in both
    // directions.
    if (!changing)
        return;
    changing = false;
    if (onEndChange)
        onEndChange(*this);
}

void ButtonInputControl::setEditMode(bool editing)
{
    endChange();
    if (editing) {
        button.visible = false;
        edit.visible = true;
        // Reloads the stored value, so typing that did not match in an earlier edit is gone. The
        // layout must follow at once, because edit.length below comes from it.
        edit.text = text;
        edit.updateLayout();
        edit.updateScroll();
        // The whole value is selected with the caret at its end: the first typed character
        // replaces it.
        edit.anchor = 0;
        edit.caret = edit.length;
        edit.selectStart = 0;
        edit.selectEnd = edit.length;
        edit.setFocus(true, true);
    } else {
        button.visible = true;
        edit.visible = false;
        // On a direct call the edit may still have the focus, and a hidden edit must not keep it.
        if (edit.focus)
            edit.setFocus(false, true);
    }
    // Both are asked to paint; the hidden one returns at canPaint.
    edit.procPaint();
    button.procPaint();
}

void ButtonInputControl::procMove()
{
    ownArea.updateLayout();
}

void ButtonInputControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    for (std::size_t i = 0; i < ownArea.controls.size(); ++i)
        ownArea.controls[i]->procPaint();
}

// ---------------------------------------------------------------- the button part

ButtonInputControl::Button::Button(ButtonInputControl& control, Window::ControlArea& area)
    : ButtonControl(area, 0, 0, 0, 0), owner(&control)
{
}

// Replaces the base handling: the press neither marks the button pressed nor runs its click
// callback.
void ButtonInputControl::Button::procMouseDown(std::int32_t, std::int32_t)
{
    owner->setEditMode(true);
}

void ButtonInputControl::Button::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    // Either flag disables the part, and a disabled button shows no text.
    if (!enabled || !owner->enabled) {
        fillRect(0, 0, w, h, brush(Window::StyleBrushList::Grouping));
        return;
    }
    fillRect(0, 0, w, h,
             brush(pressed ? Window::StyleBrushList::BorderFocus
                   : hover ? Window::StyleBrushList::ButtonBodyHover
                           : Window::StyleBrushList::ButtonBody));
    const std::wstring& shown = owner->text.empty() ? owner->placeholder : owner->text;
    if (owner->editFormat == nullptr || shown.empty())
        return;
    const TextSize size = measureText(*owner->editFormat, shown);
    // A text wider than the button starts left of it: width 100 and text 120 give -10, so both
    // ends are cut alike.
    drawText(shown.c_str(), owner->editFormat->get(), brush(Window::StyleBrushList::Text), (w - size.width) / 2,
             (h - size.height) / 2, size.width, size.height);
}

// ---------------------------------------------------------------- the edit part

ButtonInputControl::Edit::Edit(ButtonInputControl& control, Window::ControlArea& area)
    : EditControl(area), owner(&control)
{
}

bool ButtonInputControl::Edit::procKeyDown(std::int32_t virtualKey)
{
    if (virtualKey == kInputKeyEnter || virtualKey == kInputKeyEscape) {
        if (mouseService != nullptr && mouseService->getFocus() == this)
            mouseService->killFocus(nullptr);
        return true;
    }
    return EditControl::procKeyDown(virtualKey);
}

void ButtonInputControl::Edit::procKillFocus(Window::WindowMouse* next)
{
    // The base first drops selection, composition and blink timer; then the mode switch hides the
    // edit.
    EditControl::procKillFocus(next);
    owner->setEditMode(false);
    // The edit may have left the text beam or the hidden pointer behind.
    if (mouseService != nullptr)
        mouseService->currentCursor = mouseService->defaultCursor;
}

void ButtonInputControl::Edit::setGroupFocus(bool focused)
{
    // Tab can reach the edit while it is hidden, so the mode is switched, which also takes the
    // focus.
    if (focused)
        owner->setEditMode(true);
    else
        EditControl::setGroupFocus(false);
}

bool ButtonInputControl::Edit::canTakeFocus()
{
    // Asks the owner, because the edit's own visible flag is false while the button is shown.
    return owner->visible && owner->enabled;
}

} // namespace Control
