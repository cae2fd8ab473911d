// The text edit: pasting (line ends, filters), characters as UTF-16 units
// (surrogate pairs as one character), keys, the mouse through the real
// dispatcher (word and line selection, Shift, drag auto-scroll, the
// right-click menu), scrolling, focus with the input method (composition
// shown at the caret, committed strings), and what it paints. Widths come
// from layouts of the edit's own format, never from glyph shapes.
#include "control/EditControl.h"
#include "control/EditScrollBarControl.h"

#include "platform/SyntheticInput.h"
#include "system/Clipboard.h"
#include "window/Shortcut.h"
#include "window/StyleBrushList.h"

#include "control/ScrollTestSupport.h"
#include "support/MenuChooser.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Control::EditControl;
using ::testing::ElementsAre;

class EditTest : public ControlTest::WindowFixture {
protected:
    EditControl& make(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
    {
        edits.push_back(std::make_unique<EditControl>(paneArea, x, y, w, h));
        EditControl& edit = *edits.back();
        edit.onChange = [this](EditControl&) { ++changes; };
        return edit;
    }
    static void setText(EditControl& edit, const std::wstring& text, std::int32_t caret = 0)
    {
        edit.text = text;
        edit.caret = caret;
        edit.anchor = caret;
        edit.selectStart = 0;
        edit.selectEnd = 0;
        edit.updateLayout();
        edit.updateScroll();
    }
    static bool key(EditControl& edit, std::int32_t virtualKey, bool shift = false, bool ctrl = false)
    {
        edit.shiftKey = shift;
        edit.ctrlKey = ctrl;
        return edit.procKeyDown(virtualKey);
    }
    static bool character(EditControl& edit, char16_t unit, bool ctrl = false)
    {
        edit.shiftKey = false;
        edit.ctrlKey = ctrl;
        return edit.procChar(unit);
    }
    static void select(EditControl& edit, std::int32_t from, std::int32_t to)
    {
        edit.anchor = from;
        edit.caret = to;
        edit.selectStart = std::min(from, to);
        edit.selectEnd = std::max(from, to);
    }
    // The advance of a text in the edit's format.
    static float width(const EditControl& edit, const std::wstring& text)
    {
        return Platform::TextLayout(edit.layout.resource->format, text, 65536.0f, 65536.0f)
            .getMetrics()
            .widthIncludingTrailingWhitespace;
    }
    static float lineHeight(const EditControl& edit)
    {
        return Platform::TextLayout(edit.layout.resource->format, L"x", 65536.0f, 65536.0f).getMetrics().height;
    }
    static std::wstring clipboard()
    {
        std::wstring text;
        System::Clipboard::getText(text);
        return text;
    }
    static std::string selection(const EditControl& edit)
    {
        return fmt::format("{}..{}", edit.selectStart, edit.selectEnd);
    }

    Window::WindowMouse::Rect pane{0, 0, 480, 400};
    Window::ControlArea paneArea{&pane, &pane};
    std::vector<std::unique_ptr<EditControl>> edits;
    int changes = 0;
};

// ---------------------------------------------------------------- pasting and typing

TEST_F(EditTest, PasteNormalisesLineEndsAndKeepsOnlyWhatTheFilterTakes)
{
    struct Case {
        const char* name;
        std::wstring filter;
        std::wstring before;
        std::int32_t caret;
        std::wstring pasted;
        std::wstring after;
        std::int32_t caretAfter;
    };
    const std::vector<Case> cases = {
        {"line ends", L"", L"", 0, L"a\r\nb\rc", L"a\nb\nc", 5},
        {"line ends inside a text", L"", L"xy", 1, L"a\r\nb", L"xa\nby", 4},
        {"single line joins the lines", L"[^\r\n]", L"", 0, L"one\r\ntwo\nthree", L"onetwothree", 11},
        {"number field", L"[0-9+-.]", L"", 0, L"12ab3", L"123", 3},
    };
    for (const Case& c : cases) {
        EditControl& edit = make(10, 10, 200, 80);
        edit.inputFilter = c.filter;
        setText(edit, c.before, c.caret);
        System::Clipboard::setText(c.pasted.c_str());
        changes = 0;
        EXPECT_TRUE(character(edit, 22)) << c.name;
        EXPECT_EQ(edit.text, c.after) << c.name;
        EXPECT_EQ(edit.caret, c.caretAfter) << c.name;
        EXPECT_EQ(changes, 1) << c.name;
    }
    EditControl& lines = *edits.front();
    EXPECT_NEAR(static_cast<float>(lines.textHeight), 3 * lineHeight(lines), 1.0f) << "three lines";

    // A clipboard without text inserts nothing and reports no change.
    EditControl& edit = make(10, 100, 200, 30);
    setText(edit, L"keep", 2);
    System::Clipboard::setText(L"");
    changes = 0;
    character(edit, 22);
    EXPECT_EQ(edit.text, L"keep");
    EXPECT_EQ(changes, 0);
}

TEST_F(EditTest, FilterDecidesEachTypedCharacter)
{
    EditControl& edit = make(10, 10, 200, 30);
    edit.inputFilter = L"[0-9+-.]";
    setText(edit, L"1234", 0);
    for (char16_t c : std::u16string(u"5x-"))
        character(edit, c);
    EXPECT_EQ(edit.text, L"5-1234");
    // A refused letter over a selection only deletes the selection.
    select(edit, 2, 4);
    changes = 0;
    character(edit, u'x');
    EXPECT_EQ(edit.text, L"5-34");
    EXPECT_EQ(edit.caret, 2);
    EXPECT_EQ(changes, 1);
    // Enter is a line feed, refused by a single-line filter.
    edit.inputFilter = L"[^\r\n]";
    character(edit, 13);
    EXPECT_EQ(edit.text, L"5-34");
    edit.inputFilter.clear();
    character(edit, 13);
    EXPECT_EQ(edit.text, L"5-\n34");
    // Other control characters are swallowed.
    EXPECT_TRUE(character(edit, 2));
    EXPECT_EQ(edit.text, L"5-\n34");
}

TEST_F(EditTest, LengthLimitCountsUtf16UnitsWhenTypingAndPasting)
{
    const std::wstring emoji = L"\U0001F600";
    EditControl& edit = make(10, 10, 300, 40);
    edit.maxLength = 256;
    setText(edit, std::wstring(255, L'a'), 255);
    character(edit, u'b');
    EXPECT_EQ(edit.text.size(), 256u);
    character(edit, u'c');
    EXPECT_EQ(edit.text.size(), 256u) << "a 257th unit is refused";
    EXPECT_EQ(edit.text.back(), L'b');

    // An emoji counts two: it does not fit in the last unit.
    setText(edit, std::wstring(255, L'a'), 255);
    character(edit, 0xD83D);
    character(edit, 0xDE00);
    EXPECT_EQ(edit.text, std::wstring(255, L'a'));
    setText(edit, std::wstring(254, L'a'), 254);
    character(edit, 0xD83D);
    character(edit, 0xDE00);
    EXPECT_EQ(edit.text, std::wstring(254, L'a') + emoji);

    // Pasting keeps the whole characters that fit, the rest is left out.
    setText(edit, std::wstring(250, L'a'), 0);
    System::Clipboard::setText((L"xyz" + emoji + emoji + L"q").c_str());
    character(edit, 22);
    EXPECT_EQ(edit.text, L"xyz" + emoji + std::wstring(250, L'a'));
    EXPECT_EQ(edit.caret, 4);

    // Without a limit nothing is cut.
    edit.maxLength = 0;
    setText(edit, std::wstring(300, L'a'), 300);
    character(edit, u'b');
    EXPECT_EQ(edit.text.size(), 301u);
}

TEST_F(EditTest, SurrogatePairIsOneCharacter)
{
    const std::wstring emoji = L"\U0001F600";
    EditControl& edit = make(10, 10, 300, 40);
    edit.inputFilter = L"[^\uFE00-\uFE0F]";
    setText(edit, L"ab", 1);
    changes = 0;
    character(edit, 0xD83D);
    EXPECT_EQ(edit.text, L"ab") << "the high half waits";
    character(edit, 0xDE00);
    EXPECT_EQ(edit.text, L"a" + emoji + L"b");
    EXPECT_EQ(edit.caret, 2);
    EXPECT_EQ(changes, 1);

    // Lone halves are dropped; a variation selector is refused by the
    // filter as one character.
    character(edit, 0xDE00);
    character(edit, 0xD83D);
    character(edit, u'x');
    character(edit, 0xFE0F);
    EXPECT_EQ(edit.text, L"a" + emoji + L"xb");
    character(edit, 8);

    // Left and Right step over it once; Backspace and Delete remove it whole.
    key(edit, 37);
    EXPECT_EQ(edit.caret, 1);
    key(edit, 39);
    EXPECT_EQ(edit.caret, 2);
    character(edit, 8);
    EXPECT_EQ(edit.text, L"ab");
    setText(edit, L"a" + emoji + L"b", 1);
    character(edit, 127);
    EXPECT_EQ(edit.text, L"ab");

    // A press on the emoji's right half puts the caret after it.
    setText(edit, L"a" + emoji + L"b", 0);
    const float left = width(edit, L"a");
    const float right = width(edit, L"a" + emoji);
    press(10 + 4 + static_cast<int>(std::floor(right - (right - left) / 4)), 20);
    release(10 + 4 + static_cast<int>(std::floor(right - (right - left) / 4)), 20);
    EXPECT_EQ(edit.caret, 2);
    now += 1000;
    press(10 + 4 + static_cast<int>(std::ceil(left + (right - left) / 4)), 20);
    release(10 + 4 + static_cast<int>(std::ceil(left + (right - left) / 4)), 20);
    EXPECT_EQ(edit.caret, 1);
}

// ---------------------------------------------------------------- keys

TEST_F(EditTest, CaretKeysMoveAndShiftExtendsFromTheAnchor)
{
    // 40 high at size 12: a page is trunc(32 / 12) = 2 lines.
    EditControl& edit = make(10, 10, 300, 40);
    ASSERT_EQ(edit.fontSize(), 12.0f);
    const std::wstring text = L"line0\nline1\nline2\nline3\nline4";
    struct Case {
        const char* name;
        std::int32_t caret;
        std::int32_t key;
        bool shift, ctrl;
        std::int32_t caretAfter;
    };
    const std::vector<Case> cases = {
        {"Home", 8, 36, false, false, 6},
        {"End", 8, 35, false, false, 11},
        {"Ctrl+Home", 8, 36, false, true, 0},
        {"Ctrl+End", 8, 35, false, true, 29},
        {"Left at 0", 0, 37, false, false, 0},
        {"Right at the end", 29, 39, false, false, 29},
        {"Up", 8, 38, false, false, 2},
        {"Down", 8, 40, false, false, 14},
        {"Up on the first line", 3, 38, false, false, 3},
        {"Down on the last line", 27, 40, false, false, 27},
        {"PageDown", 2, 34, false, false, 14},
        {"PageUp", 26, 33, false, false, 14},
        {"PageDown near the end: to the last line", 20, 34, false, false, 26},
        {"PageUp near the start: to the first line", 8, 33, false, false, 2},
    };
    for (const Case& c : cases) {
        setText(edit, text, c.caret);
        EXPECT_TRUE(key(edit, c.key, c.shift, c.ctrl)) << c.name;
        EXPECT_EQ(edit.caret, c.caretAfter) << c.name;
        EXPECT_FALSE(edit.hasSelection()) << c.name;
    }

    setText(edit, text, 8);
    key(edit, 39, true);
    key(edit, 39, true);
    EXPECT_EQ(selection(edit), "8..10");
    key(edit, 40, true);
    EXPECT_EQ(selection(edit), "8..16");
    key(edit, 36, true, true);
    EXPECT_EQ(selection(edit), "0..8") << "the anchor stays";
    key(edit, 39);
    EXPECT_FALSE(edit.hasSelection());
    EXPECT_EQ(edit.caret, 1);
}

TEST_F(EditTest, DeleteInsertAndOtherKeys)
{
    EditControl& edit = make(10, 10, 300, 60);
    // Ctrl+Delete removes to the line end, not the break.
    setText(edit, L"abc def\nnext", 2);
    EXPECT_TRUE(key(edit, 46, false, true));
    EXPECT_EQ(edit.text, L"ab\nnext");
    // Delete alone removes one character.
    key(edit, 46);
    EXPECT_EQ(edit.text, L"abnext");
    // Shift+Delete without a selection is Backspace, with one it cuts.
    key(edit, 46, true);
    EXPECT_EQ(edit.text, L"anext");
    select(edit, 1, 3);
    key(edit, 46, true);
    EXPECT_EQ(edit.text, L"axt");
    EXPECT_EQ(clipboard(), L"ne");
    // Ctrl+Insert copies, Shift+Insert pastes.
    select(edit, 0, 2);
    EXPECT_TRUE(key(edit, 45, false, true));
    EXPECT_EQ(clipboard(), L"ax");
    EXPECT_EQ(edit.text, L"axt");
    setText(edit, L"axt", 3);
    EXPECT_TRUE(key(edit, 45, true));
    EXPECT_EQ(edit.text, L"axtax");
    // Insert alone and keys outside the table are not consumed.
    EXPECT_FALSE(key(edit, 45));
    for (std::int32_t other : {65, 13, 8, 9, 112, 27})
        EXPECT_FALSE(key(edit, other)) << other;
    // Ctrl+A selects everything; Ctrl+X cuts it.
    character(edit, 1, true);
    EXPECT_EQ(selection(edit), "0..5");
    character(edit, 24, true);
    EXPECT_EQ(edit.text, L"");
    EXPECT_EQ(clipboard(), L"axtax");
}

// ---------------------------------------------------------------- mouse

TEST_F(EditTest, DoubleClickSelectsTheWordThenTheLine)
{
    EditControl& edit = make(20, 20, 300, 60);
    setText(edit, L"foo(bar) baz\nnext", 0);
    const int x = 20 + 4 + static_cast<int>(width(edit, L"foo(b")) + 1;
    press(x, 26);
    release(x, 26);
    EXPECT_FALSE(edit.hasSelection());
    press(x, 26);
    release(x, 26);
    EXPECT_EQ(selection(edit), "4..7");
    press(x, 26);
    release(x, 26);
    EXPECT_EQ(selection(edit), "0..12");

    // Shift+press extends from the anchor.
    now += 1000;
    const int start = 20 + 4 + static_cast<int>(std::lround(width(edit, L"fo")));
    press(start, 26);
    release(start, 26);
    EXPECT_EQ(edit.caret, 2);
    const int end = 20 + 4 + static_cast<int>(std::lround(width(edit, L"foo(bar) b")));
    send(Msg::kLButtonDown, Platform::MainWindow::kFlagLButton | Platform::MainWindow::kFlagShift, point(end, 26));
    release(end, 26);
    EXPECT_EQ(selection(edit), "2..10");
}

TEST_F(EditTest, DragSelectsAndScrollsBeyondTheEdge)
{
    EditControl& edit = make(20, 20, 100, 24);
    setText(edit, std::wstring(60, L'm'), 0);
    ASSERT_GT(edit.textWidth, 300);
    press(30, 30);
    // 40 pixels beyond the right edge: a quarter of it.
    dragTo(20 + 100 + 40, 30);
    EXPECT_EQ(edit.scrollX, 10);
    EXPECT_EQ(edit.selectStart, edit.anchor);
    EXPECT_GT(edit.selectEnd, edit.selectStart);
    dragTo(20 + 100 + 41, 30);
    EXPECT_EQ(edit.scrollX, 20);
    release(20 + 100 + 41, 30);

    // A text that fits: clamped to 0.
    EditControl& small = make(20, 100, 100, 24);
    setText(small, L"mm", 0);
    press(24, 110);
    dragTo(20 + 100 + 80, 110);
    EXPECT_EQ(small.scrollX, 0);
    EXPECT_EQ(selection(small), "0..2");
    release(20 + 100 + 80, 110);
}

TEST_F(EditTest, RightClickMenuSendsItsCharacters)
{
    EditControl& edit = make(20, 20, 200, 30);
    setText(edit, L"hello world", 0);
    {
        TestSupport::MenuChooser chooser(L"すべてを選択");
        rightPress(30, 30);
        rightRelease(30, 30);
        ASSERT_EQ(chooser.shown, 1);
        std::vector<std::wstring> texts;
        for (const auto& item : chooser.lastItems)
            texts.push_back(item.text);
        EXPECT_THAT(texts, ElementsAre(L"貼り付け", L"すべてを選択"));
    }
    EXPECT_EQ(selection(edit), "0..11");
    {
        TestSupport::MenuChooser chooser(L"切り取り");
        select(edit, 0, 6);
        rightPress(30, 30);
        rightRelease(30, 30);
        ASSERT_EQ(chooser.shown, 1);
        std::vector<std::wstring> texts;
        for (const auto& item : chooser.lastItems)
            texts.push_back(item.text);
        EXPECT_THAT(texts, ElementsAre(L"切り取り", L"コピー", L"貼り付け", L"削除"));
    }
    EXPECT_EQ(edit.text, L"world");
    EXPECT_EQ(clipboard(), L"hello ");
    {
        TestSupport::MenuChooser chooser(L"貼り付け");
        rightPress(30, 30);
        rightRelease(30, 30);
    }
    EXPECT_EQ(edit.text, L"hello world");
    {
        TestSupport::MenuChooser chooser(L"削除");
        select(edit, 5, 11);
        rightPress(30, 30);
        rightRelease(30, 30);
    }
    EXPECT_EQ(edit.text, L"hello");
}

// ---------------------------------------------------------------- scrolling

TEST_F(EditTest, ScrollKeepsTheCaretInViewWithMargins)
{
    // Size 12: mx = min(160 / 4, 24) = 24, my = min(24 / 4, 12) = 6.
    EditControl& edit = make(10, 10, 160, 24);
    int scrolls = 0;
    edit.onScroll = [&](EditControl&) { ++scrolls; };
    const std::wstring text(80, L'n');
    setText(edit, text, 80);
    EXPECT_EQ(scrolls, 1) << "once per updateScroll";
    const int visible = 160 - 8;
    const int caretX = static_cast<int>(width(edit, text));
    // Clamped: past the end only by half a margin.
    EXPECT_EQ(edit.scrollX, std::min(caretX - visible + 24, edit.textWidth + 12 - visible));
    EXPECT_GE(edit.scrollX, caretX - visible + 12);
    // Back to the start: the caret keeps the margin to the left edge.
    edit.caret = 40;
    edit.updateScroll();
    EXPECT_EQ(edit.scrollX, std::min(edit.scrollX, static_cast<int>(width(edit, text.substr(0, 40))) - 24));
    EXPECT_LE(static_cast<int>(width(edit, text.substr(0, 40))) - edit.scrollX, visible);
    EXPECT_GE(static_cast<int>(width(edit, text.substr(0, 40))) - edit.scrollX, 24);
    edit.caret = 0;
    edit.updateScroll();
    EXPECT_EQ(edit.scrollX, 0);
    EXPECT_EQ(scrolls, 3);

    // Centred: a narrower text has a negative scroll of half the difference.
    EditControl& centred = make(10, 60, 200, 24);
    centred.centerHorizontal = true;
    setText(centred, L"12", 2);
    EXPECT_LT(centred.scrollX, 0);
    EXPECT_EQ(centred.scrollX, (centred.textWidth - 192) / 2);
}

// ---------------------------------------------------------------- focus and input method

TEST_F(EditTest, PressFocusesWithTheInputMethodAndLosingItDropsTheSelection)
{
    EditControl& first = make(20, 20, 200, 30);
    EditControl& second = make(20, 80, 200, 30);
    setText(first, L"some text", 0);
    press(30, 30);
    release(30, 30);
    EXPECT_EQ(mouse.getFocus(), &first);
    EXPECT_TRUE(first.focus);
    EXPECT_TRUE(mouse.inputContextAssociated);
    EXPECT_TRUE(hwnd().isInputMethodEnabled());
    EXPECT_NE(first.blinkTimer.getId(), 0u);

    // A blink tick hides the caret, the next shows it again.
    EXPECT_TRUE(first.caretShown);
    System::Timer::timerProc(first.blinkTimer.getId());
    EXPECT_FALSE(first.caretShown);
    System::Timer::timerProc(first.blinkTimer.getId());
    EXPECT_TRUE(first.caretShown);

    select(first, 0, 4);
    now += 1000;
    press(30, 90);
    release(30, 90);
    EXPECT_EQ(mouse.getFocus(), &second);
    EXPECT_FALSE(first.focus);
    EXPECT_FALSE(first.hasSelection());
    EXPECT_EQ(first.blinkTimer.getId(), 0u);
}

TEST_F(EditTest, CompositionShowsAtTheCaretAndCommitsOnce)
{
    EditControl& edit = make(20, 20, 300, 30);
    setText(edit, L"abc", 0);
    press(20 + 4 + static_cast<int>(std::lround(width(edit, L"ab"))), 30);
    release(20 + 4 + static_cast<int>(std::lround(width(edit, L"ab"))), 30);
    ASSERT_EQ(edit.caret, 2);
    changes = 0;

    Platform::SyntheticInput::inputMethod(hwnd(), u"にほん", u"");
    EXPECT_EQ(edit.preedit, L"にほん");
    // The input method is told where the caret is and which font to use.
    const Platform::MainWindow::InputMethodAnswer answer = hwnd().getInputMethodAnswer();
    EXPECT_EQ(answer.x, 20 + 4 + static_cast<int>(std::lround(width(edit, L"ab"))));
    EXPECT_EQ(answer.y, 20 + 5);
    EXPECT_EQ(answer.height, static_cast<int>(std::lround(lineHeight(edit))));
    EXPECT_EQ(answer.family, edit.layout.resource->format.family);
    EXPECT_EQ(answer.pixelSize, 12);
    EXPECT_EQ(edit.text, L"abc");
    EXPECT_EQ(changes, 0);
    // Painted into the recorder: the composition inside the shown text,
    // underlined from the caret on.
    attach(edit, 20, 20, 300, 30);
    const std::vector<std::string> calls = paint(edit);
    const std::string shown = fmt::format("layout '{}'", ::ControlTest::utf8(L"abにほんc"));
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.rfind(shown, 0) == 0;
    })) << ::testing::PrintToString(calls);
    const float underlineLeft = 24.0f + width(edit, L"ab");
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.rfind(fmt::format("line {} ", underlineLeft), 0) == 0;
    })) << ::testing::PrintToString(calls);

    Platform::SyntheticInput::inputMethod(hwnd(), u"", u"日本語");
    EXPECT_EQ(edit.text, L"ab日本語c");
    EXPECT_EQ(edit.caret, 5);
    EXPECT_TRUE(edit.preedit.empty());
    EXPECT_EQ(changes, 1);

    // Typing hides the pointer until the mouse moves; over the focused
    // field it is then the I-beam.
    EXPECT_TRUE(mouse.isCursor(mouse.currentCursor, Window::WindowMouseService::CursorHidden));
    move(60, 30);
    EXPECT_TRUE(mouse.isCursor(mouse.currentCursor, Window::WindowMouseService::CursorTextBeam));
}

TEST_F(EditTest, UsersUndoKeyIsConsumedAndTypesNothing)
{
    // The user moved undo (default Ctrl+Z) to Shift+Z, a key that types a
    // character; the callback asks the shortcut service which command the
    // key stands for, as the text editor does.
    services().environment.writeUser("keyboard.ini", "[shortcut.0]\r\nname=undo\r\ncode=8282\r\n");
    Window::Shortcut keys;
    keys.registerCommand(
        L"undo", 0x405A, [] {}, nullptr, 0);
    services().environment.writeUser("keyboard.ini", "");

    EditControl& edit = make(20, 20, 300, 30);
    setText(edit, L"abc", 3);
    int undos = 0;
    edit.onKeyDown = [&](std::int32_t virtualKey) {
        if (keys.findCommand(static_cast<std::uint32_t>(virtualKey)) != 0x405A)
            return false;
        ++undos;
        return true;
    };
    press(30, 30);
    release(30, 30);
    ASSERT_EQ(mouse.getFocus(), &edit);
    edit.caret = edit.anchor = 3;
    using Input = Platform::SyntheticInput;
    Input::key(hwnd(), true, 'Z', u"Z", Input::kShift);
    Input::key(hwnd(), false, 'Z', u"Z", Input::kShift);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(edit.text, L"abc") << "its character was dropped";
    // A plain U is typed.
    Input::key(hwnd(), true, 'U', u"u");
    Input::key(hwnd(), false, 'U', u"u");
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(edit.text, L"abcu") << "only the plain key typed";
}

// ---------------------------------------------------------------- drawing

// Reads the field from the back buffer on its own: the largest difference
// of the 2-pixel outline ring from the outline colour, the number of bands
// of rows holding text-coloured pixels inside, and the rows and columns of
// the pixels in the selection colour blended over the background.
const char* const kFieldOracle = R"(
import sys
import numpy as np
v = sys.stdin.read().split()
path, W, H, stride = v[0], int(v[1]), int(v[2]), int(v[3])
x, y, w, h = map(int, v[4:8])
border, text, blended = [np.array(list(map(float, v[i:i + 3]))) for i in (8, 11, 14)]
image = np.fromfile(path, np.uint8).reshape(H, stride)[:, :W * 4].reshape(H, W, 4)[:, :, :3].astype(float)
field = image[y:y + h, x:x + w]
ring = np.ones((h, w), bool)
ring[2:h - 2, 2:w - 2] = False
print(int(np.abs(field[ring] - border).max()))
inner = field[4:h - 4, 4:w - 4]
ink = (np.abs(inner - text).max(axis=2) < 8).any(axis=1)
print(int((ink[1:] & ~ink[:-1]).sum() + ink[0]))
sel = np.argwhere(np.abs(inner - blended).max(axis=2) < 3)
print(int(sel[:, 0].min()), int(sel[:, 0].max()), int(sel[:, 1].min()), int(sel[:, 1].max()))
)";

std::string rgbText(const Platform::ColorF& c)
{
    return fmt::format("{} {} {}", c.r * 255, c.g * 255, c.b * 255);
}

TEST_F(EditTest, PaintsOutlineSelectionTextAndCaretInTheBackBuffer)
{
    Platform::ImageDrawTarget& buffer = hwnd().getBackBuffer();
    auto color = [&](std::size_t entry) {
        return dynamic_cast<const Platform::SolidColorBrush*>(window->styleBrushList.get(entry))->color;
    };
    const Platform::ColorF background = color(Window::StyleBrushList::Background);
    const Platform::ColorF focusBorder = color(Window::StyleBrushList::BorderFocus);
    const Platform::ColorF textColor = color(Window::StyleBrushList::Text);
    const Platform::ColorF selectColor = color(Window::StyleBrushList::findSolid("TextSelect"));
    auto near = [](const Platform::ColorF& pixel, const Platform::ColorF& expected) {
        return std::abs(pixel.r - expected.r) < 0.02f && std::abs(pixel.g - expected.g) < 0.02f &&
               std::abs(pixel.b - expected.b) < 0.02f;
    };

    EditControl& edit = make(40, 40, 200, 70);
    setText(edit, L"WWW\nWWW\nWWW", 0);
    press(45, 45);
    release(45, 45);
    ASSERT_TRUE(edit.focus);
    select(edit, 0, 2);
    edit.procPaint();

    // The 2-pixel outline, and the background inside it.
    for (int x : {40, 41, 100, 238, 239})
        EXPECT_TRUE(near(buffer.pixel(x, 40), focusBorder) && near(buffer.pixel(x, 41), focusBorder)) << x;
    EXPECT_TRUE(near(buffer.pixel(42, 100), background));
    EXPECT_TRUE(near(buffer.pixel(120, 44), background)) << "inside, right of the text";

    // Three rows of ink, one per line.
    const float line = lineHeight(edit);
    auto inkRow = [&](int top) {
        int ink = 0;
        for (int y = top; y < top + static_cast<int>(line); ++y)
            for (int x = 44; x < 44 + static_cast<int>(width(edit, L"WWW")); ++x)
                ink += near(buffer.pixel(x, y), textColor) ? 1 : 0;
        return ink;
    };
    for (int row = 0; row < 3; ++row)
        EXPECT_GT(inkRow(44 + static_cast<int>(std::lround(row * line))), 5) << row;

    // The selection box over "WW" of the first line: half-transparent
    // "TextSelect" over the background, where no glyph lies (its top row).
    const Platform::ColorF blended{background.r + (selectColor.r - background.r) * selectColor.a,
                                   background.g + (selectColor.g - background.g) * selectColor.a,
                                   background.b + (selectColor.b - background.b) * selectColor.a, 1};
    EXPECT_TRUE(near(buffer.pixel(44 + static_cast<int>(width(edit, L"W")), 44), blended));

    // The same read by numpy from the buffer: the outline, three bands of
    // text, and the selection box over "WW" of the first line only.
    edit.caretShown = false;
    edit.procPaint();
    TestSupport::TempFolder folder;
    const auto raw = folder.path() / "buffer.raw";
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(buffer.bits()),
                  static_cast<std::streamsize>(buffer.stride() * buffer.height()));
    }
    const std::string input =
        fmt::format("{} {} {} {} 40 40 200 70 {} {} {}\n", raw.string(), buffer.width(), buffer.height(),
                    buffer.stride(), rgbText(focusBorder), rgbText(textColor), rgbText(blended));
    const std::vector<float> read = TestSupport::parseFloats(TestSupport::runPython(kFieldOracle, input));
    ASSERT_EQ(read.size(), 6u);
    EXPECT_LE(read[0], 1.0f) << "outline";
    EXPECT_EQ(read[1], 3.0f) << "text bands";
    EXPECT_GE(read[2], 0.0f);
    EXPECT_LT(read[3], line) << "selection on the first line";
    EXPECT_GE(read[4], 0.0f);
    EXPECT_LE(read[5], std::ceil(width(edit, L"WW")));
    EXPECT_GE(read[5], std::floor(width(edit, L"WW")) - 2.0f);
    edit.caretShown = true;

    // The caret: a 1-pixel "Text" bar at the caret's x over its line, and a
    // blink tick that hides it draws back exactly what a paint without the
    // caret shows there, glyph pixels included (between two W of the
    // second line, and after the line's end).
    edit.selectStart = edit.selectEnd = 0;
    const int lineTop = 44 + static_cast<int>(std::lround(line));
    for (const auto& [caret, prefix] : std::vector<std::pair<int, std::wstring>>{{5, L"W"}, {7, L"WWW"}}) {
        edit.caret = caret;
        edit.caretShown = true;
        edit.procPaint();
        const int caretX = 44 + static_cast<int>(width(edit, prefix));
        auto column = [&] {
            std::vector<Platform::ColorF> pixels;
            for (int y = lineTop; y < lineTop + static_cast<int>(line); ++y)
                pixels.push_back(buffer.pixel(caretX, y));
            return pixels;
        };
        for (const Platform::ColorF& pixel : column())
            EXPECT_TRUE(near(pixel, textColor)) << caret;
        EXPECT_FALSE(near(buffer.pixel(caretX + 1, lineTop + static_cast<int>(line / 2)), textColor) &&
                     near(buffer.pixel(caretX + 1, lineTop + 1), textColor))
            << "one pixel wide";
        System::Timer::timerProc(edit.blinkTimer.getId());
        ASSERT_FALSE(edit.caretShown);
        const std::vector<Platform::ColorF> hidden = column();
        edit.focus = false;
        edit.procPaint(); // no caret; only the outline's colour differs
        edit.focus = true;
        const std::vector<Platform::ColorF> plain = column();
        int differing = 0;
        for (std::size_t i = 0; i < hidden.size(); ++i)
            differing += near(hidden[i], plain[i]) ? 0 : 1;
        EXPECT_EQ(differing, 0) << caret;
        int background = 0;
        for (const Platform::ColorF& pixel : plain)
            background += near(pixel, textColor) ? 0 : 1;
        EXPECT_GT(background, 0) << "the bar covered something else";
    }
}

// ---------------------------------------------------------------- focus group

TEST_F(EditTest, TabWalksTheGroupSkippingWhatCannotTakeFocus)
{
    EditControl& a = make(20, 20, 100, 24);
    EditControl& b = make(20, 50, 100, 24);
    EditControl& c = make(20, 80, 100, 24);
    auto group = std::make_shared<Control::EditFocusGroup::Members>();
    for (EditControl* edit : {&a, &b, &c})
        edit->setFocusGroup(group);
    group.reset(); // the members hold it

    auto tab = [&](EditControl& from, bool shift) {
        from.shiftKey = shift;
        from.ctrlKey = false;
        return from.procChar(9);
    };
    c.setFocus(true, true);
    ASSERT_EQ(mouse.getFocus(), &c);
    EXPECT_TRUE(tab(c, false));
    EXPECT_EQ(mouse.getFocus(), &a);
    EXPECT_TRUE(a.focus);
    EXPECT_FALSE(c.focus);
    EXPECT_EQ(c.blinkTimer.getId(), 0u);
    EXPECT_TRUE(tab(a, true));
    EXPECT_EQ(mouse.getFocus(), &c);
    b.enabled = false;
    EXPECT_TRUE(tab(c, true));
    EXPECT_EQ(mouse.getFocus(), &a) << "B is skipped";
    EXPECT_TRUE(tab(a, false));
    EXPECT_EQ(mouse.getFocus(), &c);
    a.visible = false;
    EXPECT_FALSE(tab(c, false)) << "nobody else can take it";
    EXPECT_EQ(mouse.getFocus(), &c);
    a.visible = true;

    // After one member is destroyed the ring is empty: Tab does nothing.
    edits.erase(edits.begin() + 1);
    EXPECT_FALSE(tab(c, false));
    EXPECT_EQ(mouse.getFocus(), &c);
    EXPECT_TRUE(a.group->empty());

    // A group of one does not use Tab.
    EditControl& alone = make(20, 110, 100, 24);
    alone.setFocusGroup(std::make_shared<Control::EditFocusGroup::Members>());
    alone.setFocus(true, true);
    EXPECT_FALSE(tab(alone, false));
    EXPECT_EQ(mouse.getFocus(), &alone);
}

// ---------------------------------------------------------------- edit scroll bar

TEST_F(EditTest, ScrollBarFollowsAndScrollsTheEdit)
{
    // A panel 300 × 100: the edit fills it but the bar's 20 pixels.
    Window::WindowMouse::Rect panel{20, 20, 300, 100};
    Window::ControlArea panelArea{&panel, &panel};
    auto edit = std::make_unique<EditControl>(panelArea, 0, 0, -20, 0);
    Control::EditScrollBarControl bar(panelArea, *edit, -20, 20);
    panelArea.updateLayout(); // as the owner's layout does: arrows and track
    ASSERT_EQ(edit->unclippedRect.height, 100);
    ASSERT_EQ(bar.unclippedRect.x, 20 + 280);
    EXPECT_EQ(bar.step, 24);
    EXPECT_EQ(edit->scrollBar, &bar);

    // Empty: one line's margin (min(100 / 4, 12)) plus one line, the thumb
    // covering it.
    EXPECT_EQ(bar.min, 0);
    EXPECT_EQ(bar.max, 12 + edit->textHeight);
    EXPECT_EQ(bar.start, 0);
    EXPECT_EQ(bar.end, bar.max);

    std::wstring text;
    for (int i = 0; i < 20; ++i)
        text += L"line " + std::to_wstring(i) + L"\n";
    text += L"last";
    setText(*edit, text, 0);
    EXPECT_EQ(bar.max, 12 + edit->textHeight);
    EXPECT_GT(bar.max, 300);
    EXPECT_EQ(bar.start, 0);
    EXPECT_EQ(bar.end, 92);

    // The caret at the end scrolls the edit, and the bar follows.
    edit->caret = edit->length;
    edit->updateScroll();
    EXPECT_GT(edit->scrollY, 0);
    EXPECT_EQ(bar.start, edit->scrollY);
    edit->caret = 0;
    edit->updateScroll();
    EXPECT_EQ(bar.start, 0);

    // Dragging the thumb to the bottom shows the last line.
    const Window::WindowMouse::Rect thumb = bar.barMouse.rect;
    press(thumb.x + thumb.width / 2, thumb.y + 2);
    dragTo(thumb.x + thumb.width / 2, 20 + 400);
    release(thumb.x + thumb.width / 2, 20 + 400);
    const int lastTop = edit->textHeight - static_cast<int>(std::ceil(lineHeight(*edit)));
    EXPECT_LE(edit->scrollY, lastTop);
    EXPECT_GE(edit->scrollY + 92, edit->textHeight);
    EXPECT_EQ(bar.start, edit->scrollY);

    // The wheel over the focused edit reaches the bar: one step.
    edit->scrollY = 0;
    bar.update();
    now += 1000;
    press(60, 60);
    release(60, 60);
    ASSERT_TRUE(edit->focus);
    ASSERT_EQ(edit->scrollY, 0) << "the press kept the caret in view";
    now += 1000;
    wheel(60, 60, -120);
    EXPECT_EQ(edit->scrollY, 24);
    EXPECT_EQ(bar.start, 24);

    // Whichever goes first unbinds the other.
    edit.reset();
    EXPECT_EQ(bar.edit, nullptr);
    bar.update();
}

} // namespace
