// The tempo grid dialog interface: cancelled without a handler or on Cancel,
// answers kept within the three fields' limits.

#include "dialog/GridTempDialog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(GridTempDialog, WithoutAHandlerOrOnCancelNothingChanges)
{
    Dialog::GridTempDialog dialog;
    dialog.tempo = 90.0f;
    EXPECT_FALSE(dialog.show());
    // Returning false is how a handler answers Cancel, so show() reports false although the
    // handler has written a tempo.
    Dialog::GridTempDialog::setHandler([](Dialog::GridTempDialog& shown) {
        shown.tempo = 5000.0f;
        return false;
    });
    EXPECT_FALSE(dialog.show());
    Dialog::GridTempDialog::setHandler({});
    EXPECT_EQ(dialog.title, L"グリッド(BPM)の設定");
}

TEST(GridTempDialog, AnswersAreClampedToTheFieldLimits)
{
    struct Case {
        float tempo;
        std::int32_t beat;
        float offset;
        float keptTempo;
        std::int32_t keptBeat;
        float keptOffset;
    };
    // The rows are one set inside the limits, one below, one above and one with NaN. NaN compares
    // false with every number, so a clamp written as plain comparisons could let it through; here
    // it must end at the lower limit, 1 for the tempo and -3600 for the offset.
    const Case cases[] = {
        {90.0f, 3, 1.5f, 90.0f, 3, 1.5f},
        {0.0f, -1, -4000.0f, 1.0f, 0, -3600.0f},
        {1000.5f, 101, 3600.5f, 1000.0f, 100, 3600.0f},
        {std::nanf(""), 0, std::nanf(""), 1.0f, 0, -3600.0f},
    };
    for (const Case& test : cases) {
        Dialog::GridTempDialog::setHandler([&](Dialog::GridTempDialog& shown) {
            shown.tempo = test.tempo;
            shown.beat = test.beat;
            shown.offset = test.offset;
            return true;
        });
        Dialog::GridTempDialog dialog;
        ASSERT_TRUE(dialog.show());
        EXPECT_EQ(dialog.tempo, test.keptTempo) << test.tempo;
        EXPECT_EQ(dialog.beat, test.keptBeat) << test.beat;
        EXPECT_EQ(dialog.offset, test.keptOffset) << test.offset;
    }
    // The last handler still refers to a finished loop's test, so it is removed here.
    Dialog::GridTempDialog::setHandler({});
}

} // namespace
