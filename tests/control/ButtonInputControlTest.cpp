// The button input: the pattern that validates and reduces a typed text,
// the fallback and the placeholder, the edit opened by a click (with the
// input method) and left by Escape, one begin and end per edit, and the
// disabled control (painted in "Grouping", skipped by Tab, deaf to clicks).
#include "control/ButtonInputControl.h"

#include "window/StyleBrushList.h"

#include "control/ScrollTestSupport.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Control::ButtonInputControl;

// Drives the button input through real window messages or direct calls on its parts, and reads the
// outcome from its text, the visibility of its button and edit, the mouse focus and the callbacks.
// make() wires the callbacks to this fixture, so reported, begins and ends sum over all inputs a
// test makes. Painting goes to the recorder only for inputs passed to drawInto().
class ButtonInputTest : public ControlTest::WindowFixture {
protected:
    // At (20, 20) of the pane, 120 × 24, with the colour pattern.
    ButtonInputControl& make(std::int32_t y = 20)
    {
        // Held by pointer so that the returned reference stays valid when a later make() grows the
        // vector; the Tab test keeps three at once.
        inputs.push_back(std::make_unique<ButtonInputControl>(paneArea, 20, y, 120, 24));
        ButtonInputControl& input = *inputs.back();
        input.pattern = L"^([0-9a-zA-Z]{6}|)$";
        input.onChange = [this](ButtonInputControl& c) { reported.push_back(c.text); };
        input.onBeginChange = [this](ButtonInputControl&) { ++begins; };
        input.onEndChange = [this](ButtonInputControl&) { ++ends; };
        paneArea.updateLayout();
        return input;
    }
    void drawInto(ButtonInputControl& input)
    {
        using Drawing = Window::WindowControlRenderTarget*;
        // The control and its two parts are separate render targets, so each needs the recorder,
        // root and brushes set.
        for (Drawing control : std::initializer_list<Drawing>{&input, &input.button, &input.edit}) {
            control->target = &recorder;
            control->root = &root;
            control->styleBrushList = &brushes;
        }
    }
    static void type(ButtonInputControl& input, const std::u16string& typed)
    {
        // Goes straight to the edit, past window messages and focus, so it can't show whether
        // typing would reach the control.
        for (char16_t c : typed)
            input.edit.procChar(c);
    }

    // Must precede paneArea, which is built from its address, as paneArea must precede the inputs
    // made on it. Destruction runs in reverse, so the controls go first.
    Window::WindowMouse::Rect pane{0, 0, 480, 400};
    Window::ControlArea paneArea{&pane, &pane};
    std::vector<std::unique_ptr<ButtonInputControl>> inputs;
    std::vector<std::wstring> reported;
    int begins = 0;
    int ends = 0;
};

TEST_F(ButtonInputTest, SetTextStoresTheFirstGroupOrTheFallback)
{
    ButtonInputControl& input = make();
    struct Case {
        const wchar_t* pattern; // null: none
        const wchar_t* given;
        const wchar_t* stored;
    };
    input.fallbackText = L"000000";
    // A match stores group 1: "#ff0080" gives "ff0080". A match without a group ("42") or with an
    // unused one ("y") stores the empty text, not the fallback. The fallback is for text that
    // doesn't match and for a malformed pattern such as "([".
    for (const Case& c :
         {Case{L"^([0-9a-zA-Z]{6}|)$", L"a1b2c3", L"a1b2c3"}, Case{L"^([0-9a-zA-Z]{6}|)$", L"a1b2c", L"000000"},
          Case{L"^([0-9a-zA-Z]{6}|)$", L"a1b2c3d", L"000000"}, Case{L"^([0-9a-zA-Z]{6}|)$", L"", L""},
          Case{L"^#?([0-9a-f]{6})$", L"#ff0080", L"ff0080"}, Case{L"^[0-9]+$", L"42", L""}, Case{L"^(x)?y$", L"y", L""},
          Case{L"([", L"anything", L"000000"}, Case{nullptr, L"any text", L"any text"}}) {
        // One input serves all cases, so a case without a pattern has to clear the previous one.
        if (c.pattern != nullptr)
            input.pattern = c.pattern;
        else
            input.pattern.reset();
        // True even where the given text was refused and the fallback stored.
        EXPECT_TRUE(input.setText(c.given, true, false));
        EXPECT_EQ(input.text, c.stored) << ::ControlTest::utf8(std::wstring(c.given));
        EXPECT_EQ(input.edit.text, c.stored) << ::ControlTest::utf8(std::wstring(c.given));
    }
    EXPECT_TRUE(reported.empty());
    // The last case left no pattern, so the text is stored as given; with the two flags swapped it
    // is now reported.
    input.setText(L"abcdef", false, true);
    EXPECT_EQ(reported, (std::vector<std::wstring>{L"abcdef"}));
}

TEST_F(ButtonInputTest, ClickOpensTheEditAndTypingKeepsTheLastValidText)
{
    ButtonInputControl& input = make();
    drawInto(input);
    input.placeholder = L"none";
    input.setText(L"abcdef", true, false);
    press(40, 30);
    release(40, 30);
    ASSERT_TRUE(input.edit.visible);
    EXPECT_FALSE(input.button.visible);
    EXPECT_EQ(mouse.getFocus(), &input.edit);
    EXPECT_TRUE(mouse.inputContextAssociated) << "typing uses the input method";
    // The whole text is selected on opening, so the first typed character replaces it. Otherwise
    // "123456" would follow "abcdef" and never match.
    EXPECT_EQ(input.edit.selectStart, 0);
    EXPECT_EQ(input.edit.selectEnd, 6);

    type(input, u"12345");
    EXPECT_EQ(input.text, L"abcdef") << "five characters do not match";
    type(input, u"6");
    EXPECT_EQ(input.text, L"123456");
    EXPECT_EQ(reported, (std::vector<std::wstring>{L"123456"}));

    // Emptied: the pattern takes the empty text, the button shows the
    // placeholder.
    input.edit.anchor = 0;
    // Selects everything by hand, so that a single Backspace (character 8) empties the edit.
    input.edit.selectStart = 0;
    input.edit.selectEnd = input.edit.length;
    input.edit.procChar(8);
    EXPECT_EQ(input.text, L"");
    EXPECT_EQ(begins, 1);

    // Escape leaves the edit without reverting; the change ends once.
    type(input, u"fedcba");
    EXPECT_TRUE(input.edit.procKeyDown(27));
    EXPECT_FALSE(input.edit.visible);
    EXPECT_TRUE(input.button.visible);
    EXPECT_EQ(mouse.getFocus(), nullptr);
    EXPECT_EQ(input.text, L"fedcba");
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);

    input.setText(L"", true, false);
    const std::vector<std::string> calls = paint(input);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "fill 20 20 140 44 ButtonBodyHover"); // the pointer rests on it
    EXPECT_THAT(calls[1], ::testing::StartsWith("text 'none'"));
}

TEST_F(ButtonInputTest, EmptiedEditReportsTheFallbackOnceThenTheEmptyText)
{
    ButtonInputControl& input = make();
    input.fallbackText = L"000000";
    input.setText(L"abcdef", true, false);
    input.setEditMode(true);
    // One Backspace removes all six characters because entering edit mode selected them. It yields
    // two reports: the fallback, then the empty text that the pattern accepts.
    input.edit.procChar(8);
    EXPECT_EQ(input.text, L"");
    EXPECT_EQ(reported, (std::vector<std::wstring>{L"000000", L""}));

    // A pattern that refuses the empty text keeps the fallback.
    input.pattern = L"^([0-9a-zA-Z]{6})$";
    input.setText(L"abcdef", true, false);
    input.setEditMode(true);
    // Drops the first half's reports, so the check below counts this Backspace alone.
    reported.clear();
    input.edit.procChar(8);
    EXPECT_EQ(input.text, L"000000");
    EXPECT_EQ(reported, (std::vector<std::wstring>{L"000000"}));
}

TEST_F(ButtonInputTest, DisabledPaintsGroupingOnlyAndTabSkipsIt)
{
    ButtonInputControl& first = make(20);
    ButtonInputControl& middle = make(50);
    ButtonInputControl& last = make(80);
    auto group = std::make_shared<Control::EditFocusGroup::Members>();
    for (ButtonInputControl* input : {&first, &middle, &last})
        input->edit.setFocusGroup(group);
    // Gives up the test's own reference: the Tab order must work from what the edits hold.
    group.reset();

    drawInto(middle);
    middle.enabled = false;
    EXPECT_EQ(paint(middle), (std::vector<std::string>{"fill 20 50 140 74 Grouping"}));

    first.setEditMode(true);
    ASSERT_EQ(mouse.getFocus(), &first.edit);
    // Character 9 is Tab.
    EXPECT_TRUE(first.edit.procChar(9));
    EXPECT_EQ(mouse.getFocus(), &last.edit) << "the disabled one is skipped";
    EXPECT_TRUE(last.edit.visible);
    EXPECT_FALSE(first.edit.visible) << "leaving through Tab closes the edit";
    EXPECT_TRUE(first.button.visible);

    middle.enabled = true;
    // Wraps from the last member to the first.
    EXPECT_TRUE(last.edit.procChar(9));
    EXPECT_EQ(mouse.getFocus(), &first.edit);
}

TEST_F(ButtonInputTest, ADisabledOnesButtonPartOpensNoEditAndTakesNoTyping)
{
    ButtonInputControl& input = make();
    drawInto(input);
    input.setText(L"abcdef", true, false);
    input.enabled = false;
    press(40, 30);
    release(40, 30);
    EXPECT_FALSE(input.edit.visible);
    EXPECT_TRUE(input.button.visible);
    EXPECT_EQ(mouse.getFocus(), nullptr);
    // Sent through the window, unlike type(), so it tests that nothing focused takes the
    // character.
    send(Msg::kChar, u'1', 1);
    EXPECT_EQ(input.text, L"abcdef");
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(begins, 0);

    // Enabled again, the same click opens it.
    input.enabled = true;
    press(40, 30);
    release(40, 30);
    EXPECT_TRUE(input.edit.visible);
    EXPECT_EQ(mouse.getFocus(), &input.edit);
}

} // namespace
