// The layout cell, rect, text and title-header controls: the cell's part of
// its rectangle and the controls that follow it, where the text control puts
// its text in each mode (with and without a frame, the ellipsis of mode 2),
// the title strip's bands, title and note (translated and not), and that a
// press over any of them reaches the pane beneath through the real
// dispatcher. Layout rules are checked, never glyph pixels.
#include "control/LayoutControl.h"
#include "control/RectControl.h"
#include "control/TextButtonControl.h"
#include "control/TextControl.h"
#include "control/TitleHeaderControl.h"

#include "resource/DrawingResource.h"
#include "setting/SettingValue.h"
#include "translate/TranslateService.h"

#include "control/ControlTestSupport.h"
#include "control/MouseDispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

// Checks controls that lay out or draw by comparing their rectangles and the lines a recorder
// makes of their paint calls. StaticControlTest paints a control and reads its text lines back as
// TextCall values through textsOf and textOf; expected places come from measure, which lays out
// the same string in the same text format, so no glyph width is written into a test.
// FallThroughTest puts the controls over a Pane and reads which presses reached it. Areas hold
// their rectangles by pointer, so a test changes a rectangle or a fraction in place and calls
// updateLayout before it looks.
class StaticControlTest : public ControlTest::ControlTest {
protected:
    StaticControlTest()
    {
        // The recorder writes a brush by the name given here, which is how "Bg", "Fr" and "Ink"
        // come into the expected lines.
        recorder.name(&background, "Bg");
        recorder.name(&frame, "Fr");
        recorder.name(&ink, "Ink");
    }

    // The text's width and height in a text format of the drawing resources
    // (0 "Control", 1 its small variant), raised to whole pixels.
    static std::pair<std::int32_t, std::int32_t> measure(const std::wstring& text, std::size_t format = 0)
    {
        Resource::TextFormat& entry = Resource::ResourceService::Get().textFormatList[format];
        // The box is far larger than any label used here, so the size is that of the text on one
        // line, neither wrapped nor cut.
        const Platform::TextMetrics metrics = Platform::TextLayout(*entry.get(), text, 65536.0f, 65536.0f).getMetrics();
        return {static_cast<std::int32_t>(std::ceil(metrics.width)),
                static_cast<std::int32_t>(std::ceil(metrics.height))};
    }

    // The text calls of one paint: text, left, top, right and brush.
    struct TextCall {
        // The bytes between the quotes of the recorded line, in UTF-8, so a character outside
        // ASCII counts for more than one.
        std::string text;
        float left = 0, top = 0, right = 0, bottom = 0;
        std::string brush;
    };
    std::vector<TextCall> textsOf(Window::WindowControl& control)
    {
        std::vector<TextCall> calls;
        for (const std::string& line : paint(control)) {
            // rfind with position 0 matches only at the start of the line, so fills, frames and
            // clips are passed over.
            if (line.rfind("text '", 0) != 0)
                continue;
            TextCall call;
            // The last quote of the line closes the text, so a quote inside the text does no harm.
            // The text itself starts at 6, after the opening "text" with its space and quote.
            const std::size_t close = line.rfind('\'');
            call.text = line.substr(6, close - 6);
            char brush[32] = {};
            // Reading starts behind the closing quote. 31 characters and the terminator fill the
            // buffer, and reading stops at a space, so the "clip" after the brush name is not
            // taken into it.
            std::sscanf(line.c_str() + close + 1, "%f %f %f %f %31s", &call.left, &call.top, &call.right, &call.bottom,
                        brush);
            call.brush = brush;
            calls.push_back(call);
        }
        return calls;
    }
    TextCall textOf(Window::WindowControl& control)
    {
        const std::vector<TextCall> calls = textsOf(control);
        EXPECT_EQ(calls.size(), 1u);
        // EXPECT_EQ only records a failure and goes on, so an empty list must not reach front();
        // the caller then compares against a blank call.
        return calls.empty() ? TextCall{} : calls.front();
    }

    Platform::SolidColorBrush background{Platform::ColorF{0, 0.5f, 0, 1}};
    Platform::SolidColorBrush frame{Platform::ColorF{0, 0, 0.5f, 1}};
    Platform::SolidColorBrush ink{Platform::ColorF{0.5f, 0, 0, 1}};
};

// ---------------------------------------------------------------- layout cell

TEST_F(StaticControlTest, LayoutCellTakesItsFractionsOfItsRectangleAndItsChildrenFollow)
{
    Window::WindowMouse::Rect pane{10, 20, 101, 50};
    Window::ControlArea cells{&pane, &pane};
    // A width and height of 0 reach to the parent's edges, and untouched fractions cover the whole
    // of that: 101 × 50 from 10, 20.
    Control::LayoutControl whole(cells, 0, 0, 0, 0);
    Control::LayoutControl cell(cells, 0, 0, 0, 0);
    EXPECT_EQ(whole.unclippedRect.x, 10);
    EXPECT_EQ(whole.unclippedRect.width, 101);
    EXPECT_EQ(whole.unclippedRect.height, 50);

    cell.left = 0.25f;
    cell.right = 0.75f;
    // Made on the cell and not on the area, so its own zeros are measured from the cell's part of
    // the pane.
    Control::TextControl child(cell, 0, 0, 0, 0, L"x", 0);
    cells.updateLayout();
    // 25.25 and 75.75, cut: 25 to 75 of the 101 pixels.
    EXPECT_EQ(cell.unclippedRect.x, 10 + 25);
    // Each edge is cut to whole pixels by itself and the width is their difference, 75 - 25. The
    // sibling cell below keeps its full 101.
    EXPECT_EQ(cell.unclippedRect.width, 50);
    EXPECT_EQ(child.unclippedRect.x, 35);
    EXPECT_EQ(child.unclippedRect.width, 50);
    EXPECT_EQ(whole.unclippedRect.width, 101);

    // The next layout after a change of fractions or of the pane: the child
    // follows.
    cell.top = 0.5f;
    // The area sees the new width through its pointer. 201 × 0.25 = 50.25 and 201 × 0.75 = 150.75
    // are cut to 50 and 150, and half of the height of 50 gives the 25 checked for y and height.
    pane.width = 201;
    cells.updateLayout();
    EXPECT_EQ(cell.unclippedRect.x, 10 + 50);
    EXPECT_EQ(cell.unclippedRect.width, 100);
    EXPECT_EQ(cell.unclippedRect.y, 20 + 25);
    EXPECT_EQ(cell.unclippedRect.height, 25);
    EXPECT_EQ(child.unclippedRect.x, 60);
    EXPECT_EQ(child.unclippedRect.y, 45);
    EXPECT_EQ(child.unclippedRect.width, 100);
    EXPECT_EQ(child.unclippedRect.height, 25);
}

TEST_F(StaticControlTest, LayoutCellStartsFromItsRelativeRectangleAndIsClippedByItsParent)
{
    Window::WindowMouse::Rect pane{10, 20, 101, 50};
    Window::ControlArea cells{&pane, &pane};
    // One pixel in from the left and the right: 99 wide from x 11.
    Control::LayoutControl cell(cells, 1, 0, -1, 0);
    cell.left = 0.25f;
    cell.right = 0.75f;
    cells.updateLayout();
    // The fractions apply to the 99 pixels left after the insets, not to the pane: 24.75 and 74.25
    // are cut to 24 and 74.
    EXPECT_EQ(cell.unclippedRect.x, 11 + 24);
    EXPECT_EQ(cell.unclippedRect.width, 74 - 24);

    // Reaching past the pane: the visible part ends at the pane's edge.
    cell.left = 0.5f;
    cell.right = 1.5f;
    cells.updateLayout();
    EXPECT_EQ(cell.unclippedRect.x, 11 + 49);
    // 99 × 0.5 = 49.5 and 99 × 1.5 = 148.5 are cut to 49 and 148. A fraction above 1 is taken as
    // it stands, so unclippedRect runs past the pane; only clippedRect stops, at 10 + 101 = 111.
    EXPECT_EQ(cell.unclippedRect.width, 148 - 49);
    EXPECT_EQ(cell.clippedRect.x, 60);
    EXPECT_EQ(cell.clippedRect.width, 111 - 60);
}

// ---------------------------------------------------------------- rect

TEST_F(StaticControlTest, RectFillsWithItsBrushThenCallsItsPainter)
{
    Control::RectControl rect(area, 0, 0, 0, 0);
    attach(rect, 10, 5, 40, 20);
    EXPECT_TRUE(paint(rect).empty());
    EXPECT_EQ(paints(), 1u); // a pass, with nothing in it

    rect.fillBrush = &background;
    std::vector<std::string> seen;
    rect.painter = [&](Control::RectControl& painted) {
        EXPECT_EQ(&painted, &rect);
        // Takes left, top, right and bottom within the control, which sits at 10, 5: the corners
        // 2, 2 and 6, 6 become 12, 7 and 16, 11 in the window.
        painted.fillRect(2, 2, 6, 6, &ink);
    };
    EXPECT_THAT(paint(rect), ElementsAre("fill 10 5 50 25 Bg", "fill 12 7 16 11 Ink"));
    EXPECT_EQ(recorder.calls.at(1), "clip 10 5 50 25");
    rect.fillBrush = nullptr;
    // The painter does not depend on the fill: without a brush it still runs, and it is then the
    // only thing drawn.
    EXPECT_THAT(paint(rect), ElementsAre("fill 12 7 16 11 Ink"));
    rect.visible = false;
    EXPECT_TRUE(paint(rect).empty());
    // A hidden control does not even open a paint pass, unlike the visible one without a brush
    // above, which counted one.
    EXPECT_EQ(paints(), 0u);
}

// ---------------------------------------------------------------- text

TEST_F(StaticControlTest, TextSitsAtTheLeftOrCentreAndMovesInsideAFrame)
{
    const std::wstring label = L"Opacity";
    const auto [w, h] = measure(label);
    struct Case {
        std::int32_t mode;
        bool framed;
        std::int32_t left, top, right;
    };
    // At (10, 5), 200 × 30. Mode 2's layout box is w - 4 wide; the others
    // reach to the control's right edge.
    const std::int32_t middle = (30 - h) / 2;
    // A frame moves the text by 2 pixels right and down. In modes 0, 1 and 7 the right edge stays
    // at 210, while the box of mode 2 keeps its 196 pixels and moves along to 208. Mode 7 is the
    // one that starts at the top and is not centred in the height.
    const Case cases[] = {
        {0, false, 10, 5 + middle, 210},
        {0, true, 12, 7 + middle, 210},
        {2, false, 10, 5 + middle, 10 + 196},
        {2, true, 12, 7 + middle, 12 + 196},
        {1, false, 10 + (200 - w) / 2, 5 + middle, 210},
        {1, true, 12 + (200 - w) / 2, 7 + middle, 210},
        {7, false, 10, 5, 210},
        {7, true, 12, 7, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("mode {} framed {}", c.mode, c.framed));
        Control::TextControl text(area, 0, 0, 0, 0, label, c.mode);
        attach(text, 10, 5, 200, 30);
        text.frameBrush = c.framed ? &frame : nullptr;
        const TextCall call = textOf(text);
        EXPECT_EQ(call.text, "Opacity");
        EXPECT_EQ(call.left, static_cast<float>(c.left));
        EXPECT_EQ(call.top, static_cast<float>(c.top));
        EXPECT_EQ(call.right, static_cast<float>(c.right));
        EXPECT_EQ(call.brush, "Text");
        const std::vector<std::string> calls = paint(text);
        // Compares two truths: the frame must be the last call when there is a brush for it, and
        // must not be there otherwise. The half pixels place a line of width 2 around the edge.
        EXPECT_EQ(calls.back() == "frame 10.5 5.5 209.5 34.5 w2 Fr", c.framed);
    }
}

TEST_F(StaticControlTest, TextModeTwoEndsInAnEllipsisWithinTheWidthLessFour)
{
    Control::TextControl text(area, 0, 0, 0, 0, L"Directional blur of the whole frame", 2);
    attach(text, 10, 5, 80, 24);
    const TextCall call = textOf(text);
    // Guards the subtraction further down: the ellipsis is three bytes in UTF-8, and a shorter
    // text would make the unsigned size wrap round.
    ASSERT_GE(call.text.size(), 3u);
    EXPECT_THAT(call.text, EndsWith("\u2026"));
    EXPECT_THAT(call.text, StartsWith("Direc"));
    EXPECT_EQ(call.left, 10.0f);
    // The control is 80 wide, and the text box is 4 less.
    EXPECT_EQ(call.right - call.left, 76.0f);
    // What remains is plain ASCII, so widening it byte by byte gives the same characters back for
    // measuring.
    const std::string kept = call.text.substr(0, call.text.size() - 3);
    // The ellipsis counts towards the width, so text and ellipsis together must fit into 76. The
    // check for "Direc" above keeps a control that cuts far too much from passing.
    EXPECT_LE(measure(std::wstring(kept.begin(), kept.end()) + L"\u2026").first, 76);

    // Fitting, it is left whole; modes 0 and 1 never cut.
    text.text = L"Blur";
    EXPECT_EQ(textOf(text).text, "Blur");
    text.text = L"Directional blur of the whole frame";
    text.alignmentMode = 0;
    EXPECT_EQ(textOf(text).text, "Directional blur of the whole frame");
}

TEST_F(StaticControlTest, TextDrawsBackgroundTextAndFrameInThatOrderWithItsBrushes)
{
    Control::TextControl text(area, 0, 0, 0, 0, L"Size", 0);
    attach(text, 10, 5, 100, 20);
    text.backgroundBrush = &background;
    text.frameBrush = &frame;
    text.textBrush = &ink;
    const std::vector<std::string> calls = paint(text);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "fill 10 5 110 25 Bg");
    // 12 is the control's 10 plus the 2 pixels the frame adds. Its top depends on the font and is
    // left out of the comparison.
    EXPECT_THAT(calls[1], StartsWith("text 'Size' 12 "));
    EXPECT_THAT(calls[1], EndsWith(" Ink clip"));
    EXPECT_EQ(calls[2], "frame 10.5 5.5 109.5 24.5 w2 Fr");
    // The default text format is "Control".
    EXPECT_EQ(text.textFormat, &Resource::ResourceService::Get().textFormatList[0]);
}

TEST_F(StaticControlTest, TheShortFormSpansItsParentsHeightFromTheTop)
{
    Window::WindowMouse::Rect pane{20, 30, 300, 40};
    Window::ControlArea row{&pane, &pane};
    Control::LayoutControl parent(row, 0, 0, 0, 0);
    // The short form takes x, width and text. The top is the parent's top, the height all of its
    // 40 pixels, and x counts from the parent: 20 + 7 = 27.
    Control::TextControl text(parent, 7, 50, L"Name");
    EXPECT_EQ(text.alignmentMode, 0);
    EXPECT_EQ(text.text, L"Name");
    EXPECT_EQ(text.unclippedRect.x, 27);
    EXPECT_EQ(text.unclippedRect.y, 30);
    EXPECT_EQ(text.unclippedRect.width, 50);
    EXPECT_EQ(text.unclippedRect.height, 40);
    // On an area the same.
    Control::TextControl onArea(row, 7, 50, L"Name");
    EXPECT_EQ(onArea.unclippedRect.y, 30);
    EXPECT_EQ(onArea.unclippedRect.height, 40);
}

// ---------------------------------------------------------------- title header

TEST_F(StaticControlTest, TitleHeaderIsABandOfTitleHeaderHeightOverATwoPixelLine)
{
    // The numbers below are built on this setting: a band of 22 pixels and a line of 2 make the
    // height of 24, which the control takes itself without being given a size.
    ASSERT_EQ(Setting::TitleHeaderHeight.get(), 22);
    Window::WindowMouse::Rect pane{10, 20, 300, 200};
    Window::ControlArea paneArea{&pane, &pane};
    Control::TitleHeaderControl header(paneArea, L"タイムライン");
    EXPECT_EQ(header.unclippedRect.x, 10);
    EXPECT_EQ(header.unclippedRect.y, 20);
    EXPECT_EQ(header.unclippedRect.width, 300);
    EXPECT_EQ(header.unclippedRect.height, 24);
    header.target = &recorder;
    header.root = &root;
    header.styleBrushList = &brushes;

    // The small variant of "Control".
    const auto [titleW, titleH] = measure(L"タイムライン", 1);
    std::vector<std::string> calls = paint(header);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "fill 10 20 310 42 TitleHeader");
    EXPECT_EQ(calls[1], "fill 10 42 310 44 Background");
    // The title starts 3 pixels in from the left edge at 10, and is centred in the 22 pixels of
    // the band, without the line, then put one pixel lower.
    EXPECT_THAT(calls[2], StartsWith(fmt::format("text 'タイムライン' 13 {} ", 20 + (22 - titleH) / 2 + 1)));
    EXPECT_THAT(calls[2], EndsWith(" Text clip"));
    EXPECT_EQ(header.textFormat, &Resource::ResourceService::Get().textFormatList[1]);

    // A note after the title, 9 pixels past its whole-pixel width.
    header.note = L"Scene 1";
    const std::int32_t noteH = measure(L"Scene 1", 1).second;
    const std::vector<TextCall> texts = textsOf(header);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, "Scene 1");
    // Counted from the pane's edge: the 9 pixels include the 3 before the title. The note has its
    // own height, so its top is worked out separately.
    EXPECT_EQ(texts[1].left, static_cast<float>(10 + titleW + 9));
    EXPECT_EQ(texts[1].top, static_cast<float>(20 + (22 - noteH) / 2 + 1));
    EXPECT_EQ(texts[1].brush, "Text");
}

TEST_F(StaticControlTest, TheTitleIsTranslatedThroughTheMenuTableAndTheNoteIsNot)
{
    // The table is written before the service is built, so that the entry is there for it to find.
    // The note below uses the same word as the title, which shows that only the title goes through
    // the table.
    services().environment.writeUser("Language/xx.vol2", "[Menu]\nタイムライン=Timeline\n");
    std::optional<Translate::TranslateService> translate;
    // Held in an optional so that the test can end it at a chosen point; isEnabled is static, so a
    // live service is visible beyond this test's own variables.
    translate.emplace([] { return std::string("en-US"); });
    ASSERT_TRUE(Translate::TranslateService::isEnabled());
    Window::WindowMouse::Rect pane{0, 0, 300, 200};
    Window::ControlArea paneArea{&pane, &pane};
    Control::TitleHeaderControl header(paneArea, L"タイムライン");
    header.target = &recorder;
    header.root = &root;
    header.styleBrushList = &brushes;
    header.note = L"タイムライン";
    const auto titleW = measure(L"Timeline", 1).first;
    const std::vector<TextCall> texts = textsOf(header);
    // The paint is already recorded, so the service can go before the checks, and a failed
    // assertion does not leave the test with it still running.
    translate.reset();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Timeline");
    EXPECT_EQ(texts[1].text, "タイムライン");
    // The note follows the translated title.
    EXPECT_EQ(texts[1].left, static_cast<float>(titleW + 9));
}

// ---------------------------------------------------------------- presses fall through

// A pane under the controls that counts the presses reaching it.
class Pane : public Window::WindowMouse {
public:
    // The base is given a pointer to this object's own rect. FallThroughTest hands the same one to
    // its area, so pane and controls share one rectangle.
    explicit Pane(Rect area) : WindowMouse(&rect, 100), rect(area) {}
    // The pane lies at 0, 0, so the recorded pair equals the point that was pressed.
    void procMouseDown(std::int32_t x, std::int32_t y) override { presses.push_back(fmt::format("{},{}", x, y)); }
    Rect rect;
    std::vector<std::string> presses;
};

class FallThroughTest : public ControlTest::ControlTest {
protected:
    ::ControlTest::MouseDispatch mouse; // made first: the controls enter (and leave) it
    // Comes before paneArea, which points into it, and after the mouse service that it enters.
    Pane pane{{0, 0, 400, 300}};
    Window::ControlArea paneArea{&pane.rect, &pane.rect};
};

TEST_F(FallThroughTest, APressOverATextRectTitleOrLayoutCellReachesThePaneBeneath)
{
    Control::TitleHeaderControl title(paneArea, L"タイムライン"); // 0, 0 to 400, 24
    Control::TextControl text(paneArea, 10, 40, 100, 20, L"Name", 0);
    Control::RectControl rect(paneArea, 10, 70, 100, 20);
    Control::LayoutControl cell(paneArea, 10, 100, 200, 100);
    // A button inside the cell still takes its own presses.
    Control::TextButtonControl button(cell, 0, 0, 50, 20, 0);
    button.target = &recorder;
    button.root = &root;
    button.styleBrushList = &brushes;
    int clicks = 0;
    button.clickCallback = [&](Control::ButtonControl&) { ++clicks; };

    // One point for each control, in order: title, text, rect and cell. 150, 150 lies in the cell
    // but outside the button, which covers 10 to 60 by 100 to 120.
    const std::vector<std::pair<std::int32_t, std::int32_t>> points = {{50, 10}, {50, 50}, {50, 80}, {150, 150}};
    for (const auto& [x, y] : points) {
        mouse.press(x, y);
        mouse.release(x, y);
    }
    EXPECT_THAT(pane.presses, ElementsAre("50,10", "50,50", "50,80", "150,150"));
    for (Window::WindowMouse* control : std::initializer_list<Window::WindowMouse*>{&title, &text, &rect, &cell}) {
        // The presses fall through because these controls are not among the service's targets at
        // all, not because they pass a press on.
        const auto& targets = mouse.service.getTargets();
        EXPECT_EQ(std::find(targets.begin(), targets.end(), control), targets.end());
    }
    // Inside the button, so the button gets the click and the pane's count stays at the four
    // presses from above.
    mouse.press(20, 110);
    mouse.release(20, 110);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pane.presses.size(), 4u);
}

} // namespace
