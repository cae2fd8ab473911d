// The dialogs that callers open through a handler-form class, run for real
// when no handler is installed: the scene dialog, the image-sequence
// settings, the number dialog, the one-line text dialog, the three grid
// dialogs, the level meter's thresholds and the log settings.

#include "DialogTestSupport.h"

#include "dialog/FrameLengthDialog.h"
#include "dialog/GridCameraDialog.h"
#include "dialog/GridDialog.h"
#include "dialog/GridTempDialog.h"
#include "dialog/InputStringDialog.h"
#include "dialog/LevelMeterDialog.h"
#include "dialog/LogSettingDialog.h"
#include "dialog/SaveFileDialog.h"
#include "edit/SceneDialog.h"

#include <gtest/gtest.h>

namespace DialogTest {
namespace {

using StandInDialogTest = DialogFixture;

// Runs each dialog against a hook that plays the user: it reads titles, labels and starting
// values, types into the edits by position, and sends command 6 or the Enter key to accept. The
// hook must be set before the dialog is shown, and what it sees is kept in locals that are checked
// once the dialog has returned. A refused value leaves the dialog open, so one hook can read the
// refusal from the tooltip, correct the field and accept in the same run. labelsOf collects the
// text of the static controls, which shows which rows a dialog built.
std::vector<std::wstring> labelsOf(const DialogWindow& dialog)
{
    std::vector<std::wstring> labels;
    for (const DialogWindow::ControlInfo& control : controlsOf(dialog, L"Static", 0))
        labels.push_back(control.text);
    return labels;
}

TEST_F(StandInDialogTest, SceneSettingsAskAllFourPartsAndStoreTheListedFrameRate)
{
    Edit::EditService::SceneValues values{L"Root", 1920, 1080, 30, 1, 48000};
    std::vector<std::wstring> labels;
    std::vector<DialogWindow::Rect> sizes;
    std::int32_t fieldWidth = 0;
    std::wstring title;
    bool okButton = false;
    Script script = [&](DialogWindow& window) {
        title = window.getTitle();
        labels = labelsOf(window);
        okButton = window.findControl(6) != nullptr;
        const auto edits = editsOf(window);
        // The edits come in row order: name, width, height, frame rate, audio rate. The check also
        // guards the fixed indexes used below.
        ASSERT_EQ(edits.size(), 5u);
        sizes = {DialogWindow::controlRect(edits[0]), DialogWindow::controlRect(edits[1]),
                 DialogWindow::controlRect(edits[2])};
        fieldWidth = sizes[0].right - sizes[0].left;
        DialogWindow::setText(edits[0], L"Main");
        // The width, edit 1, is left alone on purpose: 1920 coming back shows that the field was
        // filled from the values passed in.
        DialogWindow::setText(edits[2], L"720");
        // The typed decimal has to be matched to a listed fraction. 30000 / 1001 is about
        // 29.97003, so the stored pair is 30000 and 1001, not 2997 and 100.
        DialogWindow::setText(edits[3], L"29.97");
        DialogWindow::setText(edits[4], L"44100");
        window.sendCommand(6);
    };
    DialogWindow::setTestHook(script);
    ASSERT_TRUE(Edit::showSceneValuesDialog(L"シーンの設定", values));

    EXPECT_EQ(title, L"シーンの設定");
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"名前", L"解像度", L"フレームレート", L"サンプリングレート"}));
    EXPECT_TRUE(okButton);
    // The two size fields: each (W - 4) / 2 wide, 4 pixels apart.
    ASSERT_EQ(sizes.size(), 3u);
    // Integer division drops a pixel when the full width is odd: 201 gives 98, and 98 + 4 + 98 is
    // 200. For that reason the checks cover the widths, the gap and the left edge, but not the
    // right edge.
    const std::int32_t half = (fieldWidth - 4) / 2;
    EXPECT_EQ(sizes[1].right - sizes[1].left, half);
    EXPECT_EQ(sizes[2].right - sizes[2].left, half);
    EXPECT_EQ(sizes[2].left, sizes[1].right + 4);
    EXPECT_EQ(sizes[1].left, sizes[0].left);

    EXPECT_EQ(values.name, L"Main");
    EXPECT_EQ(values.width, 1920);
    EXPECT_EQ(values.height, 720);
    EXPECT_EQ(values.rate, 30000);
    EXPECT_EQ(values.scale, 1001);
    EXPECT_EQ(values.audioRate, 44100);
}

TEST_F(StandInDialogTest, SceneSizeOutsideItsRangeIsRefusedAndTheDialogStays)
{
    Edit::EditService::SceneValues values{L"Root", 1920, 1080, 30, 1, 48000};
    // Without the name row there is one label less and the edits move up by one, so edit 0 is now
    // the width.
    values.askName = false;
    std::vector<std::wstring> labels;
    bool open = false;
    Window::ToolTips::Tip tip;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        labels = labelsOf(window);
        // 31 is one below the smallest size allowed, so this tests the edge of the range.
        DialogWindow::setText(editsOf(window).at(0), L"31");
        window.sendCommand(6);
        open = !window.isEnded();
        tip = Window::ToolTips::current();
    });
    // The hook sends nothing after the refusal, so the dialog is never accepted: it reports false
    // and the caller's width stays 1920.
    EXPECT_FALSE(Edit::showSceneValuesDialog(L"プロジェクトを新規作成", values));
    EXPECT_TRUE(open);
    EXPECT_EQ(tip.text, L"値が不正です (32 - 16384)");
    EXPECT_TRUE(tip.visible);
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"解像度", L"フレームレート", L"サンプリングレート"}));
    EXPECT_EQ(values.width, 1920);
}

TEST_F(StandInDialogTest, SequenceWriterSettingsStoreTheChosenEntryAndQuality)
{
    Dialog::ImageSaveSettingDialog dialog;
    dialog.title = L"連番ファイル出力";
    // Both starting values differ from what the hook chooses (0 becomes 1, 90 becomes 75), so a
    // dialog that failed to store them would be noticed.
    dialog.transparent = 0;
    dialog.quality = 90;
    std::wstring title;
    std::vector<std::wstring> entries;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        title = window.getTitle();
        Platform::WidgetHandle list = controlsOf(window, L"ComboBox", 0).at(0).widget;
        for (std::int32_t index = 0; index < DialogWindow::comboCount(list); ++index)
            entries.push_back(DialogWindow::comboItemText(list, index));
        // The entry's index is the stored value: entry 1, the second in the list, comes back as
        // transparent == 1.
        DialogWindow::comboSetCurSel(list, 1);
        DialogWindow::setText(editsOf(window).at(0), L"75");
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(title, L"連番ファイル出力");
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"なし", L"あり"}));
    EXPECT_EQ(dialog.transparent, 1);
    EXPECT_EQ(dialog.quality, 75);
}

TEST_F(StandInDialogTest, NumberDialogRefusesOutOfRangeAndTakesTheValue)
{
    Dialog::InputNumberDialog dialog;
    dialog.title = L"JPEGファイル出力";
    dialog.label = L"JPEG品質";
    dialog.minimum = 1;
    dialog.maximum = 100;
    dialog.value = 90;
    std::wstring shown;
    std::wstring refusal;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        Platform::WidgetHandle field = editsOf(window).at(0);
        // The starting value is shown with six decimals even when it is whole, while the bounds in
        // the refusal text below carry none.
        shown = DialogWindow::getText(field);
        DialogWindow::setText(field, L"0");
        // Enter inside the field accepts just as the OK command does. 0 is under the minimum of 1,
        // so the dialog stays and the same field handle can be used again.
        window.sendKey(field, kReturn, L"\r");
        refusal = Window::ToolTips::current().text;
        DialogWindow::setText(field, L"55.5");
        window.sendKey(field, kReturn, L"\r");
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(shown, L"90.000000");
    EXPECT_EQ(refusal, L"値が不正です (1 - 100)");
    // 55.5 has an exact binary form, so it can be compared without a tolerance. It also shows that
    // fractions are kept, although both bounds are whole numbers.
    EXPECT_EQ(dialog.value, 55.5);
}

TEST_F(StandInDialogTest, TextDialogRefusesAnEmptyRequiredName)
{
    Dialog::InputStringDialog dialog;
    dialog.title = L"シーン名を変更";
    dialog.text = L"Scene 1";
    // This flag is what makes the empty text below a refusal; the message names a required field,
    // not a range.
    dialog.required = true;
    std::wstring refusal;
    std::vector<std::wstring> labels;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        labels = labelsOf(window);
        Platform::WidgetHandle field = editsOf(window).at(0);
        DialogWindow::setText(field, L"");
        window.sendKey(field, kReturn, L"\r");
        // The tooltip is read before the second Enter, while the refusal is still the latest thing
        // that happened.
        refusal = Window::ToolTips::current().text;
        DialogWindow::setText(field, L"Intro");
        window.sendKey(field, kReturn, L"\r");
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"名前"}));
    EXPECT_EQ(refusal, L"必須項目です");
    EXPECT_EQ(dialog.text, L"Intro");
}

TEST_F(StandInDialogTest, TempoGridDialogAsksItsThreeValues)
{
    Dialog::GridTempDialog dialog;
    std::vector<std::wstring> labels;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        labels = labelsOf(window);
        const auto edits = editsOf(window);
        DialogWindow::setText(edits.at(0), L"128.5");
        DialogWindow::setText(edits.at(1), L"3");
        // A negative offset is valid. 128.5 and -1.25 are both exact as floats, so the plain
        // equality checks below hold.
        DialogWindow::setText(edits.at(2), L"-1.25");
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"テンポ", L"拍子", L"基準時間"}));
    EXPECT_EQ(dialog.tempo, 128.5f);
    EXPECT_EQ(dialog.beat, 3);
    EXPECT_EQ(dialog.offset, -1.25f);
}

TEST_F(StandInDialogTest, GridDialogsAskTheirFieldsAndRefuseValuesOutOfRange)
{
    Dialog::GridCameraDialog camera;
    std::vector<std::wstring> labels;
    std::wstring refusal;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        labels = labelsOf(window);
        const auto edits = editsOf(window);
        DialogWindow::setText(edits.at(0), L"0.5");
        // The range is typed before the first, refused attempt and not again, so 2500 in the
        // result shows that a refusal keeps what the other fields hold.
        DialogWindow::setText(edits.at(1), L"2500");
        window.sendCommand(6);
        refusal = Window::ToolTips::current().text;
        DialogWindow::setText(edits.at(0), L"50");
        window.sendCommand(6);
    });
    ASSERT_TRUE(camera.show());
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"表示間隔", L"表示範囲"}));
    EXPECT_EQ(refusal, L"値が不正です (1 - 10000)");
    EXPECT_EQ(camera.step, 50.0f);
    EXPECT_EQ(camera.range, 2500.0f);

    Dialog::GridDialog grid;
    grid.xAxes = L"10";
    // The second hook writes to the same labels and refusal variables, so the camera dialog's
    // checks have to come before this point.
    DialogWindow::setTestHook([&](DialogWindow& window) {
        labels = labelsOf(window);
        const auto edits = editsOf(window);
        // 7 is one below the grid's own minimum of 8; the camera dialog's minimum of 1 does not
        // apply here.
        DialogWindow::setText(edits.at(0), L"7");
        window.sendCommand(6);
        refusal = Window::ToolTips::current().text;
        DialogWindow::setText(edits.at(0), L"64");
        DialogWindow::setText(edits.at(1), L"32");
        // Edit 2, the X axes, is skipped: its starting text "10" has to come back unchanged, while
        // the Y axes take a comma-separated list with a negative entry.
        DialogWindow::setText(edits.at(3), L"-5,20");
        window.sendCommand(6);
    });
    ASSERT_TRUE(grid.show());
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"横幅", L"縦幅", L"任意X軸", L"任意Y軸"}));
    EXPECT_EQ(refusal, L"値が不正です (8 - 10000)");
    EXPECT_EQ(grid.width, 64);
    EXPECT_EQ(grid.height, 32);
    EXPECT_EQ(grid.xAxes, L"10");
    EXPECT_EQ(grid.yAxes, L"-5,20");
}

TEST_F(StandInDialogTest, LogSettingsOfferTheFiveLevelsAndTakeTheCountsWithinTheirRanges)
{
    Dialog::LogSettingDialog dialog;
    std::wstring title;
    std::vector<std::wstring> labels;
    std::vector<std::wstring> entries;
    std::wstring shownLevel;
    std::vector<std::wstring> refusals;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        title = window.getTitle();
        labels = labelsOf(window);
        const auto lists = controlsOf(window, L"ComboBox", 0);
        Platform::WidgetHandle view = lists.at(0).widget;
        for (std::int32_t index = 0; index < DialogWindow::comboCount(view); ++index)
            entries.push_back(DialogWindow::comboItemText(view, index));
        // Read before the selections change, so this is the level a fresh dialog offers: INFO,
        // index 2 in the list.
        shownLevel = DialogWindow::comboItemText(view, DialogWindow::comboGetCurSel(view));
        // The three lists stand for the view, file and debugger levels in that order. They get
        // different indexes (0, 4, 3), so a mix-up between them would show in the results.
        DialogWindow::comboSetCurSel(lists.at(0).widget, 0);
        DialogWindow::comboSetCurSel(lists.at(1).widget, 4);
        DialogWindow::comboSetCurSel(lists.at(2).widget, 3);
        // Each count refuses its bounds' neighbours, one at a time.
        const auto edits = editsOf(window);
        const std::pair<std::size_t, const wchar_t*> refused[] = {{0, L"0"}, {0, L"10001"}, {1, L"101"}};
        for (const auto& [edit, text] : refused) {
            // The edit that is not under test gets a valid count, so the refusal can come from the
            // other one alone. For {1, "101"} the edits hold 10000 and 101, and the message has to
            // name the range 1 - 100.
            DialogWindow::setText(edits.at(0), edit == 0 ? text : L"10000");
            DialogWindow::setText(edits.at(1), edit == 1 ? text : L"1");
            window.sendCommand(6);
            // A wrongly accepted count is recorded as "ended", so it shows up as a mismatch in the
            // list of refusals instead of passing unnoticed.
            refusals.push_back(window.isEnded() ? L"ended" : Window::ToolTips::current().text);
        }
        // Both upper bounds are themselves allowed: 10000 and 100 are accepted here, where 10001
        // and 101 were refused.
        DialogWindow::setText(edits.at(0), L"10000");
        DialogWindow::setText(edits.at(1), L"100");
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(title, L"ログの設定");
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"ログウィンドウの表示対象レベル", L"ログファイルの記録対象レベル",
                                                 L"OutputDebugStringの出力対象レベル", L"ログウィンドウの最大行数",
                                                 L"ログファイルの最大ファイル数"}));
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"NONE", L"VERBOSE", L"INFO", L"WARN", L"ERROR"}));
    EXPECT_EQ(shownLevel, L"INFO");
    EXPECT_EQ(refusals, (std::vector<std::wstring>{L"値が不正です (1 - 10000)", L"値が不正です (1 - 10000)",
                                                   L"値が不正です (1 - 100)"}));
    EXPECT_EQ(dialog.viewLogLevel, 0);
    EXPECT_EQ(dialog.fileLogLevel, 4);
    EXPECT_EQ(dialog.debuggerLogLevel, 3);
    EXPECT_EQ(dialog.maxViewLine, 10000);
    EXPECT_EQ(dialog.maxFileNum, 100);
}

TEST_F(StandInDialogTest, LevelMeterThresholdsAreIntegersFromMinusSixtyToZero)
{
    Dialog::LevelMeterDialog dialog;
    std::wstring title;
    std::vector<std::wstring> labels;
    std::wstring refusal;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        title = window.getTitle();
        labels = labelsOf(window);
        const auto edits = editsOf(window);
        // 1 is the first integer above the upper bound of 0, so it is refused.
        DialogWindow::setText(edits.at(0), L"1");
        window.sendCommand(6);
        refusal = Window::ToolTips::current().text;
        // Edit 0 is the red threshold and edit 1 the yellow one. Different values, -6 and -24,
        // show that the two are not swapped on the way back.
        DialogWindow::setText(edits.at(0), L"-6");
        DialogWindow::setText(edits.at(1), L"-24");
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(title, L"音量レベルメーターの設定");
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"音量レベル(赤)のしきい値 [dB]", L"音量レベル(黄)のしきい値 [dB]"}));
    EXPECT_EQ(refusal, L"値が不正です (-60 - 0)");
    EXPECT_EQ(dialog.thresholdRed, -6);
    EXPECT_EQ(dialog.thresholdYellow, -24);
}

} // namespace
} // namespace DialogTest
