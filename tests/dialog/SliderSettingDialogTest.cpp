// The slider dialog of the setting window run for real: its two fields,
// the sensitivity's range (1 .. 1000, refused outside it with the dialog
// left open) and the values it hands back after OK.

#include "DialogTestSupport.h"

#include "dialog/DialogItems.h"
#include "dialog/SliderSettingDialog.h"

#include <gtest/gtest.h>

namespace DialogTest {
namespace {

using SliderSettingDialogTest = DialogFixture;

// Drives the slider settings through a generic dialog template rather than a window of their own.
// The settings object adds its fields to the template with addFields, the template runs them, and
// takeFields copies the answers back. The returned Fields handles tie the steps together: they
// expose the starting values before the run, give the hook its controls during it, and are read
// back after an accepted run.
TEST_F(SliderSettingDialogTest, FieldsOfferTheThreeBasesAndTheSensitivity)
{
    Dialog::SliderSettingDialog values;
    values.moveMode = 2;
    values.moveRatio = 250;
    Dialog::DialogTemplate dialog(Dialog::SliderSettingDialog::kTitle);
    const Dialog::SliderSettingDialog::Fields fields = values.addFields(dialog);
    EXPECT_EQ(fields.mode->label, L"スライダーの移動量の基準");
    EXPECT_EQ(fields.mode->entries, (std::vector<std::wstring>{L"固定の移動量", L"数値の範囲とスクリーンの幅",
                                                               L"数値の範囲とスライダーの幅"}));
    EXPECT_EQ(fields.mode->selected, 2);
    EXPECT_EQ(fields.ratio->label, L"スライダーの移動量の感度");
    EXPECT_EQ(fields.ratio->value, 250);
}

TEST_F(SliderSettingDialogTest, OkTakesBothFieldsAndRefusesASensitivityOutsideOneToThousand)
{
    struct Case {
        const wchar_t* text;
        bool accepted;
    };
    for (const Case c : {Case{L"1001", false}, Case{L"0", false}, Case{L"1000", true}, Case{L"1", true}}) {
        SCOPED_TRACE(System::toUtf8String(c.text));
        Dialog::SliderSettingDialog values;
        values.moveMode = 2;
        Dialog::DialogTemplate dialog(Dialog::SliderSettingDialog::kTitle);
        const Dialog::SliderSettingDialog::Fields fields = values.addFields(dialog);
        // A tip left by an earlier case would satisfy the visibility check below, so each case
        // starts with none showing.
        Window::ToolTips::hide();
        bool ended = false;
        const bool accepted = run(dialog, [&](DialogWindow& window) {
            DialogWindow::comboSetCurSel(fields.mode->control, 0);
            DialogWindow::setText(fields.ratio->control, c.text);
            window.sendCommand(Dialog::DialogTemplate::kCommandOk);
            // Read inside the hook, straight after the command: a refused value must leave the
            // window open at that moment, whatever closes it later.
            ended = window.isEnded();
        });
        EXPECT_EQ(ended, c.accepted);
        EXPECT_EQ(accepted, c.accepted);
        if (accepted) {
            // Fields are taken after an accepted run alone. The mode started at 2 and the combo
            // was set to 0, so reading 0 proves the value came from the control.
            values.takeFields(fields);
            EXPECT_EQ(values.moveRatio, std::stoi(System::toUtf8String(c.text)));
            EXPECT_EQ(values.moveMode, 0);
        } else {
            EXPECT_TRUE(Window::ToolTips::current().visible);
        }
    }
}

} // namespace
} // namespace DialogTest
