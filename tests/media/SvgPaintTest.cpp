// Paints of SVG fill attributes: colour forms, keywords, references and the
// texts that are not paints; and the colour text written back.
#include "media/SvgPaint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Media::ColorF;
using Media::SvgPaint;
using Type = SvgPaint::Type;

// The expected colour is straight, not premultiplied: half-transparent red is {1, 0, 0, 0.5}.
struct PaintCase {
    const char* text;
    Type type;
    ColorF color; // compared for Color only
};

// The byte 0x80 as a fraction, about 0.502. It is not the 0.5 that a percentage of 50% gives, so
// the two are kept apart in the table.
constexpr float k80 = 128.0f / 255.0f;

class SvgPaintParse : public testing::TestWithParam<PaintCase> {};

TEST_P(SvgPaintParse, GivesTheTypeAndColour)
{
    const PaintCase& c = GetParam();
    const SvgPaint paint = SvgPaint::parse(c.text);
    // A wrong type is reported but does not end the test. The colour check below follows the
    // expected type, not the parsed one.
    EXPECT_EQ(paint.type, c.type) << c.text;
    if (c.type == Type::Color) {
        EXPECT_FLOAT_EQ(paint.color.r, c.color.r) << c.text;
        EXPECT_FLOAT_EQ(paint.color.g, c.color.g) << c.text;
        EXPECT_FLOAT_EQ(paint.color.b, c.color.b) << c.text;
        EXPECT_FLOAT_EQ(paint.color.a, c.color.a) << c.text;
    }
}

// Each row becomes its own test. Some results need working out: #f80 doubles to ff, 88, 00, so
// green is 136 / 255, and rgb(300, -20, 0) is clamped to pure red. Keywords must match as a whole,
// so "reddish" is no paint. The number of arguments is fixed, three for rgb and four for rgba.
// What follows a reference must be a paint itself, or the whole text is invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, SvgPaintParse,
    testing::Values(
        // colour keywords, any ASCII case, spaces around
        PaintCase{"red", Type::Color, {1, 0, 0, 1}}, PaintCase{"  Blue ", Type::Color, {0, 0, 1, 1}},
        PaintCase{"black", Type::Color, {0, 0, 0, 1}}, PaintCase{"GREEN", Type::Color, {0, k80, 0, 1}},
        PaintCase{"lightgoldenrodyellow", Type::Color, {250 / 255.0f, 250 / 255.0f, 210 / 255.0f, 1}},
        PaintCase{"yellowgreen", Type::Color, {154 / 255.0f, 205 / 255.0f, 50 / 255.0f, 1}},
        PaintCase{"aliceblue", Type::Color, {240 / 255.0f, 248 / 255.0f, 1, 1}},
        PaintCase{"grey", Type::Color, {k80, k80, k80, 1}},
        // hexadecimal forms: #rgb doubles each digit
        PaintCase{"#f80", Type::Color, {1, 136 / 255.0f, 0, 1}}, PaintCase{"#FF8000", Type::Color, {1, k80, 0, 1}},
        PaintCase{"#000000", Type::Color, {0, 0, 0, 1}},
        // functions: integers, percentages, clamping, alpha
        PaintCase{"rgb(255, 0, 128)", Type::Color, {1, 0, k80, 1}},
        PaintCase{"RGB( 0 ,255,0 )", Type::Color, {0, 1, 0, 1}},
        PaintCase{"rgb(100%, 50%, 0%)", Type::Color, {1, 0.5f, 0, 1}},
        PaintCase{"rgb(300, -20, 0)", Type::Color, {1, 0, 0, 1}},
        PaintCase{"rgba(255,0,0,0.5)", Type::Color, {1, 0, 0, 0.5f}},
        PaintCase{"rgba(0,0,255,25%)", Type::Color, {0, 0, 1, 0.25f}},
        // keywords and references
        PaintCase{"none", Type::None, {}}, PaintCase{" NONE", Type::None, {}},
        PaintCase{"currentColor", Type::CurrentColor, {}}, PaintCase{"currentcolor", Type::CurrentColor, {}},
        PaintCase{"url(#grad)", Type::Uri, {}}, PaintCase{"url(#grad) red", Type::Uri, {}},
        PaintCase{"url(#grad) none", Type::Uri, {}},
        // not paints
        PaintCase{"", Type::Invalid, {}}, PaintCase{"   ", Type::Invalid, {}}, PaintCase{"#", Type::Invalid, {}},
        PaintCase{"#ff", Type::Invalid, {}}, PaintCase{"#ff00000", Type::Invalid, {}},
        PaintCase{"#gg0000", Type::Invalid, {}}, PaintCase{"rgb(1,2)", Type::Invalid, {}},
        PaintCase{"rgb(1,2,3,4)", Type::Invalid, {}}, PaintCase{"rgb(1,2,3", Type::Invalid, {}},
        PaintCase{"rgb(a,2,3)", Type::Invalid, {}}, PaintCase{"rgb(1,,3)", Type::Invalid, {}},
        PaintCase{"rgba(1,2,3)", Type::Invalid, {}}, PaintCase{"rgb(nan,0,0)", Type::Invalid, {}},
        PaintCase{"reddish", Type::Invalid, {}}, PaintCase{"url(#grad", Type::Invalid, {}},
        PaintCase{"url(#g) bogus", Type::Invalid, {}}));

TEST(SvgPaintTest, ReferenceKeepsTheTextInsideTheParentheses)
{
    // Blanks just inside the parentheses are trimmed, the # stays, and the fallback colour after
    // them does not enter the reference.
    EXPECT_EQ(SvgPaint::parse("url( #shade ) white").uri, "#shade");
}

TEST(SvgPaintTest, ColourIsWrittenAsHexWhenOpaqueElseAsRgbaAndReadsBack)
{
    EXPECT_EQ(SvgPaint::formatColor({1, 0, k80, 1}), "#ff0080");
    // Values are clamped before the form is chosen: alpha 5 becomes 1, so the colour counts as
    // opaque and is written as hex, with red 2 as ff and green -1 as 00.
    EXPECT_EQ(SvgPaint::formatColor({2, -1, 0, 5}), "#ff0000");
    EXPECT_EQ(SvgPaint::formatColor({0, 0, 1, 0.5f}), "rgba(0,0,255,0.500000)");

    // Alpha 0.25 forces the rgba form. Colour channels pass through whole bytes, 0.2 · 255 = 51,
    // 0.4 · 255 = 102 and 0.6 · 255 = 153, while alpha is written as a decimal fraction and comes
    // back unchanged.
    const SvgPaint back = SvgPaint::parse(SvgPaint::formatColor({0.2f, 0.4f, 0.6f, 0.25f}));
    // Stops here on a wrong type, since the channels checked next mean something only for a
    // colour.
    ASSERT_EQ(back.type, Type::Color);
    EXPECT_FLOAT_EQ(back.color.r, 51 / 255.0f);
    EXPECT_FLOAT_EQ(back.color.g, 102 / 255.0f);
    EXPECT_FLOAT_EQ(back.color.b, 153 / 255.0f);
    EXPECT_FLOAT_EQ(back.color.a, 0.25f);
}

} // namespace
