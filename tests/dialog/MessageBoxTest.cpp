/*
 * Checks both routes of a message box request: an installed sink records it and supplies the
 * answer, and with no sink a call from another thread returns failure.
 */
#include "platform/MessageBox.h"

#include "event/MainLoopSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Platform::MessageBox;

TEST(MessageBoxTest, SinkAnswersInsteadOfTheRealBox)
{
    MainLoopTest::MessageBoxRecorder boxes(MessageBox::kAnswerNo);
    const int answer = MessageBox::show(
        {"Vomira Skorva2", "続けますか？", MessageBox::kYesNo | MessageBox::kIconQuestion, true, {}, {}});
    EXPECT_EQ(answer, MessageBox::kAnswerNo);
    const auto shown = boxes.requests();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "続けますか？");
    // The style reaches the sink as the combined yes/no and question icon bits.
    EXPECT_EQ(shown[0].style, 0x24u);
    EXPECT_TRUE(shown[0].ownedByMainWindow);
}

TEST(MessageBoxTest, RealBoxOffTheMainThreadFailsWithoutShowing)
{
    // Without the sink the call takes the real route; the test sink is installed again before the
    // result is checked.
    MessageBox::setSink(nullptr);
    int answer = -1;
    std::thread other([&] { answer = MessageBox::show({"title", "text", MessageBox::kOk, false, {}, {}}); });
    other.join();
    MainLoopTest::installUnexpectedBoxSink();
    EXPECT_EQ(answer, MessageBox::kFailed);
}

} // namespace
