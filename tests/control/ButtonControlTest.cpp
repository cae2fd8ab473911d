// The button family: the state colour rule, the click on the press, the
// tooltip, the background and icon colours of bitmap and icon buttons, the
// repeat timing of repeat buttons (injected delay 500 ms, interval 100 ms),
// the wheel of wheel buttons, the clear mark of clear buttons and the icon
// part of text-icon buttons.
#include "control/BitmapButtonControl.h"
#include "control/ButtonControl.h"
#include "control/IconButtonControl.h"
#include "control/RepeatClickButtonControl.h"
#include "control/TextButtonControl.h"
#include "control/TextButtonWheelControl.h"
#include "control/TextClearButtonControl.h"
#include "control/TextIconButtonControl.h"
#include "control/VectorIcon.h"
#include "platform/SystemMetrics.h"
#include "system/Timer.h"
#include "window/ToolTips.h"
#include "window/WindowMouseService.h"

#include "control/ControlTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Base fixture of the button tests; the repeat, clear and text-icon fixtures extend it. The tests
// set state fields and call the proc handlers by hand, then compare the recorder's text calls, so
// expected strings spell out exact coordinates, brush names and drawing order.
class ButtonTest : public ControlTest::ControlTest {
protected:
    ButtonTest()
    {
        // Named brushes make a recorded call end in "Bg" or "Ic", which tells a button's own
        // brushes apart from the style colours.
        recorder.name(&background, "Bg");
        recorder.name(&iconColor, "Ic");
        // The tooltip state is reached through static functions and so outlives a test; without
        // this a tip left by an earlier one would break the checks that nothing is visible.
        Window::ToolTips::hide();
    }

    Platform::SolidColorBrush background{Platform::ColorF{0, 0.5f, 0, 1}};
    Platform::SolidColorBrush iconColor{Platform::ColorF{0, 0, 0.5f, 1}};
    // Its size appears in the recorded calls as "bitmap 4x4".
    Platform::Bitmap bitmap{4, 4};
    // Callback names in the order they ran, filled by the derived fixtures and tests.
    std::vector<std::string> log;
};

// ---------------------------------------------------------------- press and states

TEST_F(ButtonTest, BodyColourFollowsDisabledThenPressedThenHover)
{
    struct Case {
        bool enabled, pressed, hover;
        const char* body;
    };
    // All eight combinations of the three flags. Disabled wins even when pressed and hovered, and
    // pressed wins over hover.
    const Case cases[] = {
        {true, false, false, "ButtonBody"},         {true, false, true, "ButtonBodyHover"},
        {true, true, false, "ButtonBodyPress"},     {true, true, true, "ButtonBodyPress"},
        {false, false, false, "ButtonBodyDisable"}, {false, false, true, "ButtonBodyDisable"},
        {false, true, false, "ButtonBodyDisable"},  {false, true, true, "ButtonBodyDisable"},
    };
    Control::TextButtonControl button(area, 0, 0, 0, 0, Control::TextButtonControl::Centre);
    // The recorder prints edges, not sizes: 40 × 20 at (10, 5) becomes "10 5 50 25".
    attach(button, 10, 5, 40, 20);
    for (const Case& c : cases) {
        button.enabled = c.enabled;
        button.pressed = c.pressed;
        button.hover = c.hover;
        const std::vector<std::string> calls = paint(button);
        // An assertion that stops the test, because front() and back() on an empty vector are
        // undefined.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), fmt::format("fill 10 5 50 25 {}", c.body)) << c.enabled << c.pressed << c.hover;
        // The frame comes last, so nothing is painted over it; its edges lie half a pixel inside
        // the rectangle, 10.5 to 49.5 across.
        EXPECT_EQ(calls.back(), "frame 10.5 5.5 49.5 24.5 w2 Border");
    }
}

TEST_F(ButtonTest, ClickRunsOnceOnThePressAfterTheRedrawAndMovingAwayDoesNotCancelIt)
{
    Control::IconButtonControl button(area, 0, 0, 0, 0);
    attach(button, 0, 0, 20, 20);
    button.icon = &Control::IconPlus;
    std::size_t paintsBeforeClick = 0;
    int clicks = 0;
    // The paint count is taken inside the callback: a value of 1 proves that the pressed look was
    // drawn before the owner's handler ran, which matters when that handler takes long or changes
    // the button.
    button.clickCallback = [&](Control::ButtonControl& clicked) {
        EXPECT_EQ(&clicked, &button);
        paintsBeforeClick = paints();
        ++clicks;
    };
    recorder.calls.clear();
    button.procMouseDown(5, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(paintsBeforeClick, 1u);
    // Away and released: no second click, no cancel; leave and release each
    // redraw so the colours follow.
    recorder.calls.clear();
    // The point (-40, 60) lies outside the 20 × 20 button. A total of exactly two paints also
    // means that the move and the button-up add none of their own.
    button.procMouseLeave();
    button.procMouseMove(-40, 60);
    button.procMouseUp(-40, 60);
    button.procMouseRelease();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(paints(), 2u);
    recorder.calls.clear();
    button.procMouseEnter();
    EXPECT_EQ(paints(), 1u);
    // A button without a click callback presses without failing.
    button.clickCallback = nullptr;
    // The press has to test the callback before calling it, since owners may leave it unset.
    EXPECT_NO_THROW(button.procMouseDown(5, 5));
}

TEST_F(ButtonTest, OnlyANonEmptyTooltipShowsBelowTheCursorUntilTheNextMove)
{
    Control::TextButtonControl button(area, 0, 0, 0, 0, 0);
    attach(button, 0, 0, 40, 20);
    // No tooltip text has been set at this point, so the hover must leave the tip hidden.
    button.procMouseHover();
    EXPECT_FALSE(Window::ToolTips::current().visible);

    button.toolTipText = L"再生";
    button.procMouseHover();
    const Window::ToolTips::Tip& tip = Window::ToolTips::current();
    ASSERT_TRUE(tip.visible);
    EXPECT_EQ(tip.text, L"再生");
    EXPECT_EQ(tip.timeout, -1);
    std::int32_t x = 0;
    std::int32_t y = 0;
    // A nonzero result counts as failure, and the expected position then starts from (0, 0). The
    // real cursor is read because the tip follows it and not the button's rectangle.
    if (Platform::SystemMetrics::cursorPosition(x, y) != 0)
        x = y = 0;
    EXPECT_EQ(tip.x, x);
    // Shifted down by the cursor height so the pointer does not cover the text.
    EXPECT_EQ(tip.y, y + Window::ToolTips::kDefaultCursorHeight);
    Window::ToolTips::hideOnMouseMove();
    EXPECT_FALSE(Window::ToolTips::current().visible);
}

// ---------------------------------------------------------------- bitmap and icon buttons

TEST_F(ButtonTest, BitmapButtonFillsOnlyWithABackgroundBrush)
{
    struct Case {
        bool withBackground, framed, hover;
        std::vector<std::string> calls;
    };
    const std::string image = "bitmap 4x4 10 5 50 25 o1";
    const std::string frame = "frame 10.5 5.5 49.5 24.5 w2 Border";
    // Hover changes nothing without a background brush. With one, the brush itself shows only on
    // an unframed button at rest; hovering or framing replaces it with a body colour. The image
    // follows the fill and the frame follows the image.
    const std::vector<Case> cases = {
        {false, false, false, {image}},
        {false, true, true, {image, frame}},
        {true, false, false, {"fill 10 5 50 25 Bg", image}},
        {true, false, true, {"fill 10 5 50 25 ButtonBodyHover", image}},
        {true, true, false, {"fill 10 5 50 25 ButtonBody", image, frame}},
    };
    Control::BitmapButtonControl button(area, 0, 0, 0, 0);
    attach(button, 10, 5, 40, 20);
    button.bitmap = &bitmap;
    for (const Case& c : cases) {
        // One button serves all rows, so each row must set every field it depends on, or state
        // would leak from the row before.
        button.backgroundBrush = c.withBackground ? &background : nullptr;
        button.framed = c.framed;
        button.hover = c.hover;
        EXPECT_EQ(paint(button), c.calls) << c.withBackground << c.framed << c.hover;
    }
}

TEST_F(ButtonTest, IconButtonBackgroundAndIconColours)
{
    // IconMinusLeft in 40 × 20 at (10, 5): one line from (16, 15) to
    // (38, 15), 0.15 × 20 = 3 wide.
    const std::string frame = "frame 10.5 5.5 49.5 24.5 w2 Border";
    // The line's end points stay fixed in every case; only the brush varies.
    auto icon = [](const char* brush) { return fmt::format("line 16 15 38 15 w3 {} styled", brush); };
    auto fill = [](const char* brush) { return fmt::format("fill 10 5 50 25 {}", brush); };
    // The rows fill these flags by position, so a reordered or inserted field silently changes the
    // meaning of every row below.
    struct Case {
        const char* name;
        bool framed, withBackground, withIconBrush, enabled, pressed, hover;
        std::vector<std::string> calls;
    };
    // Two rows are easy to misread: "framed disabled" has a background brush, yet the disabled
    // body colour replaces it, and "icon brush alone" gets a body fill although it has neither
    // frame nor background.
    const std::vector<Case> cases = {
        // Flat: no background, the icon in the body colours.
        {"flat", false, false, false, true, false, false, {icon("ButtonBody")}},
        {"flat hover", false, false, false, true, false, true, {icon("ButtonBodyHover")}},
        {"flat pressed", false, false, false, true, true, true, {icon("ButtonBodyPress")}},
        {"flat disabled", false, false, false, false, false, true, {icon("ButtonBodyDisable")}},
        {"flat on a background", false, true, false, true, false, true, {fill("Bg"), icon("ButtonBodyHover")}},
        // Framed: the body colour, the icon in the text colour, the frame.
        {"framed", true, false, false, true, false, false, {fill("ButtonBody"), icon("Text"), frame}},
        {"framed disabled",
         true,
         true,
         false,
         false,
         false,
         false,
         {fill("ButtonBodyDisable"), icon("TextDisable"), frame}},
        // An icon brush: its own background until hovered or pressed.
        {"brushes", false, true, true, true, false, false, {fill("Bg"), icon("Ic")}},
        {"brushes hover", false, true, true, true, false, true, {fill("ButtonBodyHover"), icon("Ic")}},
        {"brushes pressed", true, true, true, true, true, false, {fill("ButtonBodyPress"), icon("Ic"), frame}},
        {"icon brush alone", false, false, true, true, false, false, {fill("ButtonBody"), icon("Ic")}},
    };
    Control::IconButtonControl button(area, 0, 0, 0, 0);
    attach(button, 10, 5, 40, 20);
    button.icon = &Control::IconMinusLeft;
    for (const Case& c : cases) {
        button.framed = c.framed;
        button.backgroundBrush = c.withBackground ? &background : nullptr;
        button.iconBrush = c.withIconBrush ? &iconColor : nullptr;
        button.enabled = c.enabled;
        button.pressed = c.pressed;
        button.hover = c.hover;
        EXPECT_EQ(paint(button), c.calls) << c.name;
    }
    // No icon: only the background and frame.
    button.icon = nullptr;
    button.framed = true;
    // The last row left an icon brush set, which would select other background rules; the
    // background brush is already null from that row.
    button.iconBrush = nullptr;
    button.enabled = true;
    button.hover = button.pressed = false;
    EXPECT_THAT(paint(button), ElementsAre(fill("ButtonBody"), frame));
}

TEST_F(ButtonTest, DrawsFromTheFullRectangleClippedToTheVisiblePart)
{
    // Scrolled half out of its area: the drawing keeps the full rectangle's
    // origin, the pass clips to what is visible.
    Control::IconButtonControl button(area, 0, 0, 0, 0);
    // The full rectangle runs from x = -10 to 30 and the area begins at 0, so 30 of the 40 pixels
    // stay visible.
    attach(button, -10, 5, 40, 20);
    button.framed = true;
    EXPECT_EQ(button.clippedRect.x, 0);
    EXPECT_EQ(button.clippedRect.width, 30);
    recorder.calls.clear();
    // Called directly and compared with the raw call list, because the pass's begin, clip, unclip
    // and end calls are part of what is checked here.
    button.procPaint();
    EXPECT_THAT(recorder.calls, ElementsAre("begin", "clip 0 5 30 25", "fill -10 5 30 25 ButtonBody",
                                            "frame -9.5 5.5 29.5 24.5 w2 Border", "unclip", "end"));
    EXPECT_EQ(button.originX, 0); // restored after the pass
}

// Two separate reasons not to draw: the visible flag is off, or the rectangle has no width. In
// both cases not even an empty pass may be opened.
TEST_F(ButtonTest, HiddenOrFullyClippedButtonsDoNotDraw)
{
    Control::IconButtonControl button(area, 0, 0, 0, 0);
    attach(button, 0, 0, 20, 20);
    button.icon = &Control::IconPlus;
    button.visible = false;
    EXPECT_THAT(paint(button), IsEmpty());
    EXPECT_EQ(paints(), 0u);
    button.visible = true;
    // Width 0 with the flag back on, so only the empty rectangle can stop the drawing, both on
    // placement and on an explicit paint.
    attach(button, 0, 0, 0, 20);
    EXPECT_EQ(paints(), 0u);
    EXPECT_THAT(paint(button), IsEmpty());
}

// ---------------------------------------------------------------- repeat

class RepeatTest : public ButtonTest {
protected:
    // All three callbacks write to the one log, so a test sees their order as well as their
    // number.
    RepeatTest()
    {
        attach(button, 0, 0, 20, 20);
        button.pressCallback = [this](Control::RepeatClickButtonControl&) { log.push_back("press"); };
        button.clickCallback = [this](Control::ButtonControl&) { log.push_back("click"); };
        button.releaseCallback = [this](Control::RepeatClickButtonControl&) { log.push_back("release"); };
    }

    // The scroll bar or slider the arrows belong to.
    Control::TextButtonControl holder{area, 0, 0, 200, 20, 0};
    // Built from the holder and therefore declared after it: members are destroyed in reverse
    // order, so the holder outlives its arrow.
    Control::RepeatClickButtonControl button{holder, 0, 20, &Control::IconTriangleUp};
};

TEST_F(RepeatTest, IsAFramedIconButtonReachingTheParentsHeight)
{
    Control::TextButtonControl slider(area, 30, 40, 120, 18, 0);
    // The offset 7 counts from the parent's left edge, 30 + 7 = 37. Only the width 16 is given;
    // the top 40 and the height 18 come from the slider.
    Control::RepeatClickButtonControl arrow(slider, 7, 16, &Control::IconTriangleLeft);
    EXPECT_TRUE(arrow.framed);
    EXPECT_EQ(arrow.icon, &Control::IconTriangleLeft);
    EXPECT_EQ(arrow.depth, slider.depth + 1);
    EXPECT_EQ(arrow.unclippedRect.x, 37);
    EXPECT_EQ(arrow.unclippedRect.y, 40);
    EXPECT_EQ(arrow.unclippedRect.width, 16);
    EXPECT_EQ(arrow.unclippedRect.height, 18);
    // The scroll bar's form: on an area, filling it until the owner places
    // it.
    Control::RepeatClickButtonControl bare(area);
    // With only an area given, the arrow gets neither frame nor icon, and its depth and size are
    // the defaults checked below.
    EXPECT_FALSE(bare.framed);
    EXPECT_EQ(bare.icon, nullptr);
    EXPECT_EQ(bare.depth, 201);
    EXPECT_EQ(bare.unclippedRect.width, 4096);
}

TEST_F(RepeatTest, AHoldReleasedBeforeTheDelayClicksOnce)
{
    button.procMouseDown(3, 3);
    EXPECT_THAT(log, ElementsAre("press", "click"));
    // The id is kept before the release, because the timer reports 0 afterwards and the table
    // could no longer be asked about it.
    const std::uintptr_t id = button.repeatTimer.getId();
    ASSERT_NE(id, 0u);
    recorder.calls.clear();
    button.procMouseRelease();
    EXPECT_THAT(log, ElementsAre("press", "click", "release"));
    EXPECT_EQ(paints(), 1u);
    EXPECT_EQ(button.repeatTimer.getId(), 0u);
    EXPECT_FALSE(System::Timer::hasTableEntry(id));
    // A tick that was already queued finds nothing.
    System::Timer::timerProc(id);
    // Still the single click of the press: the late tick must not reach the callback once the
    // table entry is gone.
    EXPECT_EQ(std::count(log.begin(), log.end(), "click"), 1);
}

// Calling the timer procedure by hand plays the ticks without waiting, so this test checks their
// effect and leaves real timing to another one.
TEST_F(RepeatTest, TheDelayTickClicksAgainThenEveryIntervalTickUntilTheRelease)
{
    button.procMouseDown(3, 3);
    const std::uintptr_t id = button.repeatTimer.getId();
    System::Timer::timerProc(id); // the delay has passed
    EXPECT_THAT(log, ElementsAre("press", "click", "click"));
    // An unchanged id lets the loop below keep using the value read at the press.
    EXPECT_EQ(button.repeatTimer.getId(), id); // the same timer, re-armed
    for (int tick = 0; tick < 3; ++tick)
        System::Timer::timerProc(id);
    // One click from the press, one from the delay tick and three from the interval ticks make 5.
    EXPECT_EQ(std::count(log.begin(), log.end(), "click"), 5);
    button.procMouseRelease();
    EXPECT_EQ(log.back(), "release");
    EXPECT_FALSE(System::Timer::hasTableEntry(id));
}

TEST_F(RepeatTest, ReleaseInsideAClickEndsTheRepeat)
{
    button.clickCallback = [this](Control::ButtonControl&) {
        log.push_back("click");
        // The log holds "press", "click", "click" at this moment, so the release happens inside
        // the tick's click and not inside the press.
        if (log.size() == 3)
            button.procMouseRelease(); // the owner ends the hold in its handler
    };
    button.procMouseDown(3, 3);
    const std::uintptr_t id = button.repeatTimer.getId();
    System::Timer::timerProc(id);
    EXPECT_THAT(log, ElementsAre("press", "click", "click", "release"));
    // The tick must notice that its own callback ended the hold. Re-arming without that check
    // would leave a timer running with no release to stop it.
    EXPECT_EQ(button.repeatTimer.getId(), 0u);
    EXPECT_FALSE(System::Timer::hasTableEntry(id));
}

TEST_F(RepeatTest, RealTicksWaitTheDelayFirstThenTheInterval)
{
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> clicks;
    // Replaces the logging callback; the first time stamp is the click of the press, from which
    // the delay is measured.
    button.clickCallback = [&](Control::ButtonControl&) { clicks.push_back(Clock::now()); };
    button.procMouseDown(3, 3);
    // Real timers need the main loop to run. Stopping the test on a timeout also protects the
    // reads of clicks[1] and clicks[2] below.
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return clicks.size() >= 3; }, std::chrono::seconds(30)));
    button.procMouseRelease();
    auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    // Coarse platform timers may fire up to 5 % early (and the readings are
    // cut to whole ms), never much more; a busy machine only makes them late.
    EXPECT_GE(ms(clicks[1] - clicks[0]), 450);
    // Both limits are 90 % of the nominal time, 450 of 500 ms and 90 of 100 ms. No upper limit is
    // set, so load cannot fail the test.
    EXPECT_GE(ms(clicks[2] - clicks[1]), 90);
}

TEST_F(RepeatTest, ADestroyedButtonLeavesNoTimer)
{
    // Kept on the heap so that it can be destroyed in the middle of a hold, without any release.
    auto held = std::make_unique<Control::RepeatClickButtonControl>(holder, 0, 20, &Control::IconTriangleDown);
    attach(*held, 0, 0, 20, 20);
    int clicks = 0;
    held->clickCallback = [&](Control::ButtonControl&) { ++clicks; };
    held->procMouseDown(1, 1);
    const std::uintptr_t id = held->repeatTimer.getId();
    ASSERT_TRUE(System::Timer::hasTableEntry(id));
    held.reset();
    EXPECT_FALSE(System::Timer::hasTableEntry(id));
    // A tick for the dead button's id must find no entry; otherwise it would call into freed
    // memory. The count stays at the one click of the press.
    System::Timer::timerProc(id);
    EXPECT_EQ(clicks, 1);
}

// ---------------------------------------------------------------- wheel

TEST_F(ButtonTest, WheelButtonTakesTheWheelOnlyWhileHoveredWithACallback)
{
    Control::TextButtonWheelControl button(area, 0, 0, 0, 0, 0);
    attach(button, 0, 0, 60, 20);
    std::vector<std::int32_t> deltas;

    // No callback: entering raises nothing.
    button.hover = true;
    // Hover alone is not enough: without a callback the button must not claim the wheel, so the
    // event stays free for others.
    button.procMouseEnter();
    EXPECT_FALSE(button.wheel);
    EXPECT_FALSE(button.isWheelEnabled());

    button.wheelCallback = [&](Control::TextButtonWheelControl& control, std::int32_t delta) {
        EXPECT_EQ(&control, &button);
        deltas.push_back(delta);
    };
    recorder.calls.clear();
    button.procMouseEnter();
    EXPECT_TRUE(button.wheel);
    EXPECT_EQ(paints(), 1u);
    EXPECT_TRUE(button.isWheelEnabled());
    button.procMouseWheel(5, 5, -120);
    EXPECT_THAT(deltas, ElementsAre(-120));

    // A predicate that says no passes the wheel on.
    bool allow = false;
    // The predicate captures the flag by reference, so the new answer counts at once, with no
    // second enter event.
    button.wheelPredicate = [&](Control::TextButtonWheelControl&) { return allow; };
    EXPECT_FALSE(button.isWheelEnabled());
    allow = true;
    EXPECT_TRUE(button.isWheelEnabled());

    // Not hovered: neither enabled nor delivered.
    button.hover = false;
    EXPECT_FALSE(button.isWheelEnabled());
    // Delivery checks hover for itself: the wheel flag is still set here, yet the list keeps its
    // single entry of -120.
    button.procMouseWheel(5, 5, 240);
    EXPECT_THAT(deltas, ElementsAre(-120));
    recorder.calls.clear();
    button.procMouseLeave();
    EXPECT_FALSE(button.wheel);
    EXPECT_EQ(paints(), 1u);
}

// ---------------------------------------------------------------- clear button

class ClearTest : public ButtonTest {
protected:
    ClearTest()
    {
        // The handlers take points relative to the field, while recorded drawing is in window
        // pixels, shifted by (10, 5).
        attach(field, 10, 5, 100, 20);
        field.text = L"clip.mp4";
        field.clearCallback = [this] { log.push_back("clear"); };
    }
    // Sets hover before the handler, since the test calls the handler directly and nothing else
    // sets the flag.
    void enter()
    {
        field.hover = true;
        field.procMouseEnter();
    }

    Control::TextClearButtonControl field{area, 0, 0, 0, 0};
};

TEST_F(ClearTest, MarkShowsOnEnterOnlyWithAClearCallbackAndCanClear)
{
    struct Case {
        bool clearCallback;
        int canClear; // -1 no predicate, else its answer
        bool shown;
    };
    // The rows without a clear callback must stay last: the loop sets the callback to null and
    // never restores it.
    for (const Case& c : {Case{true, -1, true}, Case{true, 1, true}, Case{true, 0, false}, Case{false, -1, false},
                          Case{false, 1, false}}) {
        // Cleared by hand, or a mark shown in the previous row would hide a failure to show it in
        // this one.
        field.showClear = false;
        if (!c.clearCallback)
            field.clearCallback = nullptr;
        field.canClearPredicate = nullptr;
        if (c.canClear >= 0)
            field.canClearPredicate = [answer = c.canClear == 1] { return answer; };
        recorder.calls.clear();
        enter();
        EXPECT_EQ(field.showClear, c.shown) << c.clearCallback << c.canClear;
        EXPECT_EQ(paints(), 1u); // redrawn either way
    }
}

TEST_F(ClearTest, CursorIsOverTheMarkFromTheSquaresLeftEdgePlusTwo)
{
    enter();
    // w - h + 2 = 82.
    recorder.calls.clear();
    // The field is 100 wide and 20 high, so the mark begins at 100 - 20 + 2 = 82, and 81 is the
    // last pixel outside it.
    field.procMouseMove(81, 10);
    EXPECT_FALSE(field.overClear);
    EXPECT_EQ(paints(), 0u);
    field.procMouseMove(82, 10);
    EXPECT_TRUE(field.overClear);
    EXPECT_EQ(paints(), 1u);
    field.procMouseMove(95, 3);
    EXPECT_EQ(paints(), 1u); // no change, no redraw

    // A press elsewhere does nothing; on the mark it clears.
    field.procMouseMove(40, 10);
    field.procMouseDown(40, 10);
    EXPECT_THAT(log, IsEmpty());
    EXPECT_TRUE(field.showClear);
    field.procMouseMove(90, 10);
    field.procMouseDown(90, 10);
    EXPECT_THAT(log, ElementsAre("clear"));
    // Clearing hides the mark straight away, without waiting for a move or a leave, so a second
    // press at the same spot cannot clear again.
    EXPECT_FALSE(field.showClear);
    EXPECT_FALSE(field.overClear);
    // Leave hides the mark.
    enter();
    field.procMouseMove(90, 10);
    field.procMouseLeave();
    EXPECT_FALSE(field.showClear);
    EXPECT_FALSE(field.overClear);
}

TEST_F(ClearTest, WithoutPermissionNoPressClears)
{
    field.canClearPredicate = [] { return false; };
    enter();
    // A point well off the mark, its first pixel and the field's last one.
    for (std::int32_t x : {10, 82, 99}) {
        field.procMouseMove(x, 10);
        field.procMouseDown(x, 10);
    }
    EXPECT_THAT(log, IsEmpty());
    EXPECT_FALSE(field.overClear);
}

TEST_F(ClearTest, PaintsTextAndMarkWithoutAFrame)
{
    // Without the mark and a background provider: the text alone, at x 0.
    const std::vector<std::string> plain = paint(field);
    // Stops the test unless there is exactly one call, which keeps the index below valid and shows
    // that no background is filled without a provider.
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_THAT(plain[0], StartsWith("text 'clip.mp4' 10 "));
    EXPECT_THAT(plain[0], ::testing::EndsWith(" Text clip"));

    field.backgroundProvider = [this] { return &background; };
    enter();
    // The mark's box (w - h + 4, 2, w, h - 2) = (84, 2, 100, 18), the close
    // icon in the square of side h - 4 = 16 at (84, 2), a 1-pixel outline.
    const std::vector<std::string> marked = paint(field);
    // Shifted by (10, 5) the box becomes 94 7 110 23. The cross spans 0.3 to 0.7 of the 16-pixel
    // square, 94 + 4.8 = 98.8 to 94 + 11.2 = 105.2, and its line is 0.15 × 16 = 2.4 wide.
    EXPECT_THAT(marked,
                ElementsAre("fill 10 5 110 25 Bg", StartsWith("text 'clip.mp4' 10 "), "fill 94 7 110 23 ButtonBody",
                            "line 98.8 11.8 105.2 18.2 w2.4 Text styled", "line 98.8 18.2 105.2 11.8 w2.4 Text styled",
                            "frame 94.5 7.5 109.5 22.5 w1 Border"));
    field.procMouseMove(90, 10);
    // Index 2 is the mark's own fill, after the background and the text.
    EXPECT_EQ(paint(field).at(2), "fill 94 7 110 23 ButtonBodyHover");
}

// ---------------------------------------------------------------- text-icon button

class TextIconTest : public ButtonTest {
protected:
    TextIconTest()
    {
        attach(button, 10, 5, 100, 20);
        button.clickCallback = [this](Control::ButtonControl&) { log.push_back("click"); };
        // Logs a different word from the button's own click, so the log tells which part took the
        // press. The callback receives the whole button, not the icon part.
        button.iconClickCallback = [this](Control::ButtonControl& clicked) {
            EXPECT_EQ(&clicked, &button);
            log.push_back("icon");
        };
    }
    // The dispatcher's own hit test over the button and its icon part.
    Window::WindowMouse* hit(std::int32_t x, std::int32_t y) { return service.hitTest(x, y); }

    Window::WindowMouseService service; // made first: the button and its part enter it
    Control::TextIconButtonControl button{area, 0, L"Gradient"};
};

TEST_F(TextIconTest, WithoutABitmapTheSquareBelongsToTheButton)
{
    // The part exists even without a bitmap but is disabled, so the hit test passes over it to the
    // button.
    EXPECT_FALSE(button.iconPart.enabled);
    EXPECT_EQ(hit(100, 15), &button);
    EXPECT_EQ(hit(20, 15), &button);
    const std::vector<std::string> calls = paint(button);
    EXPECT_EQ(calls.front(), "fill 10 5 110 25 ButtonBody");
    for (const std::string& call : calls)
        EXPECT_THAT(call, ::testing::Not(StartsWith("bitmap")));
}

TEST_F(TextIconTest, WithABitmapTheIconPartTakesThePressOnTheSquare)
{
    button.iconBitmap = &bitmap;
    // Assigning the bitmap only sets a field; it is the placement that enables the icon part and
    // gives it its square.
    button.procMove();
    EXPECT_TRUE(button.iconPart.enabled);
    EXPECT_EQ(button.iconPart.depth, 300);
    EXPECT_EQ(button.iconPart.hitRect, &button.iconPart.rect);
    // The square is as wide as the button is high and sits at the right end: 10 + 100 - 20 = 90.
    EXPECT_EQ(button.iconPart.rect.x, 90);
    EXPECT_EQ(button.iconPart.rect.y, 5);
    EXPECT_EQ(button.iconPart.rect.width, 20);
    EXPECT_EQ(button.iconPart.rect.height, 20);
    EXPECT_EQ(hit(90, 5), &button.iconPart);
    EXPECT_EQ(hit(89, 5), &button);
    // The press goes to whatever the hit test returns, so routing and callback are checked
    // together: x = 100 lies in the square, x = 30 on the text.
    hit(100, 15)->procMouseDown(10, 10);
    hit(30, 15)->procMouseDown(20, 10);
    EXPECT_THAT(log, ElementsAre("icon", "click"));

    // The bitmap inset by 3 in the square: dim while the part is not
    // hovered; hovered, on the square's state colour at full opacity.
    std::vector<std::string> calls = paint(button);
    // Inset by 3 on each side, the square 90 5 110 25 becomes 93 8 107 22.
    EXPECT_THAT(calls, ElementsAre("fill 10 5 110 25 ButtonBody", StartsWith("text 'Gradient'"),
                                   "bitmap 4x4 93 8 107 22 o0.7", "frame 10.5 5.5 109.5 24.5 w2 Border"));
    button.iconPart.hover = true;
    recorder.calls.clear();
    // Entering the part repaints the whole button in one pass, since the part's look is drawn as a
    // piece of it.
    button.iconPart.procMouseEnter();
    EXPECT_EQ(paints(), 1u);
    calls = recorder.drawing();
    EXPECT_THAT(calls, ElementsAre("fill 10 5 110 25 ButtonBody", StartsWith("text 'Gradient'"),
                                   "fill 90 5 110 25 ButtonBodyHover", "bitmap 4x4 93 8 107 22 o1",
                                   "frame 10.5 5.5 109.5 24.5 w2 Border"));
    button.iconPart.pressed = true;
    // Hover is still set, so this also shows that pressed wins over hover for the square. Index 2
    // is the square's fill, after the body and the text.
    EXPECT_EQ(paint(button).at(2), "fill 90 5 110 25 ButtonBodyPress");

    // The icon tooltip on the part, the button's own on the button.
    button.iconToolTipText = L"icon tip";
    button.toolTipText = L"button tip";
    button.iconPart.procMouseHover();
    EXPECT_EQ(Window::ToolTips::current().text, L"icon tip");
    EXPECT_EQ(Window::ToolTips::current().timeout, -1);
    button.procMouseHover();
    EXPECT_EQ(Window::ToolTips::current().text, L"button tip");

    // The bitmap taken away again: the next placement gives the square back.
    button.iconBitmap = nullptr;
    button.procMove();
    // The same point that hit the icon part before now reaches the button again.
    EXPECT_EQ(hit(100, 15), &button);
}

} // namespace
