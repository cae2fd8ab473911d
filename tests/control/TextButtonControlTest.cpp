// Text buttons: where the three alignment modes put the text (offsets of at
// least 3, centring, the clip), the ellipsis of mode 2 within the width
// less 4 with whole characters only, and the drop-down mark of mode 1.
// Layout rules are checked, never glyph pixels.
#include "control/TextButtonControl.h"

#include "resource/DrawingResource.h"

#include "control/ControlTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class TextButtonTest : public ControlTest::ControlTest {
protected:
    // The text's width and height in the "Control" font, raised to whole
    // pixels.
    static std::pair<std::int32_t, std::int32_t> measure(const std::wstring& text)
    {
        Resource::TextFormat& control = Resource::ResourceService::Get().textFormatList[0];
        const Platform::TextMetrics metrics =
            Platform::TextLayout(*control.get(), text, 65536.0f, 65536.0f).getMetrics();
        return {static_cast<std::int32_t>(std::ceil(metrics.width)),
                static_cast<std::int32_t>(std::ceil(metrics.height))};
    }

    // The one text call of a paint: its text, left, top, right, bottom,
    // brush and clip flag.
    struct TextCall {
        std::string text;
        float left = 0, top = 0, right = 0, bottom = 0;
        std::string brush;
        bool clip = false;
    };
    TextCall textOf(Control::TextButtonControl& button)
    {
        TextCall call;
        int found = 0;
        for (const std::string& line : paint(button)) {
            if (line.rfind("text '", 0) != 0)
                continue;
            ++found;
            const std::size_t close = line.rfind('\'');
            call.text = line.substr(6, close - 6);
            char brush[32] = {};
            char clip[8] = {};
            std::sscanf(line.c_str() + close + 1, "%f %f %f %f %31s %7s", &call.left, &call.top, &call.right,
                        &call.bottom, brush, clip);
            call.brush = brush;
            call.clip = std::string(clip) == "clip";
        }
        EXPECT_EQ(found, 1);
        return call;
    }
    // The clip of the paint's pass.
    std::string clipOfLastPaint() const
    {
        for (const std::string& call : recorder.calls)
            if (call.rfind("clip ", 0) == 0)
                return call;
        return "";
    }
};

TEST_F(TextButtonTest, ModeZeroCentresAndAWideTextStartsAtThreeClippedToTheButton)
{
    Control::TextButtonControl button(area, 0, 0, 0, 0, Control::TextButtonControl::Centre);
    attach(button, 10, 5, 120, 30);
    button.text = L"OK";
    const auto [w, h] = measure(button.text);
    TextCall call = textOf(button);
    EXPECT_EQ(call.text, "OK");
    EXPECT_EQ(call.left, 10 + (120 - w) / 2);
    EXPECT_EQ(call.top, 5 + (30 - h) / 2);
    EXPECT_EQ(call.brush, "Text");
    EXPECT_TRUE(call.clip);

    // Wider than the button: from x 3, clipped at the button's edge.
    button.text = L"A text far wider than this small button";
    attach(button, 10, 5, 60, 10);
    call = textOf(button);
    EXPECT_EQ(call.text, "A text far wider than this small button");
    EXPECT_EQ(call.left, 13.0f);
    EXPECT_EQ(call.top, 8.0f); // taller than the button too: 3 as well
    EXPECT_EQ(call.right, 70.0f);
    EXPECT_TRUE(call.clip);
    EXPECT_EQ(clipOfLastPaint(), "clip 10 5 70 15");

    button.enabled = false;
    EXPECT_EQ(textOf(button).brush, "TextDisable");
}

TEST_F(TextButtonTest, ModeTwoEndsInAnEllipsisWithinTheWidthLessFour)
{
    Control::TextButtonControl button(area, 0, 0, 0, 0, Control::TextButtonControl::CentreEllipsis);
    button.text = L"Directional blur of the whole frame";
    attach(button, 10, 5, 80, 24);
    const TextCall call = textOf(button);
    ASSERT_GE(call.text.size(), 3u);
    EXPECT_EQ(call.text.substr(call.text.size() - 3), "\u2026");
    EXPECT_EQ(call.text.substr(0, 5), "Direc");
    // Centred by the width before the cut: a wider text starts at 3. The
    // layout box is w - 4 wide and the cut text fits in it.
    EXPECT_EQ(call.left, 13.0f);
    EXPECT_EQ(call.right - call.left, 76.0f);
    const std::string kept = call.text.substr(0, call.text.size() - 3); // ASCII here
    EXPECT_LE(measure(std::wstring(kept.begin(), kept.end()) + L"\u2026").first, 76);

    // A text that fits is not cut.
    button.text = L"Blur";
    EXPECT_EQ(textOf(button).text, "Blur");
}

TEST_F(TextButtonTest, ModeTwoCutsEmojiWhole)
{
    // Whatever the width, the cut text is a prefix of whole characters and
    // the ellipsis: never half an emoji (a replacement character).
    const std::wstring text = L"ab\U0001F600\U0001F600cdefghijk";
    std::string prefixes;
    for (std::int32_t w = 20; w < 90; ++w) {
        Control::TextButtonControl button(area, 0, 0, 0, 0, Control::TextButtonControl::CentreEllipsis);
        button.text = text;
        attach(button, 0, 0, w, 24);
        const std::string shown = textOf(button).text;
        const std::string full = ::ControlTest::utf8(text);
        if (shown == full)
            continue;
        ASSERT_GE(shown.size(), 3u) << w;
        const std::string kept = shown.substr(0, shown.size() - 3);
        EXPECT_EQ(shown.substr(kept.size()), "\u2026") << w;
        EXPECT_EQ(full.compare(0, kept.size(), kept), 0) << "width " << w << ": " << shown;
        EXPECT_EQ(shown.find("\xEF\xBF\xBD"), std::string::npos) << w;
        prefixes += kept + "|";
    }
    // The sweep passed the emoji: with and without them as the cut moved.
    EXPECT_THAT(prefixes, HasSubstr("|ab|"));
    EXPECT_THAT(prefixes, HasSubstr("|ab\U0001F600|"));
}

TEST_F(TextButtonTest, ModeOneDrawsTheDropDownMarkInTextAlsoWhenDisabled)
{
    Control::TextButtonControl button(area, 0, 0, 0, 0, Control::TextButtonControl::LeftWithMark);
    button.text = L"Normal";
    attach(button, 10, 5, 100, 24);
    const auto [w, h] = measure(button.text);
    const float s = static_cast<float>(h) / 5.0f;
    const float r = 100.0f - static_cast<float>(h) * 0.25f;
    const float m = 12.0f;
    const std::string mark = fmt::format("path {} {}, {} {}, {} {} Text", 10 + r, 5 + m - s, 10 + r - 3 * s, 5 + m - s,
                                         10 + r - 1.5f * s, 5 + m + s);
    for (bool enabled : {true, false}) {
        button.enabled = enabled;
        const std::vector<std::string> calls = paint(button);
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[2], mark);
        EXPECT_EQ(calls[3], "frame 10.5 5.5 109.5 28.5 w2 Border");
        const TextCall call = textOf(button);
        // textH / 6 is below 3 for this font: raised to 3.
        EXPECT_EQ(call.left, 10.0f + std::max(h / 6, 3));
        EXPECT_EQ(call.brush, enabled ? "Text" : "TextDisable");
    }
}

TEST_F(TextButtonTest, OtherModesAndTheShortFormsStartAtThree)
{
    Control::TextButtonControl odd(area, 0, 0, 0, 0, 7);
    odd.text = L"x";
    attach(odd, 0, 0, 200, 60);
    const TextCall call = textOf(odd);
    EXPECT_EQ(call.left, 3.0f);
    EXPECT_EQ(call.top, 3.0f);

    // The short forms inside a row: width wide at its left, its full
    // height; the empty form fills it until the owner places it.
    Control::TextButtonControl row(area, 10, 20, 100, 30, 0);
    Control::TextButtonControl sized(row, 64, L"Apply");
    EXPECT_EQ(sized.alignmentMode, Control::TextButtonControl::Centre);
    EXPECT_EQ(sized.text, L"Apply");
    EXPECT_EQ(sized.unclippedRect.x, 10);
    EXPECT_EQ(sized.unclippedRect.y, 20);
    EXPECT_EQ(sized.unclippedRect.width, 64);
    EXPECT_EQ(sized.unclippedRect.height, 30);
    Control::TextButtonControl empty(row);
    EXPECT_EQ(empty.unclippedRect.x, 10);
    EXPECT_EQ(empty.unclippedRect.width, 100);
    EXPECT_EQ(empty.unclippedRect.height, 30);
    EXPECT_EQ(empty.alignmentMode, Control::TextButtonControl::Centre);
}

} // namespace
