// The slider input: values in units of the step (range, text, converter),
// the drag amount and its steps, dragging through the real dispatcher
// (coarse, fine after Shift without a jump, direct with Alt, keys during
// the drag, the begin/end pairing), typing into its edit, the layout of the
// step buttons and what the slider button paints.
#include "control/SliderInputControl.h"
#include "control/SliderSetting.h"

#include "platform/KeyState.h"
#include "window/StyleBrushList.h"

#include "control/ScrollTestSupport.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Control::SliderInputControl;
using ::testing::Contains;

// Builds slider inputs in a 480 by 400 pane and checks their unit values, text, child rectangles
// and recorded paint calls. Mouse tests send presses, moves and releases through the fixture's
// dispatcher, while the typing test calls the edit's handlers directly. The callbacks set in make
// fill changes, begins and ends, which show that a gesture is bracketed by one begin and one end
// and that an unchanged value is not reported again. The slider settings are global, so they are
// reset before and after each test; a test that needs others writes them before it calls setRange.
class SliderTest : public ControlTest::WindowFixture {
protected:
    SliderTest() { Control::sliderSetting() = Control::SliderSetting{}; }
    ~SliderTest() override { Control::sliderSetting() = Control::SliderSetting{}; }

    // At (20, 20) of the pane, w × 30, without step buttons unless asked,
    // counting its callbacks.
    SliderInputControl& make(std::int32_t w, bool buttons = false)
    {
        // The pane starts at 0, 0, so window x 120 is pixel 100 of the slider and y 35 lies inside
        // its rows 20 to 50. The mouse tests count their pixels from this.
        sliders.push_back(std::make_unique<SliderInputControl>(paneArea, 20, 20, w, 30));
        SliderInputControl& slider = *sliders.back();
        // Set before updateLayout below, because the layout decides from this flag whether the
        // step buttons take their 15 pixels at each end.
        slider.hideButtons = !buttons;
        // Records units of the step, not the displayed number: 5.12 at a step of 0.01 arrives as
        // 512.
        slider.onValueChanged = [this](SliderInputControl& s) { changes.push_back(s.value); };
        slider.onBeginChange = [this](SliderInputControl&) { ++begins; };
        slider.onEndChange = [this](SliderInputControl&) { ++ends; };
        paneArea.updateLayout();
        return slider;
    }
    void drawInto(SliderInputControl& slider)
    {
        using Drawing = Window::WindowControlRenderTarget*;
        // The buttons and the edit are controls with their own target, root and brush list. One
        // left out of this list would not draw into the recorder.
        for (Drawing control : std::initializer_list<Drawing>{&slider, &slider.minusButton, &slider.plusButton,
                                                              &slider.sliderButton, &slider.edit}) {
            control->target = &recorder;
            control->root = &root;
            control->styleBrushList = &brushes;
        }
    }
    // Goes straight to the edit's handler, so it works without a key message; the tests open the
    // edit first with setEditMode.
    static bool typeChar(SliderInputControl& slider, char16_t c) { return slider.edit.procChar(c); }

    // Declared before paneArea, which keeps pointers to it, and before sliders. Members are
    // destroyed in reverse order, so the sliders go while their area and its rectangle still
    // exist.
    Window::WindowMouse::Rect pane{0, 0, 480, 400};
    Window::ControlArea paneArea{&pane, &pane};
    std::vector<std::unique_ptr<SliderInputControl>> sliders;
    std::vector<std::int32_t> changes;
    int begins = 0;
    int ends = 0;
};

// ---------------------------------------------------------------- values and text

TEST_F(SliderTest, RangeStoresUnitsOfTheStepAndFormatsTheText)
{
    SliderInputControl& slider = make(400);
    // A step of 0.01 gives 100 units per whole value and two decimals: 1.5 is stored as 150 and
    // the upper end 10 as 1000. The start value also becomes resetValue.
    slider.setRange(1.5, 0, 10, 0.01);
    EXPECT_EQ(slider.scale, 100);
    EXPECT_EQ(slider.decimals, 2);
    EXPECT_EQ(slider.min, 0);
    EXPECT_EQ(slider.max, 1000);
    EXPECT_EQ(slider.value, 150);
    EXPECT_EQ(slider.resetValue, 150);
    EXPECT_EQ(slider.text, L"1.50");
    EXPECT_EQ(slider.edit.text, L"1.50");
    EXPECT_DOUBLE_EQ(slider.getValue(), 1.5);
    EXPECT_TRUE(changes.empty()) << "setRange and setValue never call back";

    // Clamped to the range.
    slider.setValue(11);
    // 11 would be 1100 units and is held at the maximum of 1000; -3 is held at 0.
    EXPECT_EQ(slider.value, 1000);
    slider.setValue(-3);
    EXPECT_EQ(slider.value, 0);

    struct Case {
        std::int32_t value;
        std::int32_t decimals;
        const wchar_t* text;
    };
    for (const Case& c : {Case{12345, 2, L"123.45"}, Case{5, 2, L"0.05"}, Case{-5, 2, L"-0.05"}, Case{0, 2, L"0.00"},
                          Case{-7, 0, L"-7"}, Case{-2147483647 - 1, 0, L"-2147483648"}}) {
        // Written to the fields directly, so neither the clamp nor the scale of setRange has a say
        // and updateText alone is tested. -5 with two decimals must keep its sign although its
        // whole part is 0, and the lowest 32-bit value has no positive counterpart that a plain
        // negation could give.
        slider.value = c.value;
        slider.decimals = c.decimals;
        slider.updateText();
        EXPECT_EQ(slider.text, c.text) << c.value;
    }
}

TEST_F(SliderTest, UnsetTextShowsForZeroAndTheEditStaysEmpty)
{
    SliderInputControl& slider = make(400);
    drawInto(slider);
    slider.unsetText = L"---";
    slider.setRange(1, -10, 10, 1);
    // The range started at 1, so this is a real change to zero. The placeholder exists only in
    // painting: both text and the edit's text are empty, and typing would not start from dashes.
    slider.setValue(0);
    EXPECT_EQ(slider.text, L"");
    EXPECT_EQ(slider.edit.text, L"");
    EXPECT_THAT(paint(slider), Contains(::testing::StartsWith("text '---'")));
}

TEST_F(SliderTest, ConverterShowsDisplayValuesAndAnswersStoredOnes)
{
    SliderInputControl& slider = make(400);
    // The first function turns a stored value into the shown one, the second turns it back. The
    // limits pass through the first as well, so 100 becomes a max of 200; setValue(3) shows 6 and
    // getValue halves it again.
    slider.setConverter([](double v, bool) { return v * 2; }, [](double v, bool) { return v / 2; }, 1);
    slider.setRange(0, 0, 100, 1);
    EXPECT_EQ(slider.max, 200);
    EXPECT_EQ(slider.scale, 1);
    slider.setValue(3);
    EXPECT_EQ(slider.text, L"6");
    EXPECT_DOUBLE_EQ(slider.getValue(), 3);

    // The end-only flag reaches the converters with the end mark alone.
    std::vector<bool> endOnly;
    slider.setConverter(
        [&](double v, bool e) {
            endOnly.push_back(e);
            return v;
        },
        [](double v, bool) { return v; }, 1);
    slider.endMark = true;
    slider.setValue(4);
    slider.startMark = true;
    slider.setValue(5);
    // Exactly two entries: setConverter did not call the new function itself, and each setValue
    // called it once. With only endMark set the flag is true, with both marks it is false.
    EXPECT_EQ(endOnly, (std::vector<bool>{true, false}));
}

// ---------------------------------------------------------------- drag amount

TEST_F(SliderTest, DragRatioAndStepsFollowTheMoveSettings)
{
    // The coarse step is the largest member of the series not above the ratio, the fine step the
    // same for a tenth of the ratio. Ratio 60 gives 50, and 6 gives 5; ratio 30 gives 25, and 3
    // gives 2. Below 1 both stay at 1, and a ratio of 5000 stops at 100 for both.
    struct Case {
        double step;
        std::int32_t mode;
        std::int32_t percent;
        float ratio;
        std::int32_t coarse;
        std::int32_t fine;
    };
    // Mode 0 at scale 100 with the percent as the ratio walks the series
    // 100, 50, 25, 10, 5, 2, 1.
    const Case cases[] = {
        {0.1, 0, 100, 10.0f, 10, 1},        {1, 0, 2, 0.05f, 1, 1},
        {0.01, 0, 100, 100.0f, 100, 10},    {0.01, 0, 60, 60.0f, 50, 5},
        {0.01, 0, 30, 30.0f, 25, 2},        {0.01, 0, 20, 20.0f, 10, 2},
        {0.01, 0, 6, 6.0f, 5, 1},           {0.01, 0, 3, 3.0f, 2, 1},
        {0.01, 0, 1, 1.0f, 1, 1},           {0.01, 2, 100, 2.5f, 2, 1},
        {0.01, 0, 5000, 5000.0f, 100, 100},
    };
    SliderInputControl& slider = make(400);
    for (const Case& c : cases) {
        Control::sliderSetting().sliderMoveMode = c.mode;
        Control::sliderSetting().sliderMoveRatio = c.percent;
        // The ratio and both steps are worked out here from the settings just written, so one
        // slider can serve the whole table.
        slider.setRange(0, 0, 10, c.step);
        EXPECT_FLOAT_EQ(slider.dragRatio, c.ratio) << c.step << " " << c.mode << " " << c.percent;
        EXPECT_EQ(slider.coarseStep, c.coarse) << c.step << " " << c.mode << " " << c.percent;
        EXPECT_EQ(slider.fineStep, c.fine) << c.step << " " << c.mode << " " << c.percent;
    }

    // The cap of ten whole values per pixel comes before the percent.
    Control::sliderSetting().sliderMoveMode = 2;
    Control::sliderSetting().sliderMoveRatio = 50;
    // The range is 100000000 units over 400 pixels, or 250000 per pixel. The cap is 10 × 100 =
    // 1000 units, and half of that is 500; with the percent taken first the result would be 1000.
    slider.setRange(0, 0, 1e6, 0.01);
    EXPECT_FLOAT_EQ(slider.dragRatio, 500.0f);

    // Mode 1: the range over the screen width.
    Control::sliderSetting().sliderMoveMode = 1;
    Control::sliderSetting().sliderMoveRatio = 100;
    slider.setRange(0, 0, 1920, 1);
    EXPECT_FLOAT_EQ(slider.dragRatio, 1920.0f / static_cast<float>(Setting::SettingService::current()->screenWidth));
}

// ---------------------------------------------------------------- dragging

TEST_F(SliderTest, DragAddsWholeCoarseStepsAndPairsBeginWithEnd)
{
    Control::sliderSetting().sliderMoveMode = 2;
    SliderInputControl& slider = make(400);
    slider.setRange(5, 0, 10, 0.01); // ratio 2.5, coarse 2
    ASSERT_EQ(slider.coarseStep, 2);
    press(120, 35);
    EXPECT_EQ(begins, 1);
    EXPECT_TRUE(mouse.isCursor(mouse.currentCursor, Window::WindowMouseService::Cursor130));
    now += 1000;
    dragTo(125, 35); // 12.5 → 13 → 12
    EXPECT_EQ(slider.value, 512);
    // Ten pixels back, but counted from the press at 120: -5 × 2.5 = -12.5, rounded to -13 and cut
    // to -12, so 500 becomes 488. Counting from the last move would let the rounding add up.
    dragTo(115, 35);
    EXPECT_EQ(slider.value, 488);
    // A repeated move to the same place must not report again, which is why changes holds two
    // entries and not three.
    dragTo(115, 35);
    release(115, 35);
    EXPECT_EQ(changes, (std::vector<std::int32_t>{512, 488}));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(slider.edit.visible) << "a drag does not open the edit";
    EXPECT_EQ(slider.edit.text, L"4.88");
}

TEST_F(SliderTest, ShiftSwitchesToTheFineStepWithoutAJump)
{
    Control::sliderSetting().sliderMoveMode = 0;
    SliderInputControl& slider = make(400);
    slider.setRange(0, -100, 100, 0.1); // ratio 10, coarse 10, fine 1
    press(120, 35);
    now += 1000;
    // Three pixels at ratio 10. This is less than the drag distance of 4, yet with the clock a
    // second past the press the value already follows.
    dragTo(123, 35);
    EXPECT_EQ(slider.value, 30);
    {
        // The key state is replaced for this block only; leaving it lets go of Shift in the middle
        // of the drag.
        Platform::KeyState::Override shift(false, true, false);
        dragTo(124, 35);
        EXPECT_EQ(slider.value, 30) << "the drag restarts here";
        dragTo(130, 35);
        // Six pixels from the restart at 124, now at one unit each, on top of the 30 reached
        // before.
        EXPECT_EQ(slider.value, 36);
    }
    dragTo(131, 35);
    // Letting go of Shift restarts the drag too, at 131 with 36. The next two pixels then add 2 ×
    // 10 and give 56.
    EXPECT_EQ(slider.value, 36);
    dragTo(133, 35);
    EXPECT_EQ(slider.value, 56);
    release(133, 35);
}

TEST_F(SliderTest, KeysDuringTheDragStepAndMoveThePressValue)
{
    Control::sliderSetting().sliderMoveMode = 0;
    SliderInputControl& slider = make(400);
    slider.setRange(10, 0, 100, 1); // ratio 1, coarse 1
    press(120, 35);
    // 39 and 37 are the virtual key codes of the right and left arrows. The key goes through the
    // dispatcher during the press, as the mouse messages do.
    EXPECT_TRUE(send(Msg::kKeyDown, 39, 0));
    EXPECT_EQ(slider.value, 11);
    EXPECT_EQ(slider.edit.text, L"11");
    now += 1000;
    dragTo(127, 35);
    // The key moved the start from 10 to 11, so seven pixels give 18.
    EXPECT_EQ(slider.value, 18);
    EXPECT_TRUE(send(Msg::kKeyDown, 37, 0));
    EXPECT_TRUE(send(Msg::kKeyDown, 37, 0));
    EXPECT_EQ(slider.value, 16);
    dragTo(128, 35);
    // Two steps left took the start from 11 to 9, and eight pixels from the press make 17. If only
    // the value had moved, this drag would jump back to 19.
    EXPECT_EQ(slider.value, 17);
    release(128, 35);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
}

TEST_F(SliderTest, AltSetsTheValueFromThePressAndOnlyADoubleClickOpensTheEdit)
{
    SliderInputControl& slider = make(400);
    slider.setRange(0, 0, 10, 0.01);
    {
        Platform::KeyState::Override alt(false, false, true);
        // Alt takes the pointer's place in the slider as the value, at once on the press: 100 ×
        // 1000 / 400 = 250.
        press(120, 35); // x 100 of 400
        EXPECT_EQ(slider.value, 250);
        release(120, 35);
        EXPECT_FALSE(slider.edit.visible);
        // More than the 400 ms double-click time, so the next press counts as a first one. Before
        // the third press the clock stands still, which makes that one the double click.
        now += 1000;
        press(221, 35);
        release(221, 35);
        EXPECT_EQ(slider.value, 502); // 201 × 1000 / 400, truncated
        EXPECT_FALSE(slider.edit.visible);
        press(221, 35); // the second press of a double click
        release(221, 35);
        EXPECT_TRUE(slider.edit.visible);
    }
    EXPECT_EQ(begins, ends);
}

TEST_F(SliderTest, DirectMoveSettingMakesAPlainDragDirect)
{
    Control::sliderSetting().sliderDirectMove = 1;
    SliderInputControl& slider = make(400);
    slider.setRange(0, 0, 400, 1);
    press(60, 35);
    // No key is held; the setting alone makes the press at pixel 40 of 400 store 40.
    EXPECT_EQ(slider.value, 40);
    now += 1000;
    dragTo(320, 35);
    EXPECT_EQ(slider.value, 300);
    dragTo(900, 35);
    EXPECT_EQ(slider.value, 400) << "clamped";
    release(900, 35);
}

// ---------------------------------------------------------------- typing

TEST_F(SliderTest, ClickOpensTheEditSelectedWithoutTheInputMethod)
{
    SliderInputControl& slider = make(400);
    slider.setRange(1.5, 0, 10, 0.01);
    now += 1000;
    press(120, 35);
    release(120, 35);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1) << "opening the edit ends the press's change";
    ASSERT_TRUE(slider.edit.visible);
    EXPECT_FALSE(slider.sliderButton.visible);
    EXPECT_EQ(mouse.getFocus(), &slider.edit);
    EXPECT_EQ(slider.edit.text, L"1.50");
    // The whole text "1.50" is selected with the caret at its end, so the first character typed
    // replaces it.
    EXPECT_EQ(slider.edit.selectStart, 0);
    EXPECT_EQ(slider.edit.selectEnd, 4);
    EXPECT_EQ(slider.edit.caret, 4);
    EXPECT_FALSE(mouse.inputContextAssociated);
    EXPECT_NE(slider.edit.blinkTimer.getId(), 0u);
}

TEST_F(SliderTest, TypingFollowsTheTextAndEnterOrEscapeKeepIt)
{
    SliderInputControl& slider = make(400);
    slider.setRange(5, -100, 100, 0.1);
    slider.setEditMode(true);
    ASSERT_EQ(mouse.getFocus(), &slider.edit);

    typeChar(slider, u'1');
    // Opening selected the old text, so the character replaces it and is not added to it: 1 at ten
    // units per whole value is 10.
    EXPECT_EQ(slider.value, 10);
    typeChar(slider, u'2');
    typeChar(slider, u'.');
    EXPECT_EQ(slider.edit.text, L"12.");
    // A trailing point still reads as 12, and the edit keeps what was typed while slider.text is
    // already formatted as 12.0.
    EXPECT_EQ(slider.value, 120);
    EXPECT_EQ(slider.text, L"12.0");
    typeChar(slider, u',');
    EXPECT_EQ(slider.edit.text, L"12.") << "a comma is no part of a number";
    typeChar(slider, u'5');
    EXPECT_EQ(slider.value, 125);

    // Emptied: the value given to setRange (on the way "12." and "1").
    for (int i = 0; i < 4; ++i)
        typeChar(slider, 8);
    EXPECT_EQ(slider.edit.text, L"");
    EXPECT_EQ(slider.value, 50);
    typeChar(slider, u'-');
    EXPECT_EQ(slider.value, 50) << "a lone minus is no number";
    typeChar(slider, u'3');
    EXPECT_EQ(slider.value, -30);
    // Out of range: clamped.
    for (char16_t c : std::u16string(u"000"))
        typeChar(slider, c);
    EXPECT_EQ(slider.value, -1000);
    EXPECT_EQ(begins, 1);
    // Keystrokes that leave the value alone are missing here: the point, the comma, the lone minus
    // and the last zero, which meets a value already clamped to -1000.
    EXPECT_EQ(changes, (std::vector<std::int32_t>{10, 120, 125, 120, 10, 50, -30, -300, -1000}));

    // The wheel over the edit: one unit per notch, down adds, from the
    // typed text ("-3000", clamped); the edit then shows the value.
    slider.edit.procMouseWheel(0, 0, -120);
    EXPECT_EQ(slider.value, -1000);
    EXPECT_EQ(slider.edit.text, L"-100.0");
    slider.edit.procMouseWheel(0, 0, -120);
    // The first notch replaced the typed text with -100.0, so this one counts from -1000 and
    // reaches -999.
    EXPECT_EQ(slider.value, -999);
    EXPECT_EQ(slider.edit.text, L"-99.9");
    slider.edit.procMouseWheel(0, 0, 120);
    EXPECT_EQ(slider.value, -1000);

    // 27 is Escape: it closes the edit, gives up the focus and ends the change begun by
    // setEditMode, but does not bring back the value from before the typing.
    EXPECT_TRUE(slider.edit.procKeyDown(27));
    EXPECT_FALSE(slider.edit.visible);
    EXPECT_TRUE(slider.sliderButton.visible);
    EXPECT_EQ(mouse.getFocus(), nullptr);
    EXPECT_EQ(slider.value, -1000);
    EXPECT_EQ(ends, 1);

    slider.setEditMode(true);
    typeChar(slider, u'7');
    EXPECT_TRUE(slider.edit.procKeyDown(13));
    EXPECT_FALSE(slider.edit.visible);
    EXPECT_EQ(slider.value, 70);
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(slider.edit.procKeyDown(13)) << "handled also without the focus";
}

TEST_F(SliderTest, StepButtonsStepOneUnitInOneChange)
{
    SliderInputControl& slider = make(400, true);
    slider.setRange(0.5, 0, 1, 0.1);
    ASSERT_TRUE(slider.plusButton.visible);
    // The plus button: the last 15 pixels.
    press(20 + 400 - 5, 35);
    // Checked before the release: the step from 5 to 6 units is taken on the press.
    EXPECT_EQ(slider.value, 6);
    release(20 + 400 - 5, 35);
    now += 1000;
    press(25, 35);
    release(25, 35);
    EXPECT_EQ(slider.value, 5);
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(changes, (std::vector<std::int32_t>{6, 5}));
}

// ---------------------------------------------------------------- layout and painting

TEST_F(SliderTest, StepButtonsShowOnlyWhenTheMeasuredTextFits)
{
    SliderInputControl& probe = make(400, true);
    // The text's width plus two buttons of 15 pixels is the narrowest slider that shows them, so
    // the cases try this width and one pixel less.
    const std::int32_t fits = probe.measuredWidth + 30;
    ASSERT_GT(probe.measuredWidth, 40);

    struct Case {
        std::int32_t width;
        bool hide;
        bool always;
        bool shown;
    };
    for (const Case& c : {Case{fits, false, false, true}, Case{fits - 1, false, false, false},
                          Case{fits, true, false, false}, Case{fits - 1, false, true, true}}) {
        SliderInputControl& slider = make(c.width, true);
        slider.hideButtons = c.hide;
        slider.alwaysShowButtons = c.always;
        // make has already laid the slider out, and both flags were changed after that, so the
        // layout is run again by hand.
        slider.procMove();
        EXPECT_EQ(slider.minusButton.visible, c.shown) << c.width;
        EXPECT_EQ(slider.plusButton.visible, c.shown) << c.width;
        const std::int32_t inset = c.shown ? 15 : 0;
        // Hidden buttons leave no gap: the body and the edit then take the full width.
        EXPECT_EQ(slider.sliderButton.unclippedRect.x, 20 + inset) << c.width;
        EXPECT_EQ(slider.sliderButton.unclippedRect.width, c.width - 2 * inset) << c.width;
        EXPECT_EQ(slider.edit.unclippedRect.width, c.width - 2 * inset) << c.width;
        if (c.shown) {
            EXPECT_EQ(slider.plusButton.unclippedRect.x, 20 + c.width - 15);
            EXPECT_EQ(slider.plusButton.unclippedRect.height, 30);
        }
    }
}

TEST_F(SliderTest, PressedBodyShowsTheValueBarAndMarksShowAtRest)
{
    SliderInputControl& slider = make(400);
    drawInto(slider);
    slider.setRange(3.33, 0, 10, 0.01);
    slider.showSliderCursor = true;
    // Set by hand, so the pressed look is painted without a mouse press.
    slider.sliderButton.pressed = true;
    std::vector<std::string> calls = paint(slider);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "fill 20 20 420 50 ButtonBodySelect");
    // lround(333 × 396 / 1000) = lround(131.87) = 132.
    EXPECT_EQ(calls[1], "fill 152 20 156 50 SliderCursor");
    EXPECT_THAT(calls[2], ::testing::StartsWith("text '3.33'"));

    // Not pressed or hovered: the body and the marks, no bar.
    slider.sliderButton.pressed = false;
    slider.startMark = true;
    slider.endMark = true;
    calls = paint(slider);
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "fill 20 20 420 50 ButtonBody");
    // Each mark is a line of two pixels at the outer edge, a gap of one and a line of one pixel;
    // the end mark mirrors the start mark.
    EXPECT_EQ(calls[1], "fill 20 20 22 50 Border");
    EXPECT_EQ(calls[2], "fill 23 20 24 50 Border");
    EXPECT_EQ(calls[3], "fill 416 20 417 50 Border");
    EXPECT_EQ(calls[4], "fill 418 20 420 50 Border");

    // Eight pixels wide: no marks and no bar.
    SliderInputControl& narrow = make(8);
    drawInto(narrow);
    narrow.setRange(3, 0, 10, 1);
    narrow.showSliderCursor = true;
    narrow.startMark = true;
    narrow.sliderButton.pressed = true;
    calls = paint(narrow);
    // Counts only fills, since text may follow; the one left is the body.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("fill", 0) == 0; }),
              1);

    // Disabled: "Grouping" only.
    slider.sliderButton.enabled = false;
    // Both marks are still set from above, but neither they nor the text are drawn.
    EXPECT_EQ(paint(slider), (std::vector<std::string>{"fill 20 20 420 50 Grouping"}));
}

} // namespace
