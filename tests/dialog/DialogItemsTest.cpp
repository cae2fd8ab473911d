// The dialog fields: what each accepts and refuses on submit, the tip shown
// under a refused field, typing into digit-only fields, the combo boxes and
// the list with a translated entry.

#include "DialogTestSupport.h"

#include "dialog/DialogItems.h"
#include "translate/TranslateService.h"

#include <gtest/gtest.h>

#include <cmath>

namespace DialogTest {
namespace {

using DialogItemsTest = DialogFixture;

// The tail of the refusal message for names. It is compared character for character, leading
// blanks included. The folder version below leaves out the backslash, which may separate folder
// names there.
constexpr const wchar_t* kNameDetail = L"  \\ / :*? \"'<>|%=,.";
constexpr const wchar_t* kFolderDetail = L"  / :*? \"'<>|%=,.";

// One text and the outcome expected of it. The tip is a borrowed pointer, null for accepted texts,
// so a message built at run time has to live until runCases returns. The value counts only where
// the check passed to runCases reads it.
struct Expect {
    const wchar_t* text;
    bool accepted;
    const wchar_t* tip; // shown under the field when refused
    double value = 0.0; // the number stored when accepted
};

// Runs a one-field dialog per case: the text typed in, Enter pressed.
template <class Make, class Check>
void runCases(DialogFixture& fixture, const std::vector<Expect>& cases, Make make, Check check)
{
    // Each case gets a dialog and field of its own, so no text or stored value carries over from
    // the case before.
    for (const Expect& example : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << System::toUtf8String(example.text) << "\"");
        Dialog::DialogTemplate dialog(L"title");
        auto* field = make(dialog);
        bool accepted = false;
        const bool ended = fixture.submitText(dialog, *field, example.text, accepted);
        EXPECT_EQ(accepted, example.accepted);
        EXPECT_EQ(ended, example.accepted) << "a refused text keeps the dialog open";
        // The tip is shared by all cases and read after the submit. An accepted text that follows
        // a refused one, such as "a b" after the empty text in the required field, therefore also
        // shows that the earlier tip is gone.
        const Window::ToolTips::Tip& tip = Window::ToolTips::current();
        if (example.accepted) {
            EXPECT_FALSE(tip.visible);
            // Runs for accepted texts only, so a refused case says nothing about the stored value.
            check(*field, example);
        } else {
            EXPECT_TRUE(tip.visible);
            EXPECT_EQ(tip.text, example.tip);
            EXPECT_EQ(tip.timeout, 3000);
            // The tip starts at the left edge of the rectangle in tipBelow, one pixel under its
            // bottom.
            EXPECT_EQ(tip.x, fixture.tipBelow.left);
            EXPECT_EQ(tip.y, fixture.tipBelow.bottom + 1);
        }
    }
}

TEST_F(DialogItemsTest, IntegerFieldReadsLeadingDigitsWithinItsRange)
{
    // Reading stops at the first character that is not a digit, so "12abc" gives 12, while "abc"
    // and the empty text have no digits and are refused. Both ends of the range count as inside:
    // "-0" and "+100" pass, 101 does not. The last text is too large for 32 bits and has to be
    // refused as well.
    runCases(
        *this,
        {{L"12abc", true, nullptr, 12},
         {L"  -0", true, nullptr, 0},
         {L"+100", true, nullptr, 100},
         {L"abc", false, L"値が不正です (0 - 100)"},
         {L"", false, L"値が不正です (0 - 100)"},
         {L"101", false, L"値が不正です (0 - 100)"},
         {L"99999999999", false, L"値が不正です (0 - 100)"}},
        [](Dialog::DialogTemplate& dialog) { return dialog.addItem<Dialog::DialogItemInteger>(L"品質", 50, 0, 100); },
        [](Dialog::DialogItemInteger& field, const Expect& example) { EXPECT_EQ(field.value, example.value); });
}

TEST_F(DialogItemsTest, NumberFieldTrimsBlanksAndRefusesWhatLiesInNoRange)
{
    // 1e999 is beyond the range of a double, and nan compares false with both limits, so a test
    // for "below minimum or above maximum" alone would let nan through. 2.5 is exact in binary,
    // which allows the comparison with EXPECT_EQ.
    runCases(
        *this,
        {{L"  2.5  ", true, nullptr, 2.5},
         {L"1e999", false, L"値が不正です (-10 - 10)"},
         {L"nan", false, L"値が不正です (-10 - 10)"},
         {L"inf", false, L"値が不正です (-10 - 10)"},
         {L"-10.5", false, L"値が不正です (-10 - 10)"},
         {L"x", false, L"値が不正です (-10 - 10)"}},
        [](Dialog::DialogTemplate& dialog) {
            return dialog.addItem<Dialog::DialogItemNumber>(L"値", 1.0f, -10.0, 10.0);
        },
        [](Dialog::DialogItemNumber& field, const Expect& example) { EXPECT_EQ(field.value, example.value); });

    // The detail shows up to sixteen significant digits.
    runCases(
        *this, {{L"0", false, L"値が不正です (0.001 - 1000.125)"}},
        [](Dialog::DialogTemplate& dialog) {
            // 0 lies just below the minimum of 0.001. The limits appear in the tip without
            // trailing zeros, unlike the field's own text with its six decimals.
            return dialog.addItem<Dialog::DialogItemNumber>(L"値", 1.0, 0.001, 1000.125);
        },
        [](Dialog::DialogItemNumber&, const Expect&) {});
}

TEST_F(DialogItemsTest, NumberFieldShowsSixDecimalsAndIntegerFieldTheValue)
{
    Dialog::DialogTemplate dialog(L"title");
    auto* number = dialog.addItem<Dialog::DialogItemNumber>(L"a", 29.97, 0.0, 100.0);
    auto* integer = dialog.addItem<Dialog::DialogItemInteger>(L"b", -7, -100, 100);
    std::wstring numberText;
    std::wstring integerText;
    // Starts as true, so the expectation below fails if the callback does not run.
    bool inputMethod = true;
    run(dialog, [&](DialogWindow&) {
        numberText = DialogWindow::getText(number->control);
        integerText = DialogWindow::getText(integer->control);
        inputMethod = DialogWindow::isInputMethodEnabled(integer->control);
    });
    EXPECT_EQ(numberText, L"29.970000");
    EXPECT_EQ(integerText, L"-7");
    EXPECT_FALSE(inputMethod);
}

// The minimum decides what can be typed: with 0 the field takes digits only, with -100 neither the
// sign nor even a letter is held back, and a wrong text is left to the check on submit.
TEST_F(DialogItemsTest, DigitOnlyIntegerFieldRefusesTypedLettersAndSigns)
{
    struct Case {
        std::int32_t minimum;
        std::uint32_t key;
        const wchar_t* typed;
        const wchar_t* result;
    };
    const Case cases[] = {
        {0, 'A', L"a", L""},      {0, 0xBD, L"-", L""},    {0, '5', L"5", L"5"},
        {-100, 0xBD, L"-", L"-"}, {-100, 'A', L"a", L"a"},
    };
    for (const Case& example : cases) {
        Dialog::DialogTemplate dialog(L"title");
        auto* field = dialog.addItem<Dialog::DialogItemInteger>(L"値", 0, example.minimum, 100);
        std::wstring text;
        run(dialog, [&](DialogWindow& window) {
            // Removes the initial 0, so the text read afterwards comes from the one key alone.
            DialogWindow::setText(field->control, L"");
            window.setFocus(field->control);
            window.sendKey(field->control, example.key, example.typed);
            text = DialogWindow::getText(field->control);
        });
        EXPECT_EQ(text, example.result) << "minimum " << example.minimum << ", typed "
                                        << System::toUtf8String(example.typed);
    }
}

TEST_F(DialogItemsTest, TextRulesForNamesFoldersAndFrameMoves)
{
    auto text = [](Dialog::DialogTemplate& dialog) { return dialog.addItem<Dialog::DialogItemText>(L"名前", L"x"); };
    auto required = [](Dialog::DialogTemplate& dialog) {
        return dialog.addItem<Dialog::DialogItemText>(L"名前", L"x", true);
    };
    auto name = [](Dialog::DialogTemplate& dialog) {
        return dialog.addItem<Dialog::DialogItemNameText>(L"名前", L"x");
    };
    // A whole number may carry an f, as in "5f". A decimal number needs digits on both sides of
    // the point and takes no f, so ".5", "5." and "1.5f" are refused.
    auto moveFrame = [](Dialog::DialogTemplate& dialog) {
        return dialog.addItem<Dialog::DialogItemMoveFrameText>(L"移動量", L"1");
    };
    auto any = [](auto&, const Expect&) {};
    // Kept in a variable because the cases in names hold its c_str() until their runCases call is
    // over.
    const std::wstring nameRefusal = std::wstring(L"使用できない文字が含まれています ") + kNameDetail;

    // The field starts with "x", so an empty value shows that the accepted empty text was really
    // stored.
    runCases(*this, {{L"", true, nullptr}}, text,
             [](Dialog::DialogItemText& field, const Expect&) { EXPECT_EQ(field.value, L""); });
    runCases(*this, {{L"", false, L"必須項目です"}, {L"a b", true, nullptr}}, required, any);
    // An empty name gets the message for required fields, not the one about characters. Blanks
    // inside a name and Japanese letters are accepted.
    std::vector<Expect> names = {{L"", false, L"必須項目です"}, {L"シーン 1", true, nullptr}};
    // One text for each character listed in kNameDetail, so a character dropped from the field's
    // check fails under its own trace. Keep the two lists in step.
    for (const wchar_t* bad : {L"a.b", L"a\\b", L"a/b", L"a:b", L"a*b", L"a?b", L"a\"b", L"a'b", L"a<b", L"a>b", L"a|b",
                               L"a%b", L"a=b", L"a,b"})
        names.push_back({bad, false, nameRefusal.c_str()});
    runCases(*this, names, name, any);
    runCases(*this,
             {{L"5f", true, nullptr},
              {L"5", true, nullptr},
              {L"1.5", true, nullptr},
              {L"15", true, nullptr},
              {L".5", false, L"値が不正です"},
              {L"5.", false, L"値が不正です"},
              {L"f", false, L"値が不正です"},
              {L"1.5f", false, L"値が不正です"},
              {L"", false, L"必須項目です"}},
             moveFrame, any);
}

TEST_F(DialogItemsTest, FolderNameComboBoxTakesSingleBackslashesBetweenNames)
{
    const std::wstring folderRefusal = std::wstring(L"使用できない文字が含まれています ") + kFolderDetail;
    // Two kinds of refusal: a backslash at the start, at the end or doubled would leave a folder
    // name empty and gives the format message, while a forbidden character gives the character
    // message. The empty text as a whole is accepted, unlike in the name field.
    runCases(
        *this,
        {{L"a\\b", true, nullptr},
         {L"", true, nullptr},
         {L"\\a", false, L"フォーマットが正しくありません"},
         {L"a\\", false, L"フォーマットが正しくありません"},
         {L"a\\\\b", false, L"フォーマットが正しくありません"},
         {L"a/b", false, folderRefusal.c_str()},
         {L"a\\b.c", false, folderRefusal.c_str()}},
        [](Dialog::DialogTemplate& dialog) {
            return dialog.addItem<Dialog::DialogItemNameFolderComboBox>(L"ラベル", L"");
        },
        [](auto&, const Expect&) {});
    // The same text that the folder box accepts is refused here, with the backslash among the
    // listed characters. The temporary string behind c_str() lives until the end of this whole
    // statement, so the pointer stays valid during the call.
    runCases(
        *this, {{L"a\\b", false, (std::wstring(L"使用できない文字が含まれています ") + kNameDetail).c_str()}},
        [](Dialog::DialogTemplate& dialog) { return dialog.addItem<Dialog::DialogItemNameComboBox>(L"名前", L""); },
        [](auto&, const Expect&) {});
}

TEST_F(DialogItemsTest, ComboBoxKeepsItsTextAndOffersSuggestionsUntranslated)
{
    Dialog::DialogTemplate dialog(L"title");
    auto* combo = dialog.addItem<Dialog::DialogItemComboBox>(L"ラベル", L"現在");
    combo->suggestions = {L"図形", L"テキスト"};
    std::wstring shown;
    std::vector<std::wstring> offered;
    std::vector<std::wstring> refilled;
    const bool accepted = run(dialog, [&](DialogWindow& window) {
        shown = DialogWindow::getText(combo->control);
        for (std::int32_t index = 0; index < DialogWindow::comboCount(combo->control); ++index)
            offered.push_back(DialogWindow::comboItemText(combo->control, index));
        // The provider is set while the dialog is open and takes effect through update(), which
        // replaces the two old suggestions instead of adding to them.
        combo->suggestionProvider = [](std::vector<std::wstring>& list) { list = {L"別"}; };
        combo->update();
        for (std::int32_t index = 0; index < DialogWindow::comboCount(combo->control); ++index)
            refilled.push_back(DialogWindow::comboItemText(combo->control, index));
        // This text is not among the suggestions; accepting the dialog stores it all the same.
        DialogWindow::setText(combo->control, L"新しい");
        window.sendCommand(1);
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(shown, L"現在");
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"図形", L"テキスト"}));
    EXPECT_EQ(refilled, (std::vector<std::wstring>{L"別"}));
    EXPECT_EQ(combo->value, L"新しい");
}

TEST_F(DialogItemsTest, ListBoxShowsTranslatedEntriesAndReturnsTheUntranslatedIndex)
{
    std::filesystem::create_directories(environment.data / "Language");
    // The section holds the untranslated text as key and the translation as value. There is no
    // entry for なし, which is why it appears unchanged in the list below.
    SettingTest::SettingEnvironment::writeFile(environment.data / "Language" / "xx.vol2",
                                               "[Dialog]\nあり=Yes\nPNG透明色=PNG alpha\n");
    // The order matters: the settings are closed, the user file is written, and the settings are
    // built again before the TranslateService is made, so that the service finds the language xx.
    setting.reset();
    environment.writeUser("vomira2.ini", "[Translate]\r\nLanguage=xx\r\n");
    setting.emplace(metrics);
    Translate::TranslateService translate([] { return std::string("en-US"); });
    // Stops the test here if no translation is active, since the expectations below would then
    // fail for an unrelated reason.
    ASSERT_TRUE(Translate::TranslateService::isEnabled());

    Dialog::DialogTemplate dialog(L"title");
    auto* list = dialog.addItem<Dialog::DialogItemListBox>(L"PNG透明色", 0);
    list->addItem(L"なし");
    list->addItem(L"あり");
    list->selectText(L"あり");
    // A text that is not in the list leaves the selection alone: index 1 from the call before is
    // still selected when the dialog opens.
    list->selectText(L"どれでもない");
    std::vector<std::wstring> shown;
    std::wstring label;
    const bool accepted = run(dialog, [&](DialogWindow& window) {
        for (std::int32_t index = 0; index < DialogWindow::comboCount(list->control); ++index)
            shown.push_back(DialogWindow::comboItemText(list->control, index));
        label = controlsOf(window, L"Static", 0).at(0).text;
        EXPECT_EQ(DialogWindow::comboGetCurSel(list->control), 1);
        // Picks the other entry, so that the selected index of 0 checked at the end has to come
        // from the control and not from the earlier selectText.
        DialogWindow::comboSetCurSel(list->control, 0);
        window.sendCommand(1);
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"なし", L"Yes"}));
    EXPECT_EQ(label, L"PNG alpha");
    EXPECT_EQ(list->selected, 0);
    // Translation affects what the control shows; the stored entry keeps its own text, although
    // the control showed "Yes" for it.
    EXPECT_EQ(list->entries[1], L"あり");
}

TEST_F(DialogItemsTest, MessageHookSeesTheControlsKeysFirstAndMaySwallowThem)
{
    Dialog::DialogTemplate dialog(L"title");
    auto* field = dialog.addItem<Dialog::DialogItemText>(L"名前", L"");
    std::vector<std::uint32_t> keys;
    // Returning true swallows the message, and false passes it on to the control. Message 0x0100
    // is a key press with the key code in wParam; other messages are neither noted nor held back.
    field->messageHook = [&](Platform::WidgetHandle, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
        if (message == 0x0100)
            keys.push_back(static_cast<std::uint32_t>(wParam));
        // Swallows the letter Z.
        return message == 0x0100 && wParam == 'Z';
    };
    std::wstring text;
    run(dialog, [&](DialogWindow& window) {
        window.sendKey(field->control, 'Y', L"y");
        window.sendKey(field->control, 'Z', L"z");
        text = DialogWindow::getText(field->control);
    });
    // Z is noted although it is swallowed, which shows that the hook runs before the control; the
    // text then holds only the y.
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{'Y', 'Z'}));
    EXPECT_EQ(text, L"y");
}

} // namespace
} // namespace DialogTest
