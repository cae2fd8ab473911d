/*
 * Holds an editable text as wide characters, with caret, anchor and selection as indexes into it.
 * An edit changes the text, updateLayout rebuilds the layout and its sizes, and onEdit then clears
 * the selection, scrolls to the caret, repaints and reports the change. Keys that just move the
 * caret end in afterCaretKey instead. Mouse, scrolling and drawing read positions from the same
 * layout, so it must be rebuilt whenever the text changes. Text being composed by an input method
 * stays in preedit, outside the text, until procString commits it.
 */
#include "control/EditControl.h"

#include "control/ControlPaint.h"
#include "control/EditScrollBarControl.h"
#include "setting/SettingService.h"
#include "system/Clipboard.h"
#include "window/PopupMenu.h"
#include "window/Shortcut.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>

namespace Control {

namespace {

// Entry 2 of the text format list: "EditControl".
constexpr std::size_t kEditFormat = 2;

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// UTF-16 to wide text: pairs become one character, lone halves are dropped.
std::wstring fromUtf16(const std::u16string& units)
{
    std::wstring text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (isHighSurrogate(c)) {
            if (i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
                // Example: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The result needs
                // a wchar_t wider than 16 bits.
                text += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00));
                ++i;
            }
        } else if (!isLowSurrogate(c)) {
            text += static_cast<wchar_t>(c);
        }
    }
    return text;
}

// "\r\n" and a lone "\r" become "\n".
bool normaliseLineEnds(std::wstring& text)
{
    // The common case leaves without copying the text; false means nothing was changed.
    if (text.find(L'\r') == std::wstring::npos)
        return false;
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            out += L'\n';
            // The pair counts once: "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    text = std::move(out);
    return true;
}

// The 20 characters that end a word for double-click selection.
bool isWordDelimiter(wchar_t c)
{
    // The dot is not among them, so a number like 3.14 is taken as one word.
    static constexpr std::wstring_view delimiters = L" ,(){}[]=+-/*<>#|\"\n\t";
    return delimiters.find(c) != std::wstring_view::npos;
}

std::uint32_t caretBlinkTime()
{
    const Setting::SettingService* settings = Setting::SettingService::current();
    // Without a settings service 500 is used. A negative setting becomes 0, which restartBlink
    // takes as no blinking.
    return static_cast<std::uint32_t>(std::max(settings ? settings->caretBlinkTime : 500, 0));
}

std::int32_t roundToInt(float value)
{
    return static_cast<std::int32_t>(std::lround(value));
}

} // namespace

// ---------------------------------------------------------------- construction

EditControl::EditControl(Window::ControlArea& area) : EditControl(area, 0, 0, 0, 0) {}

EditControl::EditControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height)
    : WindowControlRenderTarget(area, x, y, width, height)
{
    construct();
}

EditControl::EditControl(Window::WindowControl& parent) : EditControl(parent, 0, 0, 0, 0) {}

EditControl::EditControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height)
    : WindowControlRenderTarget(parent, x, y, width, height)
{
    construct();
}

void EditControl::construct()
{
    rightButton = true;
    if (styleBrushList != nullptr)
        backgroundBrush = styleBrushList->get(Window::StyleBrushList::Background);
    // Even the empty text gets a layout, so that the caret has a position and a height from the
    // start.
    updateLayout();
    updateScroll();
}

EditControl::~EditControl()
{
    // The timer's callback uses this control, so it is stopped before the fields go. An exception
    // must not leave a destructor, or the program would end.
    try {
        blinkTimer.clear();
    } catch (const std::exception&) {
        // Logged where it was built; the timer is dropped with the field.
    }
    // The scroll bar points back to this edit and may outlive it.
    if (scrollBar != nullptr)
        scrollBar->edit = nullptr;
    onChange = nullptr;
    onScroll = nullptr;
    onKeyDown = nullptr;
    onHover = nullptr;
}

Resource::TextFormat* EditControl::editFormat() const
{
    // Null without a format list; callers must handle that.
    return textFormatList != nullptr ? &(*textFormatList)[kEditFormat] : nullptr;
}

float EditControl::fontSize() const
{
    Resource::TextFormat* format = editFormat();
    return format != nullptr ? format->get()->size : 0.0f;
}

std::int32_t EditControl::visibleWidth() const
{
    // The text area lies 4 pixels inside each edge: a width of 100 leaves 92, and a width under 8
    // leaves 0.
    return std::max(unclippedRect.width - 8, 0);
}

std::int32_t EditControl::visibleHeight() const
{
    return std::max(unclippedRect.height - 8, 0);
}

std::int32_t EditControl::marginX() const
{
    // The room kept beside the caret when scrolling: two font sizes, but at most a quarter of the
    // width. Size 12 gives 24 in a field 200 wide and 15 in one 60 wide.
    return std::min(unclippedRect.width / 4, 2 * static_cast<std::int32_t>(std::ceil(fontSize())));
}

std::int32_t EditControl::marginY() const
{
    // One font size here, at most a quarter of the height: size 12 in a field 20 high gives 5.
    return std::min(unclippedRect.height / 4, static_cast<std::int32_t>(std::ceil(fontSize())));
}

// ---------------------------------------------------------------- layout and scrolling

void EditControl::updateLayout()
{
    // Must come first, since it can shorten the text that length, caret and selection are measured
    // against.
    normaliseLineEnds(text);
    length = static_cast<std::int32_t>(text.size());
    caret = std::clamp(caret, 0, length);
    // Checking the end is enough while selectStart does not exceed it. A selection reaching past
    // the text is dropped as a whole, not shortened.
    if (selectEnd > length) {
        selectStart = 0;
        selectEnd = 0;
        anchor = caret;
    }
    Resource::TextFormat* format = editFormat();
    // Without a format there is no layout; hit testing, caret movement and drawing test for that
    // and return early.
    if (format == nullptr) {
        layout.resource.reset();
        textWidth = 0;
        textHeight = 0;
        hitTestCapacity = 0;
        return;
    }
    // The box is far larger than a field, so that long lines run on and are scrolled, not wrapped
    // at the field's edge.
    layout.resource = std::make_shared<Platform::TextLayout>(*format->get(), text, 65536.0f, 65536.0f);
    const Platform::TextMetrics metrics = layout.getMetrics();
    // Trailing spaces count: a caret typed after them must stay in view.
    textWidth = static_cast<std::int32_t>(std::ceil(metrics.widthIncludingTrailingWhitespace));
    textHeight = static_cast<std::int32_t>(std::ceil(metrics.height));
    // Zero makes drawSelection return without asking the layout.
    hitTestCapacity = metrics.maxBidiReorderingDepth * metrics.lineCount;
    // The composition layout contains the old text; shownLayout builds it again when it is next
    // needed.
    if (!preedit.empty())
        preeditLayout_.resource.reset();
}

void EditControl::updateScroll()
{
    if (layout.resource) {
        float x = 0.0f;
        float y = 0.0f;
        // The caret's place in layout coordinates, before scrolling is taken off.
        const Platform::HitTestMetrics box = layout.hitTestTextPosition(static_cast<std::uint32_t>(caret), false, x, y);
        const std::int32_t mx = marginX();
        const std::int32_t my = marginY();
        const std::int32_t visibleW = visibleWidth();
        const std::int32_t visibleH = visibleHeight();
        // First far enough right to show the caret, then back if it would lie left of the margin.
        // With 192 visible and a margin of 24, a caret at 300 asks for at least 300 - 192 + 24 =
        // 132; a caret at 50 then pulls 132 back to 26.
        scrollX = std::max(scrollX, static_cast<std::int32_t>(x + box.width) - visibleW + mx);
        scrollX = std::min(scrollX, static_cast<std::int32_t>(x) - mx);
        scrollY = std::max(scrollY, static_cast<std::int32_t>(y + box.height) - visibleH + my);
        scrollY = std::min(scrollY, static_cast<std::int32_t>(y) - my);
        // Near the start of the text the margin would ask for a negative scroll.
        scrollX = std::max(scrollX, 0);
        scrollY = std::max(scrollY, 0);
        // A narrower text is centred: the scroll becomes negative.
        if (centerHorizontal && visibleW > textWidth + mx / 2)
            scrollX = (textWidth - visibleW) / 2;
        // Example: a field 30 high shows 22, and a text 16 high gives (16 - 22) / 2 = -3, so the
        // text starts 3 pixels lower.
        if (centerVertical && visibleH > textHeight + my / 2)
            scrollY = (textHeight - visibleH) / 2;
        // At most half a margin stays free behind the text: width 300, margin 24 and 192 visible
        // allow 120. The limit is not below 0, so a negative centring scroll passes unchanged.
        scrollX = std::min(scrollX, std::max(textWidth + mx / 2 - visibleW, 0));
        scrollY = std::min(scrollY, std::max(textHeight + my / 2 - visibleH, 0));
    }
    // Runs even when the scroll did not change, since the text size may have.
    if (onScroll)
        onScroll(*this);
}

void EditControl::scrollToPoint(std::int32_t x, std::int32_t y)
{
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    const std::int32_t mx = marginX();
    const std::int32_t my = marginY();
    const std::int32_t visibleW = visibleWidth();
    const std::int32_t visibleH = visibleHeight();
    std::int32_t newX = scrollX;
    std::int32_t newY = scrollY;
    // The pointer must be more than 4 pixels outside, and a quarter of the distance is added per
    // call: x = -20 scrolls by -5, and x = 220 in a field 200 wide by 5.
    if (x < -4)
        newX += x / 4;
    else if (x > w + 4)
        newX += (x - w) / 4;
    if (y < -4)
        newY += y / 4;
    else if (y > h + 4)
        newY += (y - h) / 4;
    newX = std::clamp(newX, 0, std::max(textWidth + mx / 2 - visibleW, 0));
    newY = std::clamp(newY, 0, std::max(textHeight + my / 2 - visibleH, 0));
    // A centred text that fits needs the negative scroll which the clamp above has just removed,
    // so this comes after it.
    if (centerHorizontal && visibleW > textWidth + mx / 2)
        newX = (textWidth - visibleW) / 2;
    if (centerVertical && visibleH > textHeight + my / 2)
        newY = (textHeight - visibleH) / 2;
    // Spares the owner a callback for each drag step that scrolls nothing.
    if (newX == scrollX && newY == scrollY)
        return;
    scrollX = newX;
    scrollY = newY;
    if (onScroll)
        onScroll(*this);
}

std::int32_t EditControl::getTextPosition(float x, float y) const
{
    // Without a layout the start of the text is the one valid answer.
    if (!layout.resource)
        return 0;
    bool trailing = false;
    bool inside = false;
    const Platform::HitTestMetrics hit = layout.resource->hitTestPoint(x, y, trailing, inside);
    auto position = static_cast<std::int32_t>(hit.textPosition);
    // A point on the trailing half of a character means the place behind it; the test keeps the
    // result within the text.
    if (trailing && position < length)
        ++position;
    return position;
}

// ---------------------------------------------------------------- focus

void EditControl::setFocus(bool focused, bool ime)
{
    // Giving up the focus is left to the mouse service, and just when this field holds it; the
    // tidying is done in procKillFocus.
    if (!focused) {
        if (mouseService != nullptr && mouseService->getFocus() == this)
            mouseService->killFocus(nullptr);
        return;
    }
    // Done even when the field has the focus already, so that a click shows the caret at once and
    // starts a full blink period.
    caretShown = true;
    restartBlink();
    // The wheel is wanted just while focused, and just with a scroll bar to pass it to;
    // procKillFocus takes it back.
    if (scrollBar != nullptr)
        wheel = true;
    if (rightButtonOnlyWhileFocused)
        rightButton = true;
    // Without a mouse service nobody else keeps track of the focus, so the flag is set here.
    if (!focus) {
        if (mouseService != nullptr)
            mouseService->takeFocus(this, ime);
        else
            focus = true;
    }
}

void EditControl::procKillFocus(Window::WindowMouse*)
{
    if (scrollBar != nullptr)
        wheel = false;
    if (rightButtonOnlyWhileFocused)
        rightButton = false;
    // The selection does not survive the loss of focus; the caret position does.
    anchor = caret;
    selectStart = 0;
    selectEnd = 0;
    // A waiting high half would otherwise join a low half typed after the focus returns.
    pendingHighSurrogate_ = 0;
    // A composition not yet committed is discarded; it has never been part of the text.
    preedit.clear();
    preeditLayout_.resource.reset();
    blinkTimer.clear();
    procPaint();
}

void EditControl::setGroupFocus(bool focused)
{
    if (focused) {
        setFocus(true, true);
        procPaint();
    } else if (mouseService != nullptr && mouseService->getFocus() == this) {
        mouseService->killFocus(nullptr);
    } else {
        // The service does not count this field as focused, so the flag is cleared and the tidying
        // run by hand. The call is virtual: an override such as the one of
        // ButtonInputControl::Edit runs too.
        focus = false;
        procKillFocus(nullptr);
    }
}

bool EditControl::canTakeFocus()
{
    return enabled && visible;
}

void EditControl::setFocusGroup(std::shared_ptr<Members> shared)
{
    group = std::move(shared);
    // The order of joining is the order in which Tab visits the fields.
    if (group)
        group->push_back(this);
}

bool EditControl::moveFocusInGroup()
{
    // A copy of the share: the member that takes the focus may change ours.
    const std::shared_ptr<Members> members = group;
    // False tells the caller that Tab was not used here.
    if (!members || members->size() < 2)
        return false;
    const auto self = std::find(members->begin(), members->end(), static_cast<EditFocusGroup*>(this));
    if (self == members->end())
        return false;
    const auto count = static_cast<std::ptrdiff_t>(members->size());
    const std::ptrdiff_t index = self - members->begin();
    const std::ptrdiff_t stepBy = shiftKey ? -1 : 1;
    // Starting at 1 and stopping below count visits each other member once and leaves this one
    // out.
    for (std::ptrdiff_t k = 1; k < count; ++k) {
        // Wraps at both ends: with 3 members, stepping back from index 0 gives ((0 - 1) % 3 + 3) %
        // 3 = 2. The inner remainder alone would be -1.
        EditFocusGroup* next = (*members)[static_cast<std::size_t>(((index + stepBy * k) % count + count) % count)];
        if (next->canTakeFocus()) {
            // Let go first, so that this field is tidied up before the next one takes the focus.
            setGroupFocus(false);
            next->setGroupFocus(true);
            return true;
        }
    }
    return false;
}

void EditControl::restartBlink()
{
    const std::uint32_t period = caretBlinkTime();
    // No blinking: the caret simply stays as it was last drawn.
    if (period == 0) {
        blinkTimer.clear();
        return;
    }
    // A tick redraws just the caret bar, not the field. The callback holds this, hence the clear
    // in the destructor.
    blinkTimer.set(period, [this] {
        caretShown = !caretShown;
        drawCursor(caretShown);
    });
}

void EditControl::hidePointer()
{
    if (mouseService == nullptr)
        return;
    // Hides the pointer while typing; the next mouse move over the focused field sets the text
    // beam again.
    mouseService->currentCursor = mouseService->getCursor(Window::WindowMouseService::CursorHidden);
    Window::WindowMouseService::MouseCursor::updateWindowCursor();
}

// ---------------------------------------------------------------- input method

bool EditControl::procFocusIme(bool& associated)
{
    // The flag belongs to the caller and is set here, so that the input method is switched on
    // once.
    if (!associated) {
        associated = true;
        if (mouseService != nullptr && mouseService->window != nullptr)
            mouseService->window->setInputMethodEnabled(true);
    }
    updateImePosition();
    if (mouseService != nullptr && mouseService->window != nullptr) {
        Resource::TextFormat* format = editFormat();
        if (format != nullptr)
            mouseService->window->setInputMethodFont(format->get()->family,
                                                     static_cast<std::int32_t>(std::ceil(format->get()->size)));
    }
    return true;
}

void EditControl::updateImePosition()
{
    // Each of these is needed: a field without focus must not move the composition window of
    // another one.
    if (!focus || mouseService == nullptr || mouseService->window == nullptr || !mouseService->inputContextAssociated ||
        !layout.resource)
        return;
    float x = 0.0f;
    float y = 0.0f;
    const Platform::HitTestMetrics box = layout.hitTestTextPosition(static_cast<std::uint32_t>(caret), false, x, y);
    // From layout to field coordinates: 30.4 rounds to 30, and a scroll of 10 leaves 20.
    const std::int32_t caretX = roundToInt(x) - scrollX;
    const std::int32_t caretY = roundToInt(y) - scrollY;
    // Absolute coordinates again: 20 in a field at 100 becomes 100 + 4 + 20 = 124.
    mouseService->window->setInputMethodCaret(unclippedRect.x + 4 + caretX, unclippedRect.y + 5 + caretY, 1,
                                              roundToInt(box.height));
}

void EditControl::procPreedit(const std::u16string& composed, std::int32_t cursor)
{
    // Each call brings the whole composition, which replaces the previous one. The text stays as
    // it is, and onChange does not run.
    preedit = fromUtf16(composed);
    // The cursor counts UTF-16 units; here characters.
    preeditCursor = static_cast<std::int32_t>(
        fromUtf16(composed.substr(0, static_cast<std::size_t>(std::clamp<std::int32_t>(
                                         cursor, 0, static_cast<std::int32_t>(composed.size())))))
            .size());
    preeditLayout_.resource.reset();
    procPaint();
}

Platform::TextLayout* EditControl::shownLayout()
{
    // Without a composition the plain layout serves for drawing; it may be null.
    if (preedit.empty() || !layout.resource)
        return layout.resource.get();
    // Built on first use and kept until the text or the composition resets it. The returned
    // pointer is good just until then.
    if (!preeditLayout_.resource) {
        std::wstring shown = text;
        shown.insert(static_cast<std::size_t>(caret), preedit);
        preeditLayout_.resource =
            std::make_shared<Platform::TextLayout>(layout.resource->format, std::move(shown), 65536.0f, 65536.0f);
    }
    return preeditLayout_.resource.get();
}

std::int32_t EditControl::shownPosition(std::int32_t position) const
{
    // Example: with the caret at 2 and 3 composed characters, position 1 stays 1, 2 becomes 5 and
    // 4 becomes 7. The caret itself thus maps to the end of the composition.
    return !preedit.empty() && position >= caret ? position + static_cast<std::int32_t>(preedit.size()) : position;
}

// ---------------------------------------------------------------- editing

void EditControl::insertText(const std::wstring& inserted)
{
    std::wstring kept = inserted;
    normaliseLineEnds(kept);
    // Keeps the matching pieces and drops what lies between them: the filter "[0-9]" turns "a1b2"
    // into "12".
    if (!inputFilter.empty()) {
        const std::wregex filter(inputFilter, std::regex_constants::ECMAScript);
        kept = std::regex_replace(kept, filter, L"$&", std::regex_constants::format_no_copy);
    }
    if (maxLength > 0) {
        // Whole characters only: a pair that does not fit is left out.
        std::int64_t room = roomLeft();
        std::size_t fits = 0;
        for (; fits < kept.size(); ++fits) {
            // The limit counts UTF-16 units, while the text holds whole characters. With room for
            // 2, a letter followed by a character above 0xFFFF keeps the letter alone, and what
            // comes later is not tried.
            const std::int64_t units = static_cast<std::uint32_t>(kept[fits]) > 0xFFFF ? 2 : 1;
            if (units > room)
                break;
            room -= units;
        }
        kept.resize(fits);
    }
    // Owners may assign the text directly, so the caret can lie beyond its end.
    caret = std::clamp(caret, 0, static_cast<std::int32_t>(text.size()));
    text.insert(static_cast<std::size_t>(caret), kept);
    caret += static_cast<std::int32_t>(kept.size());
    // Updates the layout but not the scroll or the screen; the caller follows with onEdit.
    updateLayout();
}

std::int64_t EditControl::roomLeft() const
{
    // A limit of 0 or less means no limit.
    if (maxLength <= 0)
        return std::numeric_limits<std::int64_t>::max();
    std::int64_t used = 0;
    for (const wchar_t character : text)
        used += static_cast<std::uint32_t>(character) > 0xFFFF ? 2 : 1;
    // A text assigned directly may exceed the limit already; the room is then 0, not negative.
    return std::max<std::int64_t>(0, maxLength - used);
}

void EditControl::deleteForward()
{
    // At the end of the text nothing is removed. One element is one whole character, so no pair
    // can be split.
    if (caret < static_cast<std::int32_t>(text.size()))
        text.erase(static_cast<std::size_t>(caret), 1);
    updateLayout();
}

void EditControl::deleteBackward()
{
    if (caret > 0 && caret <= static_cast<std::int32_t>(text.size())) {
        text.erase(static_cast<std::size_t>(caret - 1), 1);
        // The caret moves with the text before updateLayout checks it against the new length.
        --caret;
    }
    updateLayout();
}

void EditControl::deleteRange(std::int32_t from, std::int32_t to)
{
    const auto size = static_cast<std::int32_t>(text.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, 0, size);
    // Either order of the ends is accepted.
    if (from > to)
        std::swap(from, to);
    text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    // Keeps the caret at the same character. Deleting 2 to 5 moves a caret at 7 to 4 and one at 4
    // to 2; one at 1 stays.
    if (caret >= to)
        caret -= to - from;
    else if (caret > from)
        caret = from;
    updateLayout();
}

// The common end of an edit; it expects the text changed and the layout rebuilt.
void EditControl::onEdit()
{
    anchor = caret;
    selectStart = 0;
    selectEnd = 0;
    // Keeps the caret in view during fast typing, with a fresh blink period where focused.
    caretShown = true;
    if (focus)
        restartBlink();
    preeditLayout_.resource.reset();
    // Scroll first: the input method position and the painting both depend on it.
    updateScroll();
    updateImePosition();
    procPaint();
    hidePointer();
    // Last, so that the owner sees the finished state and may set a new text. It also runs when an
    // edit left the text as it was.
    if (onChange)
        onChange(*this);
}

std::int32_t EditControl::getLineStart(std::int32_t position) const
{
    position = std::clamp(position, 0, static_cast<std::int32_t>(text.size()));
    // Stops right behind a line feed: in "ab\ncd" position 4 gives 3, and position 2 gives 0.
    while (position > 0 && text[static_cast<std::size_t>(position - 1)] != L'\n')
        --position;
    return position;
}

std::int32_t EditControl::getLineEnd(std::int32_t position) const
{
    const auto size = static_cast<std::int32_t>(text.size());
    position = std::clamp(position, 0, size);
    // Stops on the line feed, which is not part of the line: in "ab\ncd" position 0 gives 2.
    while (position < size && text[static_cast<std::size_t>(position)] != L'\n')
        ++position;
    return position;
}

void EditControl::selectWord(std::int32_t position)
{
    const auto size = static_cast<std::int32_t>(text.size());
    position = std::clamp(position, 0, size);
    std::int32_t start = position;
    // Grows in both directions up to a delimiter: in "foo bar" position 5 gives 4 to 7. Between
    // two delimiters the range is empty.
    while (start > 0 && !isWordDelimiter(text[static_cast<std::size_t>(start - 1)]))
        --start;
    std::int32_t end = position;
    while (end < size && !isWordDelimiter(text[static_cast<std::size_t>(end)]))
        ++end;
    if (start == selectStart && end == selectEnd) {
        // The word is selected already: the whole line.
        start = getLineStart(position);
        end = getLineEnd(position);
    }
    selectStart = start;
    selectEnd = end;
    // The anchor at the start lets a later Shift movement resize the selection from there.
    anchor = start;
    caret = end;
}

void EditControl::editCursorUp(std::int32_t lines)
{
    moveCaretByLines(-lines);
}

void EditControl::editCursorDown(std::int32_t lines)
{
    moveCaretByLines(lines);
}

void EditControl::moveCaretByLines(std::int32_t lines)
{
    if (!layout.resource || lines == 0)
        return;
    float x = 0.0f;
    float y = 0.0f;
    const Platform::HitTestMetrics box = layout.hitTestTextPosition(static_cast<std::uint32_t>(caret), false, x, y);
    // The middle of the next line up or down, then further lines.
    const bool up = lines < 0;
    const float firstY = up ? y - 0.5f * box.height : y + 1.5f * box.height;
    const float targetY = firstY + static_cast<float>(up ? lines + 1 : lines - 1) * box.height;
    bool trailing = false;
    bool inside = false;
    // Beyond the text the nearest line is hit. The test below looks at the first step alone, so a
    // page that runs past the end still lands on the last line.
    const Platform::HitTestMetrics hit = layout.hitTestPoint(x, targetY, trailing, inside);
    // The nearest line of a point beyond the first or last line is that
    // line itself: the caret stays.
    if (up ? hit.top > firstY : firstY > hit.top + hit.height)
        return;
    auto position = static_cast<std::int32_t>(hit.textPosition);
    // Not past a line feed: the caret would jump to the start of the following line.
    if (trailing && position < length && text[static_cast<std::size_t>(position)] != L'\n')
        ++position;
    caret = std::clamp(position, 0, length);
}

// ---------------------------------------------------------------- mouse

void EditControl::procMouseMove(std::int32_t, std::int32_t)
{
    if (focus && mouseService != nullptr)
        mouseService->currentCursor = mouseService->getCursor(Window::WindowMouseService::CursorTextBeam);
}

void EditControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    // Focus comes first, so that the repaint below shows the focused border and the caret.
    setFocus(true, true);
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Window::WindowMouseService::CursorTextBeam);
    // Kept because procMouseDrag receives distances from the press, not positions.
    pressX_ = x;
    pressY_ = y;
    // Field to layout coordinates: x = 30 with a scroll of 10 is 30 - 4 + 10 = 36.
    caret = getTextPosition(static_cast<float>(x - 4 + scrollX), static_cast<float>(y - 4 + scrollY));
    if (isDoubleClick()) {
        selectWord(caret);
    } else if (shiftKey) {
        // The anchor stays, so Shift and a click select from the earlier caret place to the new
        // one.
        selectToCaret();
    } else {
        anchor = caret;
        selectStart = 0;
        selectEnd = 0;
    }
    caretShown = true;
    updateImePosition();
    procPaint();
}

void EditControl::selectToCaret()
{
    // The text may have become shorter since the anchor was set. Below, the ends are put in order:
    // anchor 5 and caret 2 select 2 to 5.
    anchor = std::clamp(anchor, 0, length);
    selectStart = std::min(anchor, caret);
    selectEnd = std::max(anchor, caret);
}

void EditControl::procMouseDrag(std::int32_t dx, std::int32_t dy)
{
    const std::int32_t x = pressX_ + dx;
    const std::int32_t y = pressY_ + dy;
    // Scrolls before the hit test, which must use the new scroll.
    scrollToPoint(x, y);
    // A pointer outside counts as being on the edge, so the selection grows by what each step
    // scrolls into view.
    const std::int32_t clampedX = std::clamp(x, 0, unclippedRect.width);
    const std::int32_t clampedY = std::clamp(y, 0, unclippedRect.height);
    caret = getTextPosition(static_cast<float>(clampedX - 4 + scrollX), static_cast<float>(clampedY - 4 + scrollY));
    selectToCaret();
    procPaint();
}

void EditControl::procRButtonDown(std::int32_t, std::int32_t)
{
    Window::PopupMenu menu;
    createEditMenu(menu);
    menu.show(nullptr);
}

void EditControl::createEditMenu(Window::PopupMenu& menu)
{
    const bool selected = hasSelection();
    if (selected) {
        // The entries send the same character codes as the keyboard, so menu and keys share one
        // path through procChar.
        menu.insertItem(L"切り取り", [this] { procChar(24); });
        menu.insertItem(L"コピー", [this] { procChar(3); });
    }
    menu.insertItem(L"貼り付け", [this] { procChar(22); });
    if (selected)
        menu.insertItem(L"削除", [this] { procChar(127); });
    else
        menu.insertItem(L"すべてを選択", [this] { procChar(1); });
}

void EditControl::procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (scrollBar == nullptr)
        return;
    // From this field's coordinates to those of the bar: x = 20 in a field at 100 is -180 for a
    // bar at 300.
    scrollBar->procMouseWheel(x + unclippedRect.x - scrollBar->unclippedRect.x,
                              y + unclippedRect.y - scrollBar->unclippedRect.y, delta);
}

void EditControl::procMouseHover()
{
    if (onHover)
        onHover();
}

// ---------------------------------------------------------------- keys and characters

bool EditControl::procKeyDown(std::int32_t virtualKey)
{
    // The owner is asked first. A key it uses must not type as well, so its waiting character
    // messages are removed.
    if (onKeyDown && onKeyDown(virtualKey)) {
        Window::Shortcut::removeCharMessages();
        return true;
    }
    // Lines per page, counted in font sizes: a height of 200 at size 12 gives 192 / 12 = 16. The
    // lower bounds avoid a division by zero without a format and a page of no lines.
    const std::int32_t page = std::max(
        static_cast<std::int32_t>(static_cast<float>(unclippedRect.height - 8) / std::max(fontSize(), 1.0f)), 1);
    // Caret movements break out to afterCaretKey; the editing keys return from procChar, which
    // does its own update.
    switch (virtualKey) {
    case 33: // PageUp
        editCursorUp(page);
        break;
    case 34: // PageDown
        editCursorDown(page);
        break;
    case 35: // End
        caret = ctrlKey ? length : getLineEnd(caret);
        break;
    case 36: // Home
        caret = ctrlKey ? 0 : getLineStart(caret);
        break;
    case 37: // Left
        caret = std::max(caret - 1, 0);
        break;
    case 38: // Up
        editCursorUp(1);
        break;
    case 39: // Right
        caret = std::min(caret + 1, length);
        break;
    case 40: // Down
        editCursorDown(1);
        break;
    case 45: // Insert
        // Ctrl+Insert copies and Shift+Insert pastes, under the codes of Ctrl+C and Ctrl+V.
        if (ctrlKey)
            return procChar(3);
        if (shiftKey)
            return procChar(22);
        return false;
    case 46: // Delete
        // Shift+Delete cuts a selection and without one acts as Backspace. With Ctrl held the key
        // goes on as 127, which procChar extends to the end of the line.
        if (shiftKey && !ctrlKey)
            return procChar(hasSelection() ? 24 : 8);
        return procChar(127);
    default:
        return false;
    }
    afterCaretKey();
    return true;
}

void EditControl::afterCaretKey()
{
    // Shift stretches the selection from the anchor that the last movement without Shift left
    // behind.
    if (shiftKey) {
        selectToCaret();
    } else {
        anchor = caret;
        selectStart = 0;
        selectEnd = 0;
    }
    caretShown = true;
    if (focus)
        restartBlink();
    // The same order as in onEdit, but without onChange, since the text is unchanged.
    updateScroll();
    updateImePosition();
    procPaint();
    hidePointer();
}

bool EditControl::procChar(char16_t unit)
{
    char32_t character = unit;
    if (isHighSurrogate(unit)) {
        // Held until its low half arrives; a high half already waiting was
        // a lone one and is dropped.
        pendingHighSurrogate_ = unit;
        return true;
    }
    if (isLowSurrogate(unit)) {
        if (pendingHighSurrogate_ == 0)
            return true; // a lone low half
        character = 0x10000 + ((static_cast<char32_t>(pendingHighSurrogate_) - 0xD800) << 10) + (unit - 0xDC00);
    }
    // Any other unit ends the wait, so a high half followed by a letter is lost and the letter is
    // typed.
    pendingHighSurrogate_ = 0;

    // Copied before the switch, because cutting deletes the selection there.
    if (hasSelection() && (character == 3 || character == 24)) {
        const std::wstring selected =
            text.substr(static_cast<std::size_t>(selectStart), static_cast<std::size_t>(selectEnd - selectStart));
        System::Clipboard::setText(selected.c_str());
    }
    switch (character) {
    case 1: // Ctrl+A
        // Caret and anchor stay where they were.
        selectStart = 0;
        selectEnd = length;
        updateScroll();
        procPaint();
        return true;
    case 3: // Ctrl+C: copied above
        return true;
    case 8: // Backspace
        if (hasSelection())
            deleteRange(selectStart, selectEnd);
        else
            deleteBackward();
        onEdit();
        return true;
    case 9: // Tab
        // Tab is not typed into the text; false lets the caller use it when no group member takes
        // the focus.
        return moveFocusInGroup();
    case 13: // Enter
        return typeCharacter(U'\n');
    case 22: { // Ctrl+V
        std::wstring pasted;
        // A failed or empty paste keeps the selection.
        if (System::Clipboard::getText(pasted) && !pasted.empty()) {
            if (hasSelection())
                deleteRange(selectStart, selectEnd);
            insertText(pasted);
            onEdit();
        }
        return true;
    }
    case 24: // Ctrl+X
        if (hasSelection())
            deleteRange(selectStart, selectEnd);
        onEdit();
        return true;
    case 127: // Delete, Ctrl+Backspace, the menu's delete
        // A selection goes first. Without one, Ctrl deletes up to the line feed but not the line
        // feed itself, so at the end of a line nothing goes.
        if (hasSelection())
            deleteRange(selectStart, selectEnd);
        else if (ctrlKey)
            deleteRange(caret, getLineEnd(caret));
        else
            deleteForward();
        onEdit();
        return true;
    default:
        // The remaining control codes are consumed without effect.
        if (character < 32)
            return true;
        return typeCharacter(character);
    }
}

bool EditControl::typeCharacter(char32_t character)
{
    // Deleted before the limit is checked, so that a full field still lets a character replace a
    // selection.
    if (hasSelection())
        deleteRange(selectStart, selectEnd);
    const std::wstring typed(1, static_cast<wchar_t>(character));
    bool accepted = true;
    if (!inputFilter.empty()) {
        // The filter sees the one character alone, not the text it would produce.
        const std::wregex filter(inputFilter, std::regex_constants::ECMAScript);
        accepted = std::regex_search(typed, filter);
    }
    if (accepted && roomLeft() < (character > 0xFFFF ? 2 : 1))
        accepted = false;
    if (accepted) {
        caret = std::clamp(caret, 0, static_cast<std::int32_t>(text.size()));
        text.insert(static_cast<std::size_t>(caret), typed);
        ++caret;
        updateLayout();
    }
    // A refused character still ends the edit: typed over a selection it
    // only deletes the selection.
    onEdit();
    return true;
}

void EditControl::procString(const std::u16string& committed)
{
    const std::wstring inserted = fromUtf16(committed);
    // The commit ends the composition shown at the caret.
    preedit.clear();
    // Cleared before the insertion; otherwise the next paint would show the committed text and its
    // composition side by side.
    preeditLayout_.resource.reset();
    if (hasSelection())
        deleteRange(selectStart, selectEnd);
    // A commit passes the same filter and length limit as a paste.
    insertText(inserted);
    onEdit();
}

// ---------------------------------------------------------------- drawing

void EditControl::drawSelection(float originX, float originY)
{
    if (selectStart >= selectEnd || hitTestCapacity == 0)
        return;
    Platform::TextLayout* shown = shownLayout();
    if (shown == nullptr)
        return;
    Platform::Brush* brush = styleBrush(*this, Window::StyleBrushList::findSolid("TextSelect"));
    // The ends move behind a composition at the caret: with the caret at the end of the selection
    // the highlight covers the composition too, with the caret at its start it follows it.
    const std::int32_t from = shownPosition(selectStart);
    const std::int32_t to = shownPosition(selectEnd);
    for (const Platform::HitTestMetrics& box : shown->hitTestTextRange(
             static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from), originX, originY))
        target->fillRectangle(Platform::RectF{box.left, box.top, box.left + box.width, box.top + box.height}, *brush);
}

void EditControl::drawShownText(float originX, float originY)
{
    Platform::TextLayout* shown = shownLayout();
    if (shown == nullptr)
        return;
    Platform::Brush* textBrush = styleBrush(*this, Window::StyleBrushList::Text);
    target->drawTextLayout(*shown, Platform::PointF{originX, originY}, *textBrush, true);
    if (preedit.empty())
        return;
    // The composition is underlined, one pixel under each of its lines.
    for (const Platform::HitTestMetrics& box : shown->hitTestTextRange(
             static_cast<std::uint32_t>(caret), static_cast<std::uint32_t>(preedit.size()), originX, originY)) {
        // Half a pixel above a whole edge centres the line on one pixel row: a bottom at 20.3
        // gives 19.5, which fills the row from 19 to 20.
        const float underline = std::floor(box.top + box.height) - 0.5f;
        target->drawLine(Platform::PointF{box.left, underline}, Platform::PointF{box.left + box.width, underline},
                         *textBrush, 1.0f, nullptr);
    }
}

void EditControl::procPaint()
{
    if (!canPaint(*this))
        return;
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    {
        // The block ends this pass before drawCursor opens its own.
        PaintPass pass(*this);
        if (backgroundBrush == nullptr)
            backgroundBrush = styleBrush(*this, Window::StyleBrushList::Background);
        fillArea(backgroundBrush);
        // A 2-pixel outline lying inside the rectangle.
        Platform::Brush* border =
            styleBrush(*this, focus ? Window::StyleBrushList::BorderFocus : Window::StyleBrushList::Border);
        const auto left = static_cast<float>(originX);
        const auto top = static_cast<float>(originY);
        // The stroke lies half on each side of its path, so the path runs 1 pixel inside the edge.
        target->drawRectangle(Platform::RectF{left + 1.0f, top + 1.0f, left + static_cast<float>(w) - 1.0f,
                                              top + static_cast<float>(h) - 1.0f},
                              *border, 2.0f, nullptr);
        // Nothing is left inside the 4-pixel edges of a smaller field.
        if (w > 8 && h > 8) {
            // A second, narrower clip keeps scrolled text off the border.
            auto inner = beginDraw(unclippedRect.x + 4, unclippedRect.y + 4, unclippedRect.x + w - 4,
                                   unclippedRect.y + h - 4, true);
            const auto textX = static_cast<float>(originX - scrollX);
            const auto textY = static_cast<float>(originY - scrollY);
            // Under the text, so that the letters stay readable.
            drawSelection(textX, textY);
            drawShownText(textX, textY);
        }
    }
    if (caretShown)
        drawCursor(true);
}

void EditControl::drawCursor(bool shown)
{
    // The blink timer may call at a moment when the field cannot be drawn, so the state is tested
    // again here.
    if (!focus || !visible || !layout.resource || target == nullptr || !canPaint(*this))
        return;
    Platform::TextLayout* laid = shownLayout();
    float x = 0.0f;
    float y = 0.0f;
    // Amounts to the caret plus the cursor within the composition: caret 2, 3 composed characters
    // and cursor 1 give 5 + 1 - 3 = 3.
    const Platform::HitTestMetrics box = laid->hitTestTextPosition(
        static_cast<std::uint32_t>(shownPosition(caret) +
                                   (preedit.empty() ? 0 : preeditCursor - static_cast<std::int32_t>(preedit.size()))),
        false, x, y);
    // The bar in absolute pixels, kept inside the text area and the
    // visible part of the field.
    const std::int32_t barX = unclippedRect.x + static_cast<std::int32_t>(x) - scrollX + 4;
    const std::int32_t barY = unclippedRect.y + roundToInt(y) - scrollY + 4;
    const std::int32_t barHeight = roundToInt(box.height);
    const std::int32_t left = std::max({barX, unclippedRect.x + 4, clippedRect.x});
    // One pixel wide, cut to the text area and the visible part.
    const std::int32_t right =
        std::min({barX + 1, unclippedRect.x + unclippedRect.width - 4, clippedRect.x + clippedRect.width});
    const std::int32_t top = std::max({barY, unclippedRect.y + 4, clippedRect.y});
    const std::int32_t bottom =
        std::min({barY + barHeight, unclippedRect.y + unclippedRect.height - 4, clippedRect.y + clippedRect.height});
    // A caret scrolled out of the text area leaves an empty bar.
    if (left >= right || top >= bottom)
        return;
    // Clipped to the bar, so the full redraw below touches no other pixel.
    auto pass = beginDraw(left, top, right, bottom, true);
    if (shown) {
        fillArea(styleBrush(*this, Window::StyleBrushList::Text));
        return;
    }
    // Hidden: what lies under the bar is drawn again.
    if (backgroundBrush == nullptr)
        backgroundBrush = styleBrush(*this, Window::StyleBrushList::Background);
    fillArea(backgroundBrush);
    // The text origin without any field origin in use: corner plus 4 minus scroll, so that the
    // redrawn strip joins the text around it.
    const auto textX = static_cast<float>(unclippedRect.x + 4 - scrollX);
    const auto textY = static_cast<float>(unclippedRect.y + 4 - scrollY);
    drawSelection(textX, textY);
    drawShownText(textX, textY);
}

} // namespace Control
