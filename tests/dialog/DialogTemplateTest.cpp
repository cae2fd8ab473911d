// The dialog framework: the layout of fields, labels and buttons, where the
// dialog opens, which commands submit or cancel it, the OK button modes, the
// button records, a refused field, the title cut, and exceptions that end the
// dialog instead of crossing the toolkit's loop.

#include "DialogTestSupport.h"

#include "dialog/DialogItems.h"
#include "dialog/ErrorDialog.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace DialogTest {
namespace {

// Its width is measured in the open dialog instead of written down, so the expected positions
// follow whatever font the machine uses.
constexpr const wchar_t* kLabel = L"サンプリングレート";

// A snapshot copied out while the script runs, because the checks come after create has returned
// and the dialog is no longer open.
struct Layout {
    std::int32_t labelWidth = 0; // Wl
    std::int32_t line = 0;       // L
    DialogWindow::Size client;
    DialogWindow::Rect window;
    std::vector<DialogWindow::ControlInfo> labels;
    DialogWindow::Rect field;
    Platform::WidgetHandle okButton = nullptr;
    DialogWindow::Rect ok;
};

// Must be called from inside the script. The okButton handle is null when no control has id 6, so
// ok means something only after a test has checked that handle.
Layout readLayout(const DialogWindow& dialog, Platform::WidgetHandle field)
{
    Layout layout;
    layout.labelWidth = dialog.textExtent(kLabel).width;
    // One row is the text height plus 4: a text 16 pixels high gives a row of 20.
    layout.line = dialog.textExtent(L"!#@/").height + 4;
    layout.client = dialog.getClientSize();
    layout.window = dialog.windowRect();
    layout.labels = controlsOf(dialog, L"Static", 0);
    layout.field = DialogWindow::controlRect(field);
    layout.okButton = dialog.findControl(6);
    layout.ok = DialogWindow::controlRect(layout.okButton);
    return layout;
}

using DialogTemplateTest = DialogFixture;

// The script sends no command of its own, and a dialog left open is cancelled, so a true result
// from run can only come from the Enter key.
TEST_F(DialogTemplateTest, OneLineFieldOpensAtTheCursorWithoutOkButtonAndEndsWithEnter)
{
    Dialog::DialogTemplate dialog(L"title");
    auto* field = dialog.addItem<Dialog::DialogItemInteger>(kLabel, 5, 0, 100);
    Layout layout;
    ASSERT_TRUE(run(dialog, [&](DialogWindow& window) {
        layout = readLayout(window, field->control);
        DialogWindow::setText(field->control, L"42");
        window.sendKey(field->control, kReturn, L"\r");
    }));
    EXPECT_EQ(field->value, 42);

    // With a label 100 wide and a row of 20, the client area is 300 + 24 + 100 + 8 = 432 by 44.
    // The label covers 12 to 112, a gap of 8 follows, and the field covers 120 to 420, which
    // leaves 12 on the right.
    const std::int32_t wl = layout.labelWidth;
    const std::int32_t l = layout.line;
    EXPECT_EQ(layout.client.width, 300 + 24 + wl + 8);
    EXPECT_EQ(layout.client.height, 24 + l);
    EXPECT_EQ(layout.okButton, nullptr);
    ASSERT_EQ(layout.labels.size(), 1u);
    EXPECT_EQ(layout.labels[0].text, kLabel);
    EXPECT_EQ(layout.labels[0].rect.left, 12);
    EXPECT_EQ(layout.labels[0].rect.top, 12);
    EXPECT_EQ(layout.field.left, wl + 20);
    EXPECT_EQ(layout.field.top, 12);
    EXPECT_EQ(layout.field.right - layout.field.left, 300);
    EXPECT_EQ(layout.field.bottom - layout.field.top, l);
    // The cursor (150, 130) lies well inside the owner.
    EXPECT_EQ(layout.window.left, 150);
    EXPECT_EQ(layout.window.top, 130);
}

// The dialog opens with its top left corner at the cursor and is pulled back only where it would
// pass the owner's right or bottom edge. Each axis is decided by itself.
TEST_F(DialogTemplateTest, AnchorNearTheOwnersEdgeMovesTheDialogInsideOnlyThere)
{
    // The owner's inside spans (100, 100) .. (900, 700); its frame, where
    // the window system draws one, lies around that.
    DialogWindow::Rect ownerRect;
    ASSERT_TRUE(DialogWindow::ownerRect(owner(), ownerRect));
    struct Case {
        std::int32_t cursorX, cursorY;
        bool keptRight, keptBottom;
    };
    // The cursor at x 20 or y 5 lies outside the owner, yet that coordinate is kept as it is:
    // there is no pull towards the left or top edge.
    for (const Case& example : {Case{880, 690, true, true}, Case{20, 690, false, true}, Case{880, 5, true, false}}) {
        DialogWindow::setCursorPos(example.cursorX, example.cursorY);
        Dialog::DialogTemplate dialog(L"title");
        auto* field = dialog.addItem<Dialog::DialogItemInteger>(kLabel, 5, 0, 100);
        Layout layout;
        // The result is dropped on purpose: this script only measures and leaves the dialog open,
        // so it is always cancelled.
        run(dialog, [&](DialogWindow& window) { layout = readLayout(window, field->control); });
        const std::int32_t width = layout.window.right - layout.window.left;
        const std::int32_t height = layout.window.bottom - layout.window.top;
        // If the owner's right edge is 900 and the dialog is 450 wide, a cursor at 880 gives a
        // left side of 450. The outer rectangles are compared on both sides, so frames are
        // included.
        EXPECT_EQ(layout.window.left, example.keptRight ? ownerRect.right - width : example.cursorX) << example.cursorX;
        EXPECT_EQ(layout.window.top, example.keptBottom ? ownerRect.bottom - height : example.cursorY)
            << example.cursorY;
    }
}

// Runs the same dialog with the setting off and on. The layout must be equal in both passes; only
// the effect of Enter differs.
TEST_F(DialogTemplateTest, OkButtonModeOneCentresTheDialogAndEnterSubmitsOnlyWhenEnabled)
{
    for (const std::int32_t enterSubmit : {0, 1}) {
        setting->enableEnterSubmit = enterSubmit;
        Dialog::DialogTemplate dialog(L"title");
        dialog.okButtonMode = Dialog::DialogTemplate::kOkButtonAlways;
        auto* field = dialog.addItem<Dialog::DialogItemInteger>(kLabel, 5, 0, 100);
        Layout layout;
        bool endedByEnter = false;
        const bool accepted = run(dialog, [&](DialogWindow& window) {
            layout = readLayout(window, field->control);
            window.sendKey(field->control, kReturn, L"\r");
            // Read before command 6 is sent. Both passes end accepted, so this flag is what tells
            // whether Enter or the command ended the dialog.
            endedByEnter = window.isEnded();
            if (!endedByEnter)
                window.sendCommand(6);
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(endedByEnter, enterSubmit == 1);

        const std::int32_t l = layout.line;
        ASSERT_NE(layout.okButton, nullptr);
        // With a row of 20 and a client width of 432, the button starts at 432 - 80 - 12 = 340 and
        // covers 44 to 64 vertically, which leaves 12 below it in a client height of 76. The lower
        // bound of 12 keeps the button inside a narrow dialog.
        EXPECT_EQ(layout.ok.left, std::max(layout.client.width - 4 * l - 12, 12));
        EXPECT_EQ(layout.ok.top, 24 + l);
        EXPECT_EQ(layout.ok.right - layout.ok.left, 4 * l);
        EXPECT_EQ(layout.ok.bottom - layout.ok.top, l);
        EXPECT_EQ(layout.client.height, 36 + 2 * l);
        const std::int32_t width = layout.window.right - layout.window.left;
        const std::int32_t height = layout.window.bottom - layout.window.top;
        // Centred on the owner's inside, not at the cursor: a dialog 450 wide starts at (1000 -
        // 450) / 2 = 275.
        EXPECT_EQ(layout.window.left, (100 + 900 - width) / 2);
        EXPECT_EQ(layout.window.top, (100 + 700 - height) / 2);
    }
}

// The automatic mode depends on the number of fields: one field gives no button and no centring,
// two give both. The two other modes leave the button out even with two fields and differ only in
// the centring.
TEST_F(DialogTemplateTest, OkButtonByFieldCountAndMode)
{
    struct Case {
        int fields;
        std::uint32_t mode;
        bool okButton;
        bool centred;
    };
    const Case cases[] = {
        {1, Dialog::DialogTemplate::kOkButtonAuto, false, false},
        {2, Dialog::DialogTemplate::kOkButtonAuto, true, true},
        {2, Dialog::DialogTemplate::kOkButtonNever, false, false},
        {2, Dialog::DialogTemplate::kOkButtonNeverCentered, false, true},
    };
    for (const Case& example : cases) {
        Dialog::DialogTemplate dialog(L"title");
        dialog.okButtonMode = example.mode;
        for (int index = 0; index < example.fields; ++index)
            dialog.addItem<Dialog::DialogItemText>(L"名前", L"");
        bool okButton = false;
        // The control is looked up while the dialog is open, and hasOkButton is compared
        // afterwards, so the flag and the real button have to agree.
        run(dialog, [&](DialogWindow& window) { okButton = window.findControl(6) != nullptr; });
        EXPECT_EQ(okButton, example.okButton) << example.fields << " fields, mode " << example.mode;
        EXPECT_EQ(dialog.hasOkButton, example.okButton);
        EXPECT_EQ(dialog.centered, example.centred) << example.fields << " fields, mode " << example.mode;
    }
}

TEST_F(DialogTemplateTest, TitleKeepsSixtyThreeUnitsAndNeverHalfAPair)
{
    const std::wstring seventy(70, L'題');
    Dialog::DialogTemplate dialog(seventy);
    std::wstring shown;
    run(dialog, [&](DialogWindow& window) { shown = window.getTitle(); });
    EXPECT_EQ(shown, seventy.substr(0, 63));

    // A character beyond the basic plane that would be cut in half goes whole.
    const std::wstring paired = std::wstring(62, L'a') + L"\U0001F600" + L"b";
    // The character counts as two units. After 62 letters it would take units 63 and 64, so only
    // the letters stay; after 61 it ends exactly on unit 63 and is kept.
    EXPECT_EQ(Dialog::makeDialogTitle(paired), std::wstring(62, L'a'));
    EXPECT_EQ(Dialog::makeDialogTitle(std::wstring(61, L'a') + L"\U0001F600"), std::wstring(61, L'a') + L"\U0001F600");
}

// Command numbers start at 10000 and follow the order of addButton. A record without text still
// uses up its number, so the visible button is 10001.
TEST_F(DialogTemplateTest, ButtonRecordsRunTheirCallbacksWithOrWithoutAButton)
{
    Dialog::DialogTemplate dialog(L"title");
    dialog.addItem<Dialog::DialogItemText>(L"名前", L"");
    int hidden = 0;
    int shown = 0;
    dialog.addButton(L"", [&] { ++hidden; });
    dialog.addButton(L"参照", [&] { ++shown; });
    std::vector<DialogWindow::ControlInfo> buttons;
    std::int32_t line = 0;
    bool open = false;
    run(dialog, [&](DialogWindow& window) {
        line = window.textExtent(L"!#@/").height + 4;
        // Both numbers are searched and joined into one list, so a control wrongly made for the
        // empty record would raise the size to 2.
        buttons = controlsOf(window, L"Button", 10000);
        const auto second = controlsOf(window, L"Button", 10001);
        buttons.insert(buttons.end(), second.begin(), second.end());
        // The first callback is reached by its command number alone, as no control exists for it.
        // The second goes through a click on the real button.
        window.sendCommand(10000);
        DialogWindow::click(window.findControl(10001));
        open = !window.isEnded();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(buttons.size(), 1u) << "a record without text makes no button";
    EXPECT_EQ(buttons[0].id, 10001);
    // The first button of the bottom row: x 12, below the field row.
    EXPECT_EQ(buttons[0].rect.left, 12);
    // With a row of 20 the field covers 12 to 32 and the button starts at 44, two gaps of 6 below
    // it.
    EXPECT_EQ(buttons[0].rect.top, 12 + line + 6 + 6);
    EXPECT_EQ(buttons[0].rect.right - buttons[0].rect.left, 4 * line);
}

// Fields are taken over in order until one refuses. The first stores 10, the second rejects 200
// because its range ends at 100 and keeps 2, and the third is not reached, so it keeps 3 although
// 30 was typed.
TEST_F(DialogTemplateTest, RefusedFieldKeepsTheDialogOpenAndLaterFieldsUnchanged)
{
    Dialog::DialogTemplate dialog(L"title");
    auto* first = dialog.addItem<Dialog::DialogItemInteger>(L"a", 1, 0, 100);
    auto* refused = dialog.addItem<Dialog::DialogItemInteger>(L"b", 2, 0, 100);
    auto* later = dialog.addItem<Dialog::DialogItemInteger>(L"c", 3, 0, 100);
    bool openAfterOk = false;
    const bool accepted = run(dialog, [&](DialogWindow& window) {
        DialogWindow::setText(first->control, L"10");
        DialogWindow::setText(refused->control, L"200");
        DialogWindow::setText(later->control, L"30");
        window.sendCommand(6);
        openAfterOk = !window.isEnded();
        // Cancelling does not roll back what the failed submit already stored: the first field
        // still holds 10 afterwards.
        window.sendCommand(2);
    });
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(first->value, 10);
    EXPECT_EQ(refused->value, 2);
    EXPECT_EQ(later->value, 3);
}

TEST_F(DialogTemplateTest, CreateHidesTheTipAndStopsPlaybackFirst)
{
    int stops = 0;
    Dialog::ErrorDialogHooks hooks;
    hooks.stopPlayback = [&] { ++stops; };
    Dialog::setErrorDialogHooks(std::move(hooks));
    // The tip has to be up before create runs, otherwise finding it hidden inside the loop would
    // prove nothing.
    Window::ToolTips::show(10, 10, L"tip", 0);
    Dialog::DialogTemplate dialog(L"title");
    dialog.addItem<Dialog::DialogItemText>(L"名前", L"");
    bool tipVisible = true;
    int stopsInside = 0;
    run(dialog, [&](DialogWindow&) {
        tipVisible = Window::ToolTips::current().visible;
        // Copied inside the script to show that playback was already stopped when the loop reached
        // it, not merely by the time create returned.
        stopsInside = stops;
    });
    // The hook holds a reference to the local counter and the fixture does not reset these hooks,
    // so the test removes them itself.
    Dialog::setErrorDialogHooks({});
    EXPECT_FALSE(tipVisible);
    EXPECT_EQ(stopsInside, 1);
}

class ThrowingDialog : public Dialog::DialogTemplate {
public:
    using DialogTemplate::DialogTemplate;
    bool procMessage(DialogWindow&, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override
    {
        // Only the low 16 bits are compared with the command number; whatever the upper bits carry
        // is ignored.
        if (message == DialogWindow::kCommand && (wParam & 0xFFFF) == 77)
            throw std::runtime_error("from procMessage");
        return false;
    }
};

// Three sources are tried: a button callback, procMessage and the creation of a field. In each
// case the exception must come out of create with its type kept.
TEST_F(DialogTemplateTest, ExceptionsEndTheDialogCancelledAndLeaveCreate)
{
    {
        Dialog::DialogTemplate dialog(L"title");
        dialog.addItem<Dialog::DialogItemText>(L"名前", L"");
        dialog.addButton(L"x", [] { throw std::runtime_error("from a button"); });
        bool endedByThrow = false;
        EXPECT_THROW(
            {
                try {
                    run(dialog, [&](DialogWindow& window) {
                        window.sendCommand(10000);
                        // Reached only because sendCommand returns normally: the exception is held
                        // back there, the dialog is marked as ended, and the throw happens again
                        // when create leaves.
                        endedByThrow = window.isEnded();
                    });
                } catch (const std::runtime_error& error) {
                    EXPECT_STREQ(error.what(), "from a button");
                    // Thrown again so that EXPECT_THROW outside still sees it; the inner catch is
                    // there only to compare the text.
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_TRUE(endedByThrow);
    }
    {
        ThrowingDialog dialog(L"title");
        dialog.addItem<Dialog::DialogItemText>(L"名前", L"");
        // The throw skips the line in run that clears the script. The next run replaces it, and
        // the fixture's destructor clears the last one.
        EXPECT_THROW(run(dialog, [](DialogWindow& window) { window.sendCommand(77); }), std::runtime_error);
    }
    {
        // A field class without its own create is a programming error.
        Dialog::DialogTemplate dialog(L"title");
        dialog.addItem<Dialog::DialogItem>(L"名前");
        EXPECT_THROW(run(dialog, [](DialogWindow&) {}), std::runtime_error);
    }
}

// The item brings its own pair of buttons, so the dialog mode is one that adds no OK button.
// Command 6 accepts, 2 cancels, and 1 leaves the dialog open.
TEST_F(DialogTemplateTest, ConfirmButtonsSizeThemselvesAndEndTheDialogTheirWay)
{
    for (const std::uint32_t command : {6u, 2u, 1u}) {
        Dialog::DialogTemplate dialog(L"title");
        dialog.okButtonMode = Dialog::DialogTemplate::kOkButtonNeverCentered;
        auto* confirm =
            dialog.addItem<Dialog::DialogItemConfirmButton>(L"このファイルを信頼して使用する", L"使用しない");
        std::int32_t okWidth = 0;
        std::int32_t okHeight = 0;
        std::int32_t cancelWidth = 0;
        std::vector<DialogWindow::ControlInfo> okIds;
        DialogWindow::Rect cancel;
        DialogWindow::Size client;
        DialogWindow::Rect window;
        bool ended = false;
        const bool accepted = run(dialog, [&](DialogWindow& dialogWindow) {
            const DialogWindow::Size ok = dialogWindow.textExtent(L"このファイルを信頼して使用する");
            okWidth = ok.width;
            okHeight = ok.height;
            cancelWidth = dialogWindow.textExtent(L"使用しない").width;
            okIds = controlsOf(dialogWindow, L"Button", 6);
            cancel = DialogWindow::controlRect(confirm->cancelButton);
            client = dialogWindow.getClientSize();
            window = dialogWindow.windowRect();
            dialogWindow.sendCommand(command);
            // Commands 2 and 1 both give a false result, since a dialog left open is cancelled
            // after the script. This flag separates them.
            ended = dialogWindow.isEnded();
        });
        EXPECT_EQ(accepted, command == 6);
        EXPECT_EQ(ended, command != 1) << "Enter is ignored in mode 3";
        // With text widths of 200 for confirm and 50 for cancel, buttonWidth is 82 and the item is
        // 200 + 32 + 164 = 396 wide.
        EXPECT_EQ(confirm->buttonWidth, cancelWidth + 32);
        EXPECT_EQ(confirm->width, okWidth + 32 + 2 * confirm->buttonWidth);
        EXPECT_EQ(confirm->height, okHeight + 16);
        ASSERT_EQ(okIds.size(), 1u) << "only the confirm button carries command 6";
        EXPECT_EQ(okIds[0].widget, confirm->okButton);
        EXPECT_TRUE(okIds[0].bold);
        EXPECT_EQ(cancel.right, client.width - 12);
        EXPECT_EQ(cancel.right - cancel.left, confirm->buttonWidth);
        EXPECT_EQ(window.left, (100 + 900 - (window.right - window.left)) / 2);
    }
}

TEST_F(DialogTemplateTest, BorderedStaticMeasuresEightPixelsHigher)
{
    Dialog::DialogTemplate dialog(L"title");
    auto* plain = dialog.addItem<Dialog::DialogItemStatic>(L"C:\\plugin\\a.vof2");
    auto* bordered = dialog.addItem<Dialog::DialogItemStatic>(L"C:\\plugin\\a.vof2");
    // Style and icon are set before run because the items are measured while the dialog is
    // created.
    bordered->extraStyle = DialogWindow::kStyleBorder;
    auto* icon = dialog.addItem<Dialog::DialogItemStatic>(L"!");
    icon->warningIcon = true;
    // The empty script is enough: creating the dialog fills in the sizes, and they stay readable
    // in the items after it has closed.
    run(dialog, [](DialogWindow&) {});
    EXPECT_GT(plain->height, 0);
    EXPECT_EQ(bordered->height, plain->height + 8);
    EXPECT_EQ(icon->iconSize, 32);
    EXPECT_GE(icon->height, 32);
}

} // namespace
} // namespace DialogTest
