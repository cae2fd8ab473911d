// The length and number dialogs: cancelled where no dialog can show (no
// handler, no test hook, no user), answers kept within the fields' bounds.

#include "dialog/FrameLengthDialog.h"

#include <gtest/gtest.h>

namespace {

// show() answers false for both dialogs because no handler is set, and the 12 put into frames
// beforehand is still there, so a cancelled dialog leaves the caller's value alone.
TEST(FrameLengthDialog, WithoutAHandlerOrAUserItCountsAsCancelled)
{
    Dialog::FrameLengthDialog length;
    length.frames = 12;
    EXPECT_FALSE(length.show());
    EXPECT_EQ(length.frames, 12);
    Dialog::InputNumberDialog number;
    EXPECT_FALSE(number.show());
}

TEST(FrameLengthDialog, AnswersAreClampedToTheFieldBounds)
{
    struct Case {
        std::int32_t entered;
        std::int32_t kept;
    };
    // A value outside the bounds moves to the nearer one: -5 comes back as 0 and 2100000000 as
    // 2000000000, while the bounds themselves pass unchanged.
    const Case cases[] = {{-5, 0}, {0, 0}, {2000000000, 2000000000}, {2100000000, 2000000000}};
    for (const Case& test : cases) {
        Dialog::FrameLengthDialog::setHandler([&](Dialog::FrameLengthDialog& dialog) {
            dialog.frames = test.entered;
            return true;
        });
        Dialog::FrameLengthDialog dialog;
        EXPECT_TRUE(dialog.show());
        EXPECT_EQ(dialog.frames, test.kept) << test.entered;
    }
    // The handler refers to the loop's test by reference, so it must be gone before later code
    // shows a dialog.
    Dialog::FrameLengthDialog::setHandler({});

    Dialog::InputNumberDialog::setHandler([](Dialog::InputNumberDialog& dialog) {
        dialog.value = 1e12;
        return true;
    });
    Dialog::InputNumberDialog number;
    EXPECT_TRUE(number.show());
    // The 1e12 entered is cut to the largest signed 32-bit value.
    EXPECT_EQ(number.value, 2147483647.0);
    Dialog::InputNumberDialog::setHandler({});
}

} // namespace
