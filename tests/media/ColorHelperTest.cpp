/*
 * Checks colour conversions between packed integers, floats, bytes, HSV and hexadecimal text.
 * Expected HSV values are fixed numbers from Python's colorsys, and the text functions are tried
 * with narrow and wide strings side by side. Bad text can fail in two ways that share one
 * exception type, so two helpers tell them apart by the message. The float readers throw for a
 * wrong length where the byte readers leave their output alone, and one test switches the process
 * locale and restores it at the end.
 */
#include "media/ColorHelper.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace ColorHelper = Media::ColorHelper;
using Media::ColorF;
using Media::ColorHsv;
using Media::ColorRgb8;

// Alpha is compared too, so an expected colour has to state the alpha that the conversion writes.
void expectColorNear(const ColorF& actual, const ColorF& expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

// Expects the "RGB argument is invalid." failure, not the conversion's one.
template <typename Call>
void expectInvalidRgb(Call call, const char* label)
{
    // Just std::invalid_argument is caught; another exception type passes through and fails the
    // test in the framework.
    try {
        call();
        // Records the failure without leaving the test, so the remaining inputs of a loop are
        // still tried. The label tells which one it was.
        ADD_FAILURE() << label << ": no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "RGB argument is invalid.") << label;
    }
}

// Expects the base-16 conversion's own failure, not "RGB argument is invalid.".
template <typename Call>
void expectConversionError(Call call)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        // The text of the conversion's own exception depends on the standard library, so the check
        // is just that it isn't the other message.
        EXPECT_STRNE(e.what(), "RGB argument is invalid.");
    }
}

// ---- HSV ------------------------------------------------------------------

// Expected values from Python's colorsys.rgb_to_hsv, which uses the same
// hexcone model (hue in turns):
//   /usr/bin/python3 -c "import colorsys; print(colorsys.rgb_to_hsv(0.2, 0.4, 0.6))"
TEST(ColorHelperPacked, EachByteOfAPackedColourOver255WithAlphaOne)
{
    using Media::ColorF;
    using Media::ColorHelper::fromPackedRgb;
    // Red is in the highest of the three bytes used and blue in the lowest: 0xFF, 0x80 and 0x00
    // give 255, 128 and 0 over 255.
    EXPECT_EQ(fromPackedRgb(0xFF8000u), (ColorF{1.0f, 128.0f / 255.0f, 0.0f, 1.0f}));
    EXPECT_EQ(fromPackedRgb(0x000000u), (ColorF{0.0f, 0.0f, 0.0f, 1.0f}));
    // The top byte is not read (a script's -1 is white).
    EXPECT_EQ(fromPackedRgb(0xFFFFFFFFu), (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
    // The top byte 0x12 must not show up as alpha, which stays 1.
    EXPECT_EQ(fromPackedRgb(0x12345678u), (ColorF{0x34 / 255.0f, 0x56 / 255.0f, 0x78 / 255.0f, 1.0f}));
}

TEST(ColorHelperHsv, RgbToHsvMatchesColorsys)
{
    struct Case {
        ColorF rgb;
        ColorHsv hsv;
    };
    // With blue largest, the hue is (4 + (r - g) / range) / 6: for 0.2, 0.4, 0.6 that is (4 - 0.5)
    // / 6 = 0.5833. With red largest it can be negative: 0.9, 0.1, 0.3 gives -0.25 / 6 = -0.0417,
    // which wraps to 0.9583. Greys and black have no range to divide by and must give hue and
    // saturation 0.
    const std::vector<Case> cases = {
        {{1, 0, 0, 1}, {0.0f, 1.0f, 1.0f}},
        {{0, 1, 0, 1}, {0.3333333333f, 1.0f, 1.0f}},
        {{0, 0, 1, 1}, {0.6666666667f, 1.0f, 1.0f}},
        {{1, 1, 0, 1}, {0.1666666667f, 1.0f, 1.0f}},
        {{0, 1, 1, 1}, {0.5f, 1.0f, 1.0f}},
        {{1, 0, 1, 1}, {0.8333333333f, 1.0f, 1.0f}},
        {{0.5f, 0.5f, 0.5f, 1}, {0.0f, 0.0f, 0.5f}},
        {{0, 0, 0, 1}, {0.0f, 0.0f, 0.0f}},
        {{1, 0.5f, 0, 1}, {0.0833333333f, 1.0f, 1.0f}},
        {{0.2f, 0.4f, 0.6f, 1}, {0.5833333333f, 0.6666666667f, 0.6f}},
        {{0.9f, 0.1f, 0.3f, 1}, {0.9583333333f, 0.8888888889f, 0.9f}},
        {{0.25f, 0.75f, 0.5f, 0}, {0.4166666667f, 0.6666666667f, 0.75f}}, // alpha not read
    };
    for (const auto& c : cases) {
        const ColorHsv hsv = ColorHelper::rgbToHsv(c.rgb);
        EXPECT_NEAR(hsv.h, c.hsv.h, 1e-6f) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
        EXPECT_NEAR(hsv.s, c.hsv.s, 1e-6f);
        EXPECT_NEAR(hsv.v, c.hsv.v, 1e-6f);
        // The hue is kept in the half-open range from 0 to 1, so red is 0 and never 1.
        EXPECT_GE(hsv.h, 0.0f);
        EXPECT_LT(hsv.h, 1.0f);
    }
}

// Expected values from colorsys.hsv_to_rgb.
TEST(ColorHelperHsv, HsvToRgbMatchesColorsys)
{
    struct Case {
        ColorHsv hsv;
        ColorF rgb;
    };
    // Hue 0.1 is 0.6 of the way through the first of six sectors. With saturation 0.5 and value
    // 0.8, red is 0.8, blue is 0.8 * 0.5 = 0.4 and green is 0.8 * (1 - 0.5 * 0.4) = 0.64.
    const std::vector<Case> cases = {
        {{0.1f, 0.5f, 0.8f}, {0.8f, 0.64f, 0.4f, 1}}, {{0.45f, 0.3f, 0.6f}, {0.42f, 0.6f, 0.546f, 1}},
        {{0.7f, 1.0f, 0.5f}, {0.1f, 0.0f, 0.5f, 1}},  {{0.95f, 0.25f, 1.0f}, {1.0f, 0.75f, 0.825f, 1}},
        {{0.0f, 1.0f, 1.0f}, {1, 0, 0, 1}},           {{2.0f / 3.0f, 1.0f, 1.0f}, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        // A hue such as 2/3 has no exact float and may fall just beside the sector border, so the
        // tolerance is wider than the default.
        expectColorNear(ColorHelper::hsvToRgb(c.hsv), c.rgb, 1e-5f);
    }
}

TEST(ColorHelperHsv, HueWrapsByWholeTurns)
{
    // 0.25 * 6 = 1.5 is the middle of the second sector, where red has fallen to a half. This hue
    // and the shifted ones below are exact in binary, so exact comparison works.
    const ColorF quarter = ColorHelper::hsvToRgb({0.25f, 1.0f, 1.0f});
    EXPECT_EQ(quarter, (ColorF{0.5f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(ColorHelper::hsvToRgb({1.25f, 1.0f, 1.0f}), quarter);
    // A negative hue must wrap upwards, so -0.25 is 0.75; plain truncation towards zero would
    // leave it negative.
    EXPECT_EQ(ColorHelper::hsvToRgb({-0.25f, 1.0f, 1.0f}), ColorHelper::hsvToRgb({0.75f, 1.0f, 1.0f}));
    expectColorNear(ColorHelper::hsvToRgb({-3.0f, 1.0f, 1.0f}), {1, 0, 0, 1});
}

TEST(ColorHelperHsv, ZeroSaturationGivesGreyForEveryHue)
{
    // The hues include some outside one turn. With saturation 0 the three channels equal the value
    // exactly, whichever sector is chosen.
    for (const float hue : {0.0f, 0.1f, 0.5f, 0.99f, 3.7f, -0.4f}) {
        EXPECT_EQ(ColorHelper::hsvToRgb({hue, 0.0f, 0.3f}), (ColorF{0.3f, 0.3f, 0.3f, 1.0f})) << hue;
    }
}

TEST(ColorHelperHsv, NonFiniteHueDoesNotBreakTheSector)
{
    // Converting NaN to an integer is undefined in C++, so the sector can't be taken from it
    // directly. The result must be that of hue 0, which is red here.
    const ColorF c = ColorHelper::hsvToRgb({std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f});
    EXPECT_EQ(c, (ColorF{1.0f, 0.0f, 0.0f, 1.0f}));
}

TEST(ColorHelperHsv, RoundTripKeepsTheColour)
{
    // The list has colours with each channel as the largest and two with a tie for it. Alpha is 1
    // throughout because HSV doesn't carry it and hsvToRgb writes 1.
    const std::vector<ColorF> colors = {
        {0.1f, 0.2f, 0.3f, 1},  {0.9f, 0.8f, 0.1f, 1},   {0.3f, 0.9f, 0.6f, 1},
        {0.7f, 0.2f, 0.95f, 1}, {0.55f, 0.55f, 0.1f, 1}, {0.0f, 0.4f, 0.4f, 1},
    };
    for (const auto& c : colors)
        expectColorNear(ColorHelper::hsvToRgb(ColorHelper::rgbToHsv(c)), c, 1e-5f);
}

// ---- Bytes and text ---------------------------------------------------------------

TEST(ColorHelperBytes, RoundsHalvesUpAndClamps)
{
    // 0.5 * 255 = 127.5 rounds up to 128, and values outside 0 to 1 end at 0 or 255. Alpha has no
    // place in the result.
    EXPECT_EQ(ColorHelper::toRGB8({0.5f, -0.2f, 1.3f, 0.0f}), (ColorRgb8{128, 0, 255}));
    EXPECT_EQ(ColorHelper::toRGB8({1.0f / 255.0f, 254.4f / 255.0f, 0.0f, 1.0f}), (ColorRgb8{1, 254, 0}));
    // Converting NaN or a float far out of range to an integer is undefined, so the limits have to
    // apply before the conversion; NaN must come out as 0.
    EXPECT_EQ(ColorHelper::toRGB8({std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, 1.0f}),
              (ColorRgb8{0, 255, 0}));
}

TEST(ColorHelperText, WritesSixLowercaseDigits)
{
    EXPECT_EQ(ColorHelper::toHexString({255, 128, 0}), "ff8000");
    EXPECT_EQ(ColorHelper::toHexString({0, 0, 0}), "000000");
    // 10 needs its leading zero: without it the text would be five digits, a length the readers
    // don't accept.
    EXPECT_EQ(ColorHelper::toHexString({10, 171, 205}), "0aabcd");
    EXPECT_EQ(ColorHelper::toHexWString({255, 128, 0}), L"ff8000");
    EXPECT_EQ(ColorHelper::toHexWString({0, 0, 0}), L"000000");
}

TEST(ColorHelperText, FloatReadersTakeSixOrEightDigits)
{
    // Six digits leave alpha at 1; with eight, the fourth pair sets it, so 80 gives 128 / 255.
    const ColorF orange{1.0f, 128.0f / 255.0f, 0.0f, 1.0f};
    EXPECT_EQ(ColorHelper::parseHexToFloat("ff8000"), orange);
    // Spaces around the text are removed before the length is checked, and upper case reads like
    // lower case.
    EXPECT_EQ(ColorHelper::parseHexToFloat("  FF8000  "), orange);
    EXPECT_EQ(ColorHelper::parseHexWToFloat(L"ff8000"), orange);
    EXPECT_EQ(ColorHelper::parseHexWToFloat(L"  FF8000  "), orange);
    const ColorF halfOrange{1.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f};
    EXPECT_EQ(ColorHelper::parseHexToFloat("ff800080"), halfOrange);
    EXPECT_EQ(ColorHelper::parseHexWToFloat(L"FF800080"), halfOrange);
    // A pair of a space and 0 reads as 0.
    EXPECT_EQ(ColorHelper::parseHexToFloat("ff 000"), (ColorF{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(ColorHelper::parseHexWToFloat(L"ff 000"), (ColorF{1.0f, 0.0f, 0.0f, 1.0f}));
    // A sign is accepted by the base-16 conversion and the value is kept.
    EXPECT_EQ(ColorHelper::parseHexToFloat("-f0000").r, -15.0f / 255.0f);
}

TEST(ColorHelperText, FloatReadersRejectOtherLengthsAndBlankText)
{
    // The tab and newline entries have seven characters: spaces are trimmed at the ends, but other
    // white space is not and counts towards the length.
    const std::vector<std::string> bad = {"",        "   ",        "#ff8000",  "ff800",
                                          "ff80008", "ff8000ff00", "\tff8000", "ff8000\n"};
    for (const auto& text : bad) {
        expectInvalidRgb([&] { ColorHelper::parseHexToFloat(text); }, text.c_str());
        // Copying character by character is a correct widening here because the texts are plain
        // ASCII.
        const std::wstring wide(text.begin(), text.end());
        expectInvalidRgb([&] { ColorHelper::parseHexWToFloat(wide); }, text.c_str());
    }
}

TEST(ColorHelperText, PairWithoutDigitPassesTheConversionErrorOn)
{
    // These have a valid length, so the failure comes from converting a pair: the first, the
    // third, and the alpha pair.
    for (const char* text : {"zz8000", "ff80gg", "ff8000zz"}) {
        try {
            ColorHelper::parseHexToFloat(text);
            ADD_FAILURE() << text << ": no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STRNE(e.what(), "RGB argument is invalid.") << text;
        }
    }
    EXPECT_THROW(ColorHelper::parseHexWToFloat(L"ff80\u3042\u3042"), std::invalid_argument);
}

// The white space a pair may start with is the six ASCII characters, for
// narrow and wide text alike and whatever the locale: a UTF-8 locale would
// otherwise let the wide conversion skip U+3000 and other Unicode spaces.
TEST(ColorHelperText, PairsSkipOnlyAsciiWhiteSpaceUnderEveryLocale)
{
    // Copied into a string because the pointer from setlocale may no longer be valid after the
    // next call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8", "de_DE.UTF-8"}) {
        // A null result leaves the previous locale in place, so going on would test that one again
        // under the wrong name.
        if (!std::setlocale(LC_ALL, locale)) {
            ADD_FAILURE() << locale << " is not installed";
            continue;
        }
        SCOPED_TRACE(locale);
        // A tab or a space before a digit reads as that digit, in both forms.
        EXPECT_EQ(ColorHelper::parseHexToFloat("ff\t000"), (ColorF{1.0f, 0.0f, 0.0f, 1.0f}));
        EXPECT_EQ(ColorHelper::parseHexWToFloat(L"ff\t000"), (ColorF{1.0f, 0.0f, 0.0f, 1.0f}));
        ColorRgb8 color{7, 8, 9};
        // The pairs are a vertical tab with 1, then ff and 00, which read as 1, 255 and 0.
        ColorHelper::parseHexWToRGB8(L"\v1ff00", color);
        EXPECT_EQ(color, (ColorRgb8{1, 255, 0}));
        // Unicode spaces are no white space to the conversion: the pair holds
        // no digit where it starts (six characters each, so the length is
        // not what fails).
        for (const std::wstring text : {L"ff\u3000000", L"ff\u00a0000", L"\u2003fff00"}) {
            // An escape of this form takes exactly four hex digits, so the zeros or letters behind
            // it are characters of their own.
            EXPECT_EQ(text.size(), 6u);
            expectConversionError([&] { ColorHelper::parseHexWToFloat(text); });
            ColorRgb8 unchanged{7, 8, 9};
            expectConversionError([&] { ColorHelper::parseHexWToRGB8(text, unchanged); });
            // The failure must come before the output is written.
            EXPECT_EQ(unchanged, (ColorRgb8{7, 8, 9}));
        }
    }
    // The locale belongs to the whole process, so later tests would run under the last one set
    // here.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(ColorHelperText, ByteReadersFillOnlyForSixDigits)
{
    // Starts with values that differ from the expected ones, so a reader that writes nothing would
    // be noticed.
    ColorRgb8 color{1, 2, 3};
    ColorHelper::parseHexToRGB8("  FF8000  ", color);
    EXPECT_EQ(color, (ColorRgb8{255, 128, 0}));
    ColorHelper::parseHexWToRGB8(L"0aabcd", color);
    EXPECT_EQ(color, (ColorRgb8{10, 171, 205}));
    // The space inside the text stays and counts as a character, which makes the pairs ff, space
    // with 0, and 00.
    ColorHelper::parseHexToRGB8("ff 000", color);
    EXPECT_EQ(color, (ColorRgb8{255, 0, 0}));
    // The low eight bits of a signed pair: -15 -> 0xf1.
    ColorHelper::parseHexToRGB8("-f0000", color);
    EXPECT_EQ(color, (ColorRgb8{241, 0, 0}));

    // Seven, eight and four characters are ignored without an exception, even the eight digits
    // that the float readers accept. A caller can't tell this from the return, only from the
    // unchanged colour.
    for (const char* text : {"#ff8000", "ff800080", "ff80", "\tff8000"}) {
        ColorRgb8 unchanged{7, 8, 9};
        ColorHelper::parseHexToRGB8(text, unchanged);
        EXPECT_EQ(unchanged, (ColorRgb8{7, 8, 9})) << text;
        const std::string narrow(text);
        ColorHelper::parseHexWToRGB8(std::wstring(narrow.begin(), narrow.end()), unchanged);
        EXPECT_EQ(unchanged, (ColorRgb8{7, 8, 9})) << text;
    }
}

TEST(ColorHelperText, ByteReadersFailForBlankTextOrANonDigitPair)
{
    ColorRgb8 color{7, 8, 9};
    // Blank text does throw here, unlike other wrong lengths.
    expectInvalidRgb([&] { ColorHelper::parseHexToRGB8("", color); }, "empty");
    expectInvalidRgb([&] { ColorHelper::parseHexToRGB8("    ", color); }, "spaces");
    expectInvalidRgb([&] { ColorHelper::parseHexWToRGB8(L"", color); }, "wide empty");
    expectInvalidRgb([&] { ColorHelper::parseHexWToRGB8(L" ", color); }, "wide space");
    // The bad pair is the last one, so the first two have already been converted when it fails.
    EXPECT_THROW(ColorHelper::parseHexToRGB8("ff80zz", color), std::invalid_argument);
    EXPECT_THROW(ColorHelper::parseHexWToRGB8(L"zz8000", color), std::invalid_argument);
    // The colour still has its first values after all the failures, so the three pairs must be
    // converted before one of them is stored.
    EXPECT_EQ(color, (ColorRgb8{7, 8, 9}));
}

TEST(ColorHelperText, WrittenTextReadsBack)
{
    // 18, 52 and 86 are written as 123456, six different digits, so swapped digits or channels
    // would show.
    for (const ColorRgb8 c : {ColorRgb8{0, 0, 0}, ColorRgb8{255, 255, 255}, ColorRgb8{18, 52, 86}}) {
        ColorRgb8 read{};
        ColorHelper::parseHexToRGB8(ColorHelper::toHexString(c), read);
        EXPECT_EQ(read, c);
        ColorHelper::parseHexWToRGB8(ColorHelper::toHexWString(c), read);
        EXPECT_EQ(read, c);
        // Going through floats divides by 255 and multiplies again; the rounding in toRGB8 has to
        // bring back the same bytes.
        EXPECT_EQ(ColorHelper::toRGB8(ColorHelper::parseHexToFloat(ColorHelper::toHexString(c))), c);
    }
}

} // namespace
