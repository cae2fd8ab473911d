#pragma once

// The program's own text field, drawn into the window's back buffer: single
// line fields (string items, paths, the number fields of sliders and button
// inputs) and the multi-line editor of text objects. It keeps its text,
// caret and selection, and handles keys, characters, the clipboard, a
// right-click menu, mouse selection with auto-scroll, double-click word
// selection, Tab through its focus group and the input method.
//
// Single-line use comes from the owner: an input filter that refuses line
// breaks ("[^\r\n]", "[0-9+-.]"). Filters are ECMAScript patterns: a typed
// character must be found in its one-character string, and pasted text
// keeps only its matches.
//
// Text is wide (one character per unit), line ends are always "\n";
// positions (caret, anchor, selection) count characters, so the caret never
// stops inside a surrogate pair. Characters reach procChar as UTF-16 units:
// a high surrogate waits for its low one and the pair is handled as one
// character; a lone surrogate is dropped.
//
// Geometry: the text origin lies 4 pixels in from the left and top edges,
// the visible text area is (w − 8) × (h − 8), and the caret is kept in view
// with margins mx = min(w / 4, 2 × ceil(size)) and my = min(h / 4,
// ceil(size)).
//
// Main thread only; the caret blink timer fires there.

#include "control/EditFocusGroup.h"
#include "resource/DrawingResource.h"
#include "resource/FontResource.h"
#include "system/Timer.h"
#include "window/ControlArea.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Window {
class PopupMenu;
}

namespace Control {

class EditScrollBarControl;

class EditControl : public Window::WindowControlRenderTarget, public EditFocusGroup, public Resource::FontResource {
public:
    using Callback = std::function<void(EditControl&)>;

    // An empty field at (0, 0, 0, 0), or at the relative rectangle, of the
    // area or inside the parent.
    explicit EditControl(Window::ControlArea& area);
    EditControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    explicit EditControl(Window::WindowControl& parent);
    EditControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // Stops the blink timer and unbinds a linked scroll bar.
    ~EditControl() override;

    // ---- the dispatcher's operations

    // The I-beam while focused.
    void procMouseMove(std::int32_t x, std::int32_t y) override;
    // Drag selection with auto-scroll.
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    // Focus, caret placement, Shift or double-click selection.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    // The right-click menu.
    void procRButtonDown(std::int32_t x, std::int32_t y) override;
    // Passed on to the linked scroll bar.
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    bool procKeyDown(std::int32_t virtualKey) override;
    bool procChar(char16_t character) override;
    // A committed string: the selection is replaced by it (filtered).
    void procString(const std::u16string& text) override;
    // The composition shown at the caret, underlined, outside the text.
    void procPreedit(const std::u16string& text, std::int32_t cursor) override;
    void procKillFocus(Window::WindowMouse* next) override;
    bool procFocusIme(bool& associated) override;
    void procMouseHover() override;
    void procPaint() override;
    // Fills the right-click menu.
    virtual void createEditMenu(Window::PopupMenu& menu);

    // ---- focus group

    void setGroupFocus(bool focus) override;
    bool canTakeFocus() override;
    // Joins the group (leaving a previous one's share): appended, so the
    // order of the calls is the Tab order.
    void setFocusGroup(std::shared_ptr<Members> shared);

    // ---- operations owners call

    // With focus: caret shown, blink restarted, the wheel (with a scroll
    // bar) and right-button flags taken; when the field did not have the
    // focus it becomes the dispatcher's focused target, the input method
    // on when ime is set. Without: the dispatcher's focus is dropped.
    void setFocus(bool focus, bool ime);
    // Normalises line ends to "\n", clamps the caret (dropping a selection
    // that reaches past the end) and lays the text out again.
    void updateLayout();
    // Keeps the caret in view (or centres the text), then onScroll.
    void updateScroll();
    // The caret position under a point of layout coordinates.
    std::int32_t getTextPosition(float x, float y) const;
    // Places the input method's window at the caret (focused, method on).
    void updateImePosition();

    // ---- editing primitives, each ending with updateLayout

    // At the caret, filtered, the caret after it.
    void insertText(const std::wstring& inserted);
    void deleteForward();
    void deleteBackward();
    // Clamped to the text; the caret follows the text it stood in.
    void deleteRange(std::int32_t from, std::int32_t to);
    // The common tail of every change made by the user.
    void onEdit();

    void selectWord(std::int32_t position);
    std::int32_t getLineStart(std::int32_t position) const;
    std::int32_t getLineEnd(std::int32_t position) const;
    void editCursorUp(std::int32_t lines);
    void editCursorDown(std::int32_t lines);
    // editCursorUp and editCursorDown: lines < 0 up, > 0 down.
    void moveCaretByLines(std::int32_t lines);
    // Drag auto-scroll toward a point (control pixels) outside the field.
    void scrollToPoint(std::int32_t x, std::int32_t y);
    void drawCursor(bool shown);

    bool hasSelection() const { return selectStart < selectEnd; }
    float fontSize() const;

    std::wstring text;
    std::int32_t length = 0;
    std::int32_t caret = 0;
    std::int32_t anchor = 0;
    std::int32_t selectStart = 0;
    std::int32_t selectEnd = 0;
    std::int32_t scrollX = 0;
    std::int32_t scrollY = 0;
    std::int32_t textWidth = 0;
    std::int32_t textHeight = 0;
    std::uint32_t hitTestCapacity = 0;
    bool centerHorizontal = false;
    bool centerVertical = false;
    System::Timer blinkTimer;
    bool caretShown = false;
    // Takes right-button presses only while focused.
    bool rightButtonOnlyWhileFocused = false;
    EditScrollBarControl* scrollBar = nullptr;
    Resource::TextLayout layout;
    Platform::Brush* backgroundBrush = nullptr; // "Background", taken at construction
    Callback onChange;
    Callback onScroll;
    std::function<bool(std::int32_t virtualKey)> onKeyDown;
    std::function<void()> onHover;
    // An ECMAScript pattern; empty: every character is taken.
    std::wstring inputFilter;
    // The most UTF-16 units the text may hold (a character beyond the basic
    // plane counts two); typing and pasting stop there. 0: no limit.
    std::int32_t maxLength = 0;

    // The input method's text being composed, and its cursor.
    std::wstring preedit;
    std::int32_t preeditCursor = 0;

private:
    void construct();
    Resource::TextFormat* editFormat() const;
    // The layout as shown: the text with the composition at the caret.
    Platform::TextLayout* shownLayout();
    std::int32_t shownPosition(std::int32_t position) const;
    bool typeCharacter(char32_t character);
    // The UTF-16 units the text may still take under maxLength.
    std::int64_t roomLeft() const;
    bool moveFocusInGroup();
    void restartBlink();
    void hidePointer();
    // The selection from the anchor (clamped) to the caret.
    void selectToCaret();
    void afterCaretKey();
    void drawSelection(float originX, float originY);
    void drawShownText(float originX, float originY);
    std::int32_t visibleWidth() const;
    std::int32_t visibleHeight() const;
    std::int32_t marginX() const;
    std::int32_t marginY() const;

    char16_t pendingHighSurrogate_ = 0;
    std::int32_t pressX_ = 0;
    std::int32_t pressY_ = 0;
    Resource::TextLayout preeditLayout_;
};

} // namespace Control
