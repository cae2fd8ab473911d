// The small question dialogs run for real through the test hook: the length
// dialog with its two linked fields, the trust question, the AVI formats
// and the name-and-label dialog.

#include "DialogTestSupport.h"

#include "dialog/AliasDialog.h"
#include "dialog/ConfirmTrustModule.h"
#include "dialog/FrameLengthDialog.h"
#include "dialog/InputNameLabelDialog.h"
#include "dialog/SaveFileDialog.h"

#include <gtest/gtest.h>

namespace DialogTest {
namespace {

using InputDialogs = DialogFixture;

// Replaces the field's text by typing it key by key, as a user would.
void type(DialogWindow& dialog, Platform::WidgetHandle field, const std::wstring& text)
{
    // The old text goes in one step, so only the characters typed below end up in the field.
    DialogWindow::setText(field, L"");
    for (const wchar_t c : text) {
        // A letter's key code is that of its capital, while the text sent along keeps the case:
        // 'x' goes out as key 0x58 with the text "x". Other characters use their own code as the
        // key.
        const std::uint32_t key = c >= L'a' && c <= L'z' ? static_cast<std::uint32_t>(c - L'a' + L'A') : c;
        dialog.sendKey(field, key, std::wstring(1, c));
    }
}

TEST_F(InputDialogs, LengthFieldsFollowEachOtherAtThirtyFramesPerSecond)
{
    Dialog::FrameLengthDialog dialog;
    dialog.title = L"指定時間に移動";
    // A rate of 30 over a scale of 1 makes 30 frames per second, so the 10 frames set below open
    // as 10 / 30 = 0.333333 seconds.
    dialog.videoRate = 30;
    dialog.videoScale = 1;
    dialog.frames = 10;
    struct Step {
        bool seconds; // typed into the seconds field, else into the frames field
        std::wstring typed;
        std::wstring other; // what the other field then shows
    };
    // Seconds times 30 give frames and frames over 30 give seconds: 2 shows 60, 45 shows 1.500000.
    // -0.02 seconds is -0.6 frames and shows -1, so the result is not simply cut towards zero.
    // Text that gives no 32-bit count empties the other field.
    const Step steps[] = {
        {true, L"2", L"60"}, {false, L"45", L"1.500000"}, {true, L"0.5", L"15"},
        {true, L"x", L""},   {true, L"1e300", L""},                                     // 3e301 frames: beyond 32 bits
        {true, L"inf", L""}, {true, L"-0.02", L"-1"},     {false, L"99999999999", L""}, // no 32-bit count
        {false, L"", L""},
    };
    std::vector<std::wstring> labels;
    std::wstring startSeconds;
    std::vector<std::wstring> shown;
    // Starts as true so that the check for a missing button fails if the hook never runs.
    bool okButton = true;
    DialogWindow::Rect place;
    // The hook works on the open window and copies what it sees into the locals above, because the
    // controls can no longer be asked once show() has returned.
    DialogWindow::setTestHook([&](DialogWindow& window) {
        for (const DialogWindow::ControlInfo& control : controlsOf(window, L"Static", 0))
            labels.push_back(control.text);
        okButton = window.findControl(6) != nullptr;
        place = window.windowRect();
        const auto edits = editsOf(window);
        // A fatal assertion in a lambda leaves only the lambda, not the test. The later check that
        // shown has as many entries as steps catches a hook that stopped early.
        ASSERT_EQ(edits.size(), 2u);
        startSeconds = DialogWindow::getText(edits[0]);
        for (const Step& step : steps) {
            // All steps run in the same window, so each one starts from what the step before left
            // in both fields.
            type(window, edits[step.seconds ? 0 : 1], step.typed);
            shown.push_back(DialogWindow::getText(edits[step.seconds ? 1 : 0]));
        }
        // The last step left both fields empty, and Enter is refused without a valid count, so a
        // good value is typed before confirming.
        type(window, edits[1], L"45");
        window.sendKey(edits[1], kReturn, L"\r");
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"秒数指定", L"フレーム数指定"}));
    EXPECT_EQ(startSeconds, L"0.333333");
    ASSERT_EQ(shown.size(), std::size(steps));
    for (std::size_t index = 0; index < shown.size(); ++index)
        EXPECT_EQ(shown[index], steps[index].other) << steps[index].typed;
    // No OK button: opened at the cursor, Enter confirms.
    EXPECT_FALSE(okButton);
    EXPECT_EQ(place.left, 150);
    EXPECT_EQ(place.top, 130);
    EXPECT_EQ(dialog.frames, 45);
}

TEST_F(InputDialogs, LengthFramesBeyondThirtyTwoBitsTimesScaleStayExact)
{
    // 2000000000 × 1001 overflows 32 bits; worked out in double it does not.
    Dialog::FrameLengthDialog dialog;
    dialog.videoRate = 30000;
    dialog.videoScale = 1001;
    dialog.frames = Dialog::FrameLengthDialog::kMaxFrames;
    std::wstring seconds;
    // The hook only reads the seconds field and neither accepts nor cancels, which is why show()
    // is expected to be false. The text comes from 2000000000 × 1001 / 30000 = 66733333.333333.
    DialogWindow::setTestHook([&](DialogWindow& window) { seconds = DialogWindow::getText(editsOf(window).at(0)); });
    EXPECT_FALSE(dialog.show());
    EXPECT_EQ(seconds, L"66733333.333333");
}

TEST_F(InputDialogs, LengthEnterIsRefusedWhileAFieldHoldsNoValidCount)
{
    struct Case {
        bool seconds;
        std::wstring typed;
        bool accepted;
        std::int32_t frames;
    };
    // 2000000000 is the largest count Enter accepts and one more is refused; 0 is accepted too. A
    // refused entry must leave the 7 set before the dialog opened. Bad text in the seconds field
    // also blocks Enter, although the key is sent to the frames field.
    const Case cases[] = {
        {true, L"x", false, 7},           {true, L"1e300", false, 7},
        {false, L"2000000001", false, 7}, {false, L"2000000000", true, 2000000000},
        {false, L"0", true, 0},
    };
    for (const Case& test : cases) {
        Dialog::FrameLengthDialog dialog;
        dialog.frames = 7;
        bool open = false;
        Window::ToolTips::Tip tip;
        DialogWindow::setTestHook([&](DialogWindow& window) {
            const auto edits = editsOf(window);
            type(window, edits.at(test.seconds ? 0 : 1), test.typed);
            // Clears whatever tip is showing, so that the one read after Enter can only come from
            // Enter.
            Window::ToolTips::hide();
            window.sendKey(edits[1], kReturn, L"\r");
            // Both are read inside the hook, straight after Enter. Once show() has returned, a
            // refused dialog is closed as well and its state would no longer tell the outcomes
            // apart.
            open = !window.isEnded();
            tip = Window::ToolTips::current();
        });
        EXPECT_EQ(dialog.show(), test.accepted) << test.typed;
        EXPECT_EQ(dialog.frames, test.frames) << test.typed;
        if (!test.accepted) {
            EXPECT_TRUE(open) << test.typed;
            // rfind with position 0 can match only at the very start, so this is a prefix test;
            // the tip may continue after these words.
            EXPECT_EQ(tip.text.rfind(L"値が不正です", 0), 0u) << test.typed << " / " << tip.text;
        }
    }
}

TEST_F(InputDialogs, TrustQuestionShowsItsNineFieldsCentredAndOnlyTheTrustButtonTrusts)
{
    struct Case {
        const char* action; // "trust", "decline", "close", "enter"
        bool answer;
    };
    // Of the four ways to answer, only the button with id 6 may return true. Decline clicks the
    // button with id 2, while close sends command 2 without touching a button.
    const Case cases[] = {{"trust", true}, {"decline", false}, {"close", false}, {"enter", false}};
    for (const Case& test : cases) {
        std::vector<DialogWindow::ControlInfo> controls;
        bool openAfterEnter = false;
        DialogWindow::Rect place;
        std::wstring title;
        DialogWindow::setTestHook([&](DialogWindow& window) {
            // The controls, place and title are copied before the action, because the action may
            // end the window.
            controls = window.controls();
            place = window.windowRect();
            title = window.getTitle();
            const std::string action = test.action;
            if (action == "trust")
                DialogWindow::click(window.findControl(6));
            else if (action == "decline")
                DialogWindow::click(window.findControl(2));
            else if (action == "close")
                window.sendCommand(2);
            else {
                // Enter must not count as consent. The window has to be open right after the key,
                // and show() must still answer false when the hook leaves without a choice.
                window.sendKey(nullptr, kReturn, L"\r");
                openAfterEnter = !window.isEnded();
            }
        });
        EXPECT_EQ(Dialog::ConfirmTrustModule::show(L"スクリプト・プラグインの追加", L"x.vof2"), test.answer)
            << test.action;
        if (std::string(test.action) == "enter") {
            EXPECT_TRUE(openAfterEnter);
        }
        // The layout was recorded before the action and does not depend on it, so checking it in
        // one of the four cases is enough.
        if (std::string(test.action) != "trust")
            continue;
        EXPECT_EQ(title, L"スクリプト・プラグインの追加");
        // The icon, the heading, the framed list in the strong font, the
        // three notices and the two buttons, top to bottom; no OK button.
        ASSERT_EQ(controls.size(), 8u);
        EXPECT_EQ(controls[0].className, L"Static");
        EXPECT_EQ(controls[0].text, L"");
        const std::vector<std::wstring> texts = {
            L"下記のプラグインまたはスクリプトのファイルが追加されています",
            L"x.vof2",
            L"プラグインやスクリプトは有用ですがマルウェア等のプログラムが含まれるリスクがあります",
            L"信頼できる開発元から提供されていることを確認して使用してください",
            L"※使用しない場合はファイルを削除してください",
            L"このプラグイン・スクリプトを信頼して使用する",
            L"使用しない"};
        // The texts start at control 1, since control 0 is the icon and has no text.
        for (std::size_t index = 0; index < texts.size(); ++index)
            EXPECT_EQ(controls[index + 1].text, texts[index]);
        EXPECT_TRUE(controls[2].bold);
        EXPECT_FALSE(controls[3].bold);
        EXPECT_EQ(controls[6].id, 6);
        EXPECT_EQ(controls[7].id, 2);
        // Margins of 4 and 8 pixels below the heading and the list.
        EXPECT_GE(controls[2].rect.top - controls[1].rect.bottom, 4 + 6);
        EXPECT_EQ(controls[3].rect.top - controls[2].rect.bottom, 6 + 8 + 6);
        // Each control must start lower than the one before. For the last one, 1 is taken off the
        // other side, so an equal top also passes and the two buttons may share a row.
        for (std::size_t index = 2; index < controls.size(); ++index)
            EXPECT_GT(controls[index].rect.top, controls[index - 1].rect.top - (index == 7 ? 1 : 0));
        // Centred over the main window; without one, over the screen.
        const DialogWindow::Rect screen = DialogWindow::primaryScreen();
        // The midpoints come from integer division, which can drop half a pixel on either side,
        // hence the tolerance of 1.
        EXPECT_NEAR((place.left + place.right) / 2, (screen.left + screen.right) / 2, 1);
        EXPECT_NEAR((place.top + place.bottom) / 2, (screen.top + screen.bottom) / 2, 1);
    }
}

TEST_F(InputDialogs, AviFormatsOfferTheirListsAndReturnTheChosenTexts)
{
    struct Case {
        std::wstring video;
        std::wstring audio;
        std::int32_t videoShown;
        std::int32_t audioShown;
    };
    // YUY2 is entry 2 of the video list and PCM(float)32bit entry 1 of the audio list. The second
    // case uses texts found in neither list, for which both selections fall back to entry 0.
    const Case cases[] = {
        {L"YUY2", L"PCM(float)32bit", 2, 1},
        {L"RGBA64bit(PA64)", L"unknown", 0, 0},
    };
    for (const Case& test : cases) {
        Dialog::AviFileSaveDialog dialog;
        dialog.title = L"AVIファイル出力";
        dialog.videoType = test.video;
        dialog.audioType = test.audio;
        std::vector<std::wstring> labels;
        std::vector<std::vector<std::wstring>> entries;
        std::vector<std::int32_t> selected;
        std::wstring title;
        DialogWindow::setTestHook([&](DialogWindow& window) {
            title = window.getTitle();
            for (const DialogWindow::ControlInfo& control : controlsOf(window, L"Static", 0))
                labels.push_back(control.text);
            for (const DialogWindow::ControlInfo& control : controlsOf(window, L"ComboBox", 0)) {
                // One list of texts is started per combo box and filled through back(), so
                // entries[0] belongs to the video box and entries[1] to the audio box.
                entries.emplace_back();
                for (std::int32_t index = 0; index < DialogWindow::comboCount(control.widget); ++index)
                    entries.back().push_back(DialogWindow::comboItemText(control.widget, index));
                selected.push_back(DialogWindow::comboGetCurSel(control.widget));
            }
            const auto lists = controlsOf(window, L"ComboBox", 0);
            // The selection is changed only after the initial entries and selections have been
            // recorded. Choosing 2 and 0 makes both cases return the same texts, whatever they
            // started with.
            DialogWindow::comboSetCurSel(lists.at(0).widget, 2);
            DialogWindow::comboSetCurSel(lists.at(1).widget, 0);
            // Command 6 accepts the dialog, after which the chosen texts are found in videoType
            // and audioType.
            window.sendCommand(6);
        });
        ASSERT_TRUE(dialog.show());
        EXPECT_EQ(title, L"AVIファイル出力");
        EXPECT_EQ(labels, (std::vector<std::wstring>{L"Video", L"Audio"}));
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], (std::vector<std::wstring>{L"RGB24bit", L"RGBA32bit", L"YUY2"}));
        EXPECT_EQ(entries[1], (std::vector<std::wstring>{L"PCM16bit", L"PCM(float)32bit"}));
        EXPECT_EQ(selected, (std::vector<std::int32_t>{test.videoShown, test.audioShown}));
        EXPECT_EQ(dialog.videoType, L"YUY2");
        EXPECT_EQ(dialog.audioType, L"PCM16bit");
    }
}

TEST_F(InputDialogs, NameAndLabelRefuseANameWithADotAndOfferTheLabels)
{
    const Dialog::AliasDialog alias(L"図形");
    Dialog::AliasDialog::Answer answer;
    answer.label = L"自作";
    std::wstring title;
    std::vector<std::wstring> labels;
    std::vector<std::wstring> offered;
    std::wstring refusal;
    bool openAfterDot = false;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        title = window.getTitle();
        for (const DialogWindow::ControlInfo& control : controlsOf(window, L"Static", 0))
            labels.push_back(control.text);
        const auto edits = editsOf(window);
        const auto combos = controlsOf(window, L"ComboBox", 0);
        ASSERT_EQ(edits.size(), 1u);
        ASSERT_EQ(combos.size(), 1u);
        for (std::int32_t index = 0; index < DialogWindow::comboCount(combos[0].widget); ++index)
            offered.push_back(DialogWindow::comboItemText(combos[0].widget, index));
        DialogWindow::setText(edits[0], L"a.b");
        // The same command is tried twice in one window: with "a.b" it must be refused and leave
        // the dialog open, with "ab" it must go through.
        window.sendCommand(6);
        openAfterDot = !window.isEnded();
        // The tip is copied before the second attempt, so it belongs to the refused name.
        refusal = Window::ToolTips::current().text;
        DialogWindow::setText(edits[0], L"ab");
        // The label is written as text and not picked by index, and it replaces the one the answer
        // came in with.
        DialogWindow::setText(combos[0].widget, L"エフェクト");
        window.sendCommand(6);
    });
    ASSERT_TRUE(alias.show({L"自作", L"エフェクト"}, answer));
    EXPECT_EQ(title, L"エイリアスを作成 - 図形");
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"エイリアス名", L"ラベル"}));
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"自作", L"エフェクト"}));
    EXPECT_TRUE(openAfterDot);
    EXPECT_EQ(refusal.rfind(L"使用できない文字が含まれています", 0), 0u) << refusal;
    EXPECT_EQ(answer.name, L"ab");
    EXPECT_EQ(answer.label, L"エフェクト");
}

} // namespace
} // namespace DialogTest
