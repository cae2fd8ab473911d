// The one-line text dialog interface: cancelled without a handler, an empty
// required text refused with the dialog left open, an optional one accepted.

#include "dialog/InputStringDialog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The handler belongs to the dialog class, not to one dialog, and the handlers here refer to
// locals of their test. Clearing it in a destructor also covers a test that a fatal assertion
// leaves early.
struct HandlerReset {
    ~HandlerReset() { Dialog::InputStringDialog::setHandler({}); }
};

TEST(InputStringDialog, WithoutAHandlerOrOnCancelItCountsAsCancelled)
{
    HandlerReset reset;
    Dialog::InputStringDialog dialog;
    dialog.text = L"Layer 1";
    EXPECT_FALSE(dialog.show());
    // The false return means Cancel, so show() must report false even though the handler has
    // changed the text.
    Dialog::InputStringDialog::setHandler([](Dialog::InputStringDialog& shown) {
        shown.text = L"changed";
        return false;
    });
    EXPECT_FALSE(dialog.show());
}

TEST(InputStringDialog, ARequiredEmptyTextIsRefusedAndTheDialogStaysOpen)
{
    HandlerReset reset;
    struct Call {
        std::wstring refusal;
        std::int32_t milliseconds;
    };
    std::vector<Call> calls;
    Dialog::InputStringDialog::setHandler([&](Dialog::InputStringDialog& shown) {
        // The refusal is copied at the start of each call because show() clears it again once a
        // text is accepted.
        calls.push_back({shown.refusal, shown.refusalMilliseconds});
        // Both calls return true, so it is show() that turns the empty first answer down and calls
        // the handler again. The first call sees no refusal; the second sees the message with its
        // 3000 milliseconds.
        shown.text = calls.size() == 1 ? L"" : L"bookmark";
        return true;
    });
    Dialog::InputStringDialog dialog;
    dialog.required = true;
    dialog.text = L"start";
    ASSERT_TRUE(dialog.show());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].refusal, L"");
    EXPECT_EQ(calls[1].refusal, L"必須項目です");
    EXPECT_EQ(calls[1].milliseconds, 3000);
    EXPECT_EQ(dialog.text, L"bookmark");
    EXPECT_EQ(dialog.refusal, L"");
}

TEST(InputStringDialog, AnOptionalEmptyTextIsAccepted)
{
    HandlerReset reset;
    int calls = 0;
    Dialog::InputStringDialog::setHandler([&](Dialog::InputStringDialog& shown) {
        ++calls;
        shown.text.clear();
        return true;
    });
    Dialog::InputStringDialog dialog;
    // required is left at its default here, so the emptied text is taken at the first call and no
    // second one follows.
    dialog.text = L"Layer 1";
    EXPECT_TRUE(dialog.show());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dialog.text, L"");
}

} // namespace
