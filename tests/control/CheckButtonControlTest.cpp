// Check buttons: the background by state (framed and on shows the body
// colour with the mouse away), the check mark in the left square, the
// toggle that only setCheckCallback installs, and the bitmap and text
// variants.
#include "control/CheckBitmapButtonControl.h"
#include "control/CheckButtonControl.h"
#include "control/CheckTextButtonControl.h"

#include "control/ControlTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class CheckTest : public ControlTest::ControlTest {
protected:
    CheckTest() { recorder.name(&provided, "Provided"); }

    Platform::SolidColorBrush provided{Platform::ColorF{0, 0.5f, 0.5f, 1}};
    Platform::Bitmap on{2, 2};
    Platform::Bitmap off{3, 3};
};

TEST_F(CheckTest, BackgroundFollowsStateFrameAndMouse)
{
    struct Case {
        const char* name;
        bool checked, framed, hover, enabled, withProvider;
        const char* fill;
    };
    const Case cases[] = {
        {"framed on", true, true, false, true, false, "ButtonBody"},
        {"framed off", false, true, false, true, false, "Grouping"},
        {"framed off, provider", false, true, false, true, true, "Provided"},
        {"framed on, provider", true, true, false, true, true, "ButtonBody"},
        {"framed on, disabled", true, true, false, false, false, "ButtonBodyDisable"},
        {"unframed on", true, false, false, true, false, "Grouping"},
        {"hover off", false, true, true, true, false, "ButtonBodyHover"},
        {"unframed hover", false, false, true, true, true, "ButtonBodyHover"},
    };
    Control::CheckButtonControl button(area, 0, 0, 0, 0);
    attach(button, 10, 5, 20, 20);
    for (const Case& c : cases) {
        button.checked = c.checked;
        button.framed = c.framed;
        button.hover = c.hover;
        button.enabled = c.enabled;
        button.backgroundProvider = nullptr;
        if (c.withProvider)
            button.backgroundProvider = [this] { return &provided; };
        const std::vector<std::string> calls = paint(button);
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_EQ(calls.front(), fmt::format("fill 10 5 30 25 {}", c.fill)) << c.name;
        EXPECT_EQ(calls.back() == "frame 10.5 5.5 29.5 24.5 w2 Border", c.framed) << c.name;
    }
}

TEST_F(CheckTest, MarkLiesInTheLeftSquareOfAWideButton)
{
    Control::CheckButtonControl button(area, 0, 0, 0, 0);
    attach(button, 100, 50, 40, 20);
    EXPECT_TRUE(button.framed);
    EXPECT_FALSE(button.checked);
    // Off: no mark.
    EXPECT_THAT(paint(button), ElementsAre("fill 100 50 140 70 Grouping", "frame 100.5 50.5 139.5 69.5 w2 Border"));
    // On: s = 20, stroke 2.2, (4, 10) to (8, 15) to (16, 5), no stroke style.
    button.checked = true;
    EXPECT_THAT(paint(button), ElementsAre("fill 100 50 140 70 ButtonBody", "line 104 60 108 65 w2.2 Text",
                                           "line 108 65 116 55 w2.2 Text", "frame 100.5 50.5 139.5 69.5 w2 Border"));
}

TEST_F(CheckTest, MarkPixelsStayInTheLeftSquare)
{
    Platform::ImageDrawTarget image(40, 20, Platform::ImageFormat::Rgba8Premultiplied);
    root.target = &image;
    Control::CheckButtonControl button(area, 0, 0, 0, 0);
    attach(button, 0, 0, 40, 20, &image);
    button.framed = false;
    button.checked = true;
    button.procPaint();
    // The mark is "Text" (f0f0f0) on "Grouping" (101010).
    int markPixels = 0;
    int rightmost = -1;
    for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 0; x < 40; ++x)
            if (image.pixel(x, y).r > 0.5f) {
                ++markPixels;
                rightmost = std::max(rightmost, static_cast<int>(x));
            }
    EXPECT_GT(markPixels, 20);
    EXPECT_LE(rightmost, 17); // (16, 5) plus half the 2.2 stroke
    EXPECT_GT(image.pixel(8, 14).r, 0.5f);
    EXPECT_GT(image.pixel(12, 10).r, 0.5f);
}

TEST_F(CheckTest, ClickTogglesOnlyOnceACheckCallbackIsInstalled)
{
    Control::CheckButtonControl button(area, 0, 0, 0, 0);
    attach(button, 0, 0, 20, 20);
    button.procMouseDown(5, 5);
    EXPECT_FALSE(button.checked);
    // The owner may set the state itself; nothing runs.
    button.checked = true;
    button.procMouseDown(5, 5);
    EXPECT_TRUE(button.checked);

    std::vector<bool> seen;
    button.setCheckCallback([&](Control::CheckButtonControl& checked) {
        EXPECT_EQ(&checked, &button);
        seen.push_back(checked.checked);
    });
    // The press redraws before the toggle (still on: the body colour); the
    // callback sees the new state; the release shows it.
    recorder.calls.clear();
    button.procMouseDown(5, 5);
    EXPECT_THAT(recorder.drawing().front(), "fill 0 0 20 20 ButtonBody");
    EXPECT_FALSE(button.checked);
    button.procMouseRelease();
    EXPECT_EQ(recorder.drawing().at(recorder.drawing().size() - 2), "fill 0 0 20 20 Grouping");
    button.procMouseDown(5, 5);
    EXPECT_THAT(seen, ElementsAre(false, true));
    EXPECT_TRUE(button.checked);
}

TEST_F(CheckTest, BitmapVariantIsUnframedAndOnlyItsBitmapFollowsTheState)
{
    Control::CheckBitmapButtonControl button(area, 0, 0, 0, 0);
    attach(button, 0, 0, 24, 16);
    EXPECT_FALSE(button.framed);
    button.bitmapOn = &on;
    button.bitmapOff = &off;
    EXPECT_THAT(paint(button), ElementsAre("fill 0 0 24 16 Grouping", "bitmap 3x3 0 0 24 16 o1"));
    button.checked = true;
    EXPECT_THAT(paint(button), ElementsAre("fill 0 0 24 16 Grouping", "bitmap 2x2 0 0 24 16 o1"));
    button.hover = true;
    EXPECT_THAT(paint(button), ElementsAre("fill 0 0 24 16 ButtonBodyHover", "bitmap 2x2 0 0 24 16 o1"));
    // Without a bitmap for the state nothing but the background.
    button.bitmapOn = nullptr;
    EXPECT_THAT(paint(button), ElementsAre("fill 0 0 24 16 ButtonBodyHover"));
}

TEST_F(CheckTest, TextVariantIsBrightWhenOnAndDimWhenOffWithOffsetsOfTwo)
{
    Control::CheckTextButtonControl button(area);
    EXPECT_TRUE(button.framed);
    // The empty relative rectangle: the whole area until placed.
    EXPECT_EQ(button.unclippedRect.width, paneRect.width);
    button.text = L"Loop";
    attach(button, 10, 5, 60, 8); // lower than the text: its top at 2
    std::vector<std::string> calls = paint(button);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_THAT(calls[1], StartsWith("text 'Loop' "));
    EXPECT_THAT(calls[1], ::testing::HasSubstr(" 7 70 13 TextDisable clip"));
    button.checked = true;
    calls = paint(button);
    EXPECT_THAT(calls[1], ::testing::HasSubstr(" Text clip"));

    // Wider than the button: from x 2.
    button.text = L"A text much wider than sixty pixels";
    calls = paint(button);
    EXPECT_THAT(calls[1], StartsWith("text 'A text much wider than sixty pixels' 12 7 70 13 Text"));
    // Hidden: nothing at all.
    button.visible = false;
    EXPECT_THAT(paint(button), IsEmpty());
}

} // namespace
