// The shared tool tip: its time-outs (timer, mouse, none), the text buffer,
// its placement at the cursor, beside a control and below a dialog's widget,
// the right-edge correction, and the exit callback. The tip window is a
// recording double except where a real widget is measured.
#include "window/ToolTips.h"

#include "event/EventService.h"
#include "platform/MainDispatcher.h"
#include "platform/SystemMetrics.h"
#include "platform/ToolTipWindow.h"
#include "system/Timer.h"
#include "window/WindowControl.h"

#include "event/MainLoopSupport.h"

#include "support/TestWidgets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr auto kTipLimit = std::chrono::seconds(20);

// Records what the tip framework asks of its window. The window is 200 × 20
// screen pixels; the virtual screen is 1920 × 1080.
struct Record {
    std::vector<std::wstring> texts;
    std::vector<std::pair<std::int32_t, std::int32_t>> moves;
    bool shown = false;
};

class RecordingWindow final : public Platform::ToolTipWindow {
public:
    explicit RecordingWindow(Record& record) : record_(record) {}
    void setText(const std::wstring& text) override { record_.texts.push_back(text); }
    void moveTo(std::int32_t x, std::int32_t y) override { record_.moves.emplace_back(x, y); }
    void setShown(bool shown) override { record_.shown = shown; }
    Rect windowRect() const override
    {
        const auto [x, y] = record_.moves.empty() ? std::pair<std::int32_t, std::int32_t>{0, 0} : record_.moves.back();
        return Rect{x, y, x + 200, y + 20};
    }
    Rect virtualScreen() const override { return Rect{0, 0, 1920, 1080}; }

private:
    Record& record_;
};

class ToolTipsTest : public ::testing::Test {
protected:
    ToolTipsTest() { Window::ToolTips::setWindow(std::make_unique<RecordingWindow>(record)); }
    ~ToolTipsTest() override { Window::ToolTips::setWindow(nullptr); }

    // Runs the main loop until the tip is hidden or the limit passes; true
    // when it was hidden. The watch posts its quit once and stops: a second
    // tick before the loop took the first quit would leave a quit queued,
    // which would end the next test's loop at once.
    static bool waitUntilHidden()
    {
        System::Timer watch;
        watch.set(10, [&watch] {
            if (!Window::ToolTips::current().visible) {
                watch.clear();
                Platform::MainDispatcher::postQuit(0);
            }
        });
        return MainLoopTest::runMainLoop(kTipLimit) == 0;
    }

    Record record;
};

class TipControl final : public Window::WindowControl {
public:
    using WindowControl::WindowControl;
    void procPaint() override {}
};

// ---------------------------------------------------------------- time-outs

TEST_F(ToolTipsTest, SameTextTwiceSendsOneTextUpdateAndShowsOnce)
{
    Window::ToolTips::show(10, 20, L"help", -1);
    Window::ToolTips::show(30, 40, L"help", -1);
    EXPECT_EQ(record.texts, std::vector<std::wstring>{L"help"});
    EXPECT_TRUE(record.shown);
    EXPECT_EQ(Window::ToolTips::current().x, 30);
    EXPECT_EQ(Window::ToolTips::current().y, 40);
    Window::ToolTips::show(30, 40, L"other", -1);
    EXPECT_EQ(record.texts.size(), 2u);
}

TEST_F(ToolTipsTest, ZeroAfterATimedTipLeavesItUpWithNoTimer)
{
    Window::ToolTips::show(0, 0, L"a", 3000);
    EXPECT_TRUE(Window::ToolTips::current().timerRunning);
    const std::size_t timers = System::Timer::getTableSize();
    Window::ToolTips::show(0, 0, L"a", 0);
    EXPECT_TRUE(Window::ToolTips::current().visible);
    EXPECT_FALSE(Window::ToolTips::current().timerRunning);
    EXPECT_EQ(System::Timer::getTableSize(), timers - 1);
    EXPECT_EQ(Window::ToolTips::current().timeout, 0);
    // Nothing but hide ends it now.
    Window::ToolTips::mouseMoved(1, 1);
    Window::ToolTips::mouseMoved(2, 2);
    Window::ToolTips::onTimer();
    EXPECT_TRUE(Window::ToolTips::current().visible);
    Window::ToolTips::hide();
    EXPECT_FALSE(record.shown);
}

TEST_F(ToolTipsTest, NegativeTimeOutSurvivesStillMouseRecordsAndGoesAtTheNextMove)
{
    Window::ToolTips::mouseMoved(100, 100);
    Window::ToolTips::show(100, 132, L"a", -1);
    Window::ToolTips::mouseMoved(100, 100);
    Window::ToolTips::mouseMoved(100, 100);
    EXPECT_TRUE(Window::ToolTips::current().visible);
    Window::ToolTips::mouseMoved(101, 100);
    EXPECT_FALSE(Window::ToolTips::current().visible);
    EXPECT_FALSE(record.shown);
}

TEST_F(ToolTipsTest, NegativeAfterPositiveKeepsTheTimerWhichThenHidesTheTip)
{
    Window::ToolTips::mouseMoved(5, 5);
    Window::ToolTips::show(0, 0, L"a", 30);
    Window::ToolTips::show(0, 0, L"a", -1);
    EXPECT_TRUE(Window::ToolTips::current().timerRunning);
    EXPECT_EQ(Window::ToolTips::current().timeout, -1);
    ASSERT_TRUE(waitUntilHidden());
    EXPECT_FALSE(record.shown);
    EXPECT_FALSE(Window::ToolTips::current().timerRunning);
}

TEST_F(ToolTipsTest, TimerHidesATimedTip)
{
    Window::ToolTips::show(0, 0, L"a", 20);
    ASSERT_TRUE(waitUntilHidden());
    EXPECT_EQ(Window::ToolTips::current().timeout, 0);
    // The timer is gone with the tip.
    EXPECT_FALSE(Window::ToolTips::current().timerRunning);
}

TEST_F(ToolTipsTest, LongTextsAreCutToTheBufferNeverInsideAPair)
{
    struct Case {
        std::wstring text;
        std::size_t length; // in characters
    };
    const std::wstring astral(1, static_cast<wchar_t>(0x1F600));
    const std::vector<Case> cases = {
        {std::wstring(2000, L'x'), 1023},
        {std::wstring(1023, L'x'), 1023},
        // 1022 units and a pair that does not fit: the pair goes whole.
        {std::wstring(1022, L'x') + astral, 1022},
        // 1021 units and a pair: exactly 1023 units.
        {std::wstring(1021, L'x') + astral + L"y", 1022},
    };
    for (const Case& c : cases) {
        Window::ToolTips::show(0, 0, c.text, 0);
        EXPECT_EQ(Window::ToolTips::current().text, c.text.substr(0, c.length)) << c.text.size();
        EXPECT_EQ(record.texts.back(), c.text.substr(0, c.length));
    }
}

// ---------------------------------------------------------------- placement

TEST_F(ToolTipsTest, AtCursorIsOneCursorHeightBelowThePointer)
{
    std::int32_t x = -1;
    std::int32_t y = -1;
    ASSERT_EQ(Platform::SystemMetrics::cursorPosition(x, y), 0);
    Window::ToolTips::showAtCursor(L"a", -1);
    EXPECT_EQ(Window::ToolTips::current().x, x);
    EXPECT_EQ(Window::ToolTips::current().y, y + 32);
}

TEST_F(ToolTipsTest, AtControlIsTwoPixelsRightOfItsRightEdgeAtItsTopWithNoTimeOut)
{
    // Without a window the client is the screen.
    Window::WindowMouse::Rect pane{0, 0, 400, 300};
    Window::ControlArea area(&pane, &pane);
    TipControl control(area, 40, 60, 100, 24);
    Window::ToolTips::show(0, 0, L"a", 3000);
    Window::ToolTips::showAtControl(control, L"value");
    EXPECT_EQ(Window::ToolTips::current().x, 142);
    EXPECT_EQ(Window::ToolTips::current().y, 60);
    EXPECT_EQ(Window::ToolTips::current().timeout, 0);
    EXPECT_FALSE(Window::ToolTips::current().timerRunning);
}

TEST_F(ToolTipsTest, RightEdgePastTheScreenMovesLeftOnlyWithNoVerticalCorrection)
{
    Window::ToolTips::show(1800, 1075, L"a", 0);
    EXPECT_EQ(Window::ToolTips::current().x, 1720);
    EXPECT_EQ(Window::ToolTips::current().y, 1075);
    EXPECT_EQ(record.moves.back(), std::make_pair(1720, 1075));
    // Exactly at the edge: no move.
    Window::ToolTips::show(1720, 5, L"a", 0);
    EXPECT_EQ(Window::ToolTips::current().x, 1720);
}

TEST_F(ToolTipsTest, BelowWindowShowsTextAndBlankOnePixelBelowTheWidget)
{
    void* field = TestWidgets::makeLineEdit(100, 200, 80, 20);
    Window::ToolTips::showBelowWindow(field, L"bad value", L"");
    EXPECT_EQ(Window::ToolTips::current().text, L"bad value ");
    // The frame's left edge and one pixel below its bottom (headless screens
    // have a pixel ratio of 1).
    const TestWidgets::Rect frame = TestWidgets::widgetFrame(field);
    EXPECT_LE(frame.left, 100);
    EXPECT_GE(frame.bottom, 220);
    EXPECT_EQ(Window::ToolTips::current().x, frame.left);
    EXPECT_EQ(Window::ToolTips::current().y, frame.bottom + 1);
    EXPECT_EQ(Window::ToolTips::current().timeout, 3000);
    EXPECT_TRUE(Window::ToolTips::current().timerRunning);
    Window::ToolTips::showBelowWindow(field, L"bad value", L"12");
    EXPECT_EQ(Window::ToolTips::current().text, L"bad value 12");
    TestWidgets::destroyWidget(field);
    // A null widget shows nothing.
    Window::ToolTips::hide();
    Window::ToolTips::showBelowWindow(nullptr, L"x", L"y");
    EXPECT_FALSE(Window::ToolTips::current().visible);
}

// ---------------------------------------------------------------- exit

TEST_F(ToolTipsTest, FirstShowRegistersOneExitCallbackThatHidesTheTip)
{
    Event::EventService hub;
    Window::ToolTips::show(0, 0, L"a", 0);
    Window::ToolTips::show(0, 0, L"b", 0);
    EXPECT_EQ(hub.size<Event::EventService::Exit>(), 1u);
    hub.fire<Event::EventService::Exit>();
    EXPECT_FALSE(Window::ToolTips::current().visible);
    EXPECT_FALSE(record.shown);
}

TEST(ToolTipsWindowTest, TheRealTipIsATopLevelToolTipLabelAtThePoint)
{
    Window::ToolTips::setWindow(nullptr);
    Window::ToolTips::show(300, 200, L"one", 0);
    TestWidgets::Rect one;
    bool visible = false;
    ASSERT_TRUE(TestWidgets::findTopLevel("vomira2ToolTip", one, visible));
    EXPECT_TRUE(visible);
    EXPECT_TRUE(TestWidgets::isToolTipWindow("vomira2ToolTip"));
    EXPECT_EQ(one.left, 300);
    EXPECT_EQ(one.top, 200);
    // Lines break at the text's own breaks only: two lines are taller, and a
    // long line is not wrapped.
    Window::ToolTips::show(300, 200, L"one\ntwo", 0);
    TestWidgets::Rect two;
    ASSERT_TRUE(TestWidgets::findTopLevel("vomira2ToolTip", two, visible));
    EXPECT_GT(two.bottom - two.top, one.bottom - one.top);
    Window::ToolTips::show(0, 0, std::wstring(200, L'w'), 0);
    TestWidgets::Rect wide;
    ASSERT_TRUE(TestWidgets::findTopLevel("vomira2ToolTip", wide, visible));
    EXPECT_GT(wide.right - wide.left, 1000);
    EXPECT_LT(wide.bottom - wide.top, (two.bottom - two.top));
    Window::ToolTips::hide();
    ASSERT_TRUE(TestWidgets::findTopLevel("vomira2ToolTip", two, visible));
    EXPECT_FALSE(visible);
    Window::ToolTips::uninitialize();
    EXPECT_FALSE(TestWidgets::findTopLevel("vomira2ToolTip", two, visible));
}

} // namespace
