/*
 * Checks the text helpers from encoding conversion through editing, lists, formatting and brace
 * variables to collation. Several helpers change the string they are given, so the table-driven
 * cases work on a fresh copy of each input. Expected wide strings hold one whole code point per
 * element, such as 0x1F600, which needs a 32-bit wchar_t. Malformed text is not an error for the
 * conversions: they put U+FFFD in its place and go on with what follows.
 */
#include "system/StringHelper.h"

#include "platform/LocaleCollator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using System::toUtf8String;
using System::toWideString;

// ---- UTF-8 <-> wide -------------------------------------------------------

TEST(StringHelperConversion, RoundTripsEveryEncodedLength)
{
    // One-, two-, three- and four-byte characters, the last an emoji.
    const std::string utf8 = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z";
    const std::wstring wide = toWideString(utf8);
    // The 1 + 2 + 3 + 4 + 1 = 11 bytes become five elements, the emoji being a single one.
    EXPECT_EQ(wide, (std::wstring{L'a', 0xE9, 0x3042, 0x1F600, L'z'}));
    EXPECT_EQ(toUtf8String(wide), utf8);
}

TEST(StringHelperConversion, RoundTripsTheExtremesOfEachLength)
{
    // The values sit on both sides of each change in encoded length: 0x7F and 0x80, 0x7FF and
    // 0x800, 0xFFFF and 0x10000. 0xD7FF and 0xE000 enclose the surrogates, which have no valid
    // UTF-8 form, and 0x10FFFF is the last code point.
    const std::wstring wide{0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
    EXPECT_EQ(toWideString(toUtf8String(wide)), wide);
}

// One malformed byte string with its expected decoding; the label names the row in a failure
// message. The bytes are built from a literal without a length, so they must not contain a zero,
// which would end them early.
struct MalformedCase {
    const char* label;
    std::string bytes;
    std::wstring expected;
};

// Expected values are Python's bytes.decode("utf-8", "replace"), which
// replaces each maximal ill-formed subpart by one U+FFFD.
TEST(StringHelperConversion, MalformedInputBecomesReplacementCharacters)
{
    // The count of U+FFFD depends on how far a sequence was still valid. F0 9F 98 is a proper
    // beginning of a four-byte character, so its three bytes give one replacement. After E0 only
    // A0 to BF may follow, so in E0 80 AF the lead stands alone and each of the three bytes gets
    // its own.
    const std::vector<MalformedCase> cases = {
        {"lone continuation", "\x80", {0xFFFD}},
        {"overlong two-byte slash", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"overlong three-byte", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"truncated emoji", "\xF0\x9F\x98", {0xFFFD}},
        {"truncated at end", "a\xE2\x82", {L'a', 0xFFFD}},
        {"truncated before ascii",
         "\xE2\x82"
         "a",
         {0xFFFD, L'a'}},
        {"never-valid bytes", "\xFF\xFE", {0xFFFD, 0xFFFD}},
        {"five-byte form", "\xF8\x88\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"lone lead", "\xC2", {0xFFFD}},
        {"extra continuation", "\xF0\x9F\x98\x80\x80", {0x1F600, 0xFFFD}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toWideString(c.bytes), c.expected) << c.label;
    }
}

TEST(StringHelperConversion, WideUnitsThatAreNoCharacterBecomeReplacementCharacters)
{
    // Surrogates are no characters in a wide string, and 0x110000 lies just past the last code
    // point. The -1 matters where wchar_t is signed: a check against the upper limit alone would
    // let it through.
    const std::wstring wide{L'a',
                            static_cast<wchar_t>(0xD800),
                            static_cast<wchar_t>(0xDFFF),
                            static_cast<wchar_t>(0x110000),
                            static_cast<wchar_t>(-1),
                            L'b'};
    // The literal is split before the b because a hex escape takes in every hex digit that
    // follows, so \xBDb would be read as one escape.
    EXPECT_EQ(toUtf8String(wide),
              "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
}

TEST(StringHelperConversion, CStringFormsClearOutputForNullAndEmpty)
{
    // The output starts with old text, so a call that returned early on null or empty input
    // without clearing it would fail.
    std::wstring wide = L"old";
    System::toWideString(nullptr, wide);
    EXPECT_TRUE(wide.empty());
    wide = L"old";
    System::toWideString("", wide);
    EXPECT_TRUE(wide.empty());
    System::toWideString("x\xC3\xA9", wide);
    EXPECT_EQ(wide, (std::wstring{L'x', 0xE9}));

    std::string narrow = "old";
    System::toUtf8String(nullptr, narrow);
    EXPECT_TRUE(narrow.empty());
    System::toUtf8String(L"\u3042", narrow);
    EXPECT_EQ(narrow, "\xE3\x81\x82");
}

TEST(StringHelperConversion, Utf16UsesSurrogatePairsAboveTheBasicPlane)
{
    const std::wstring wide{L'a', 0x3042, 0x1F600};
    const std::u16string utf16 = System::toUtf16String(wide);
    // For 0x1F600, subtracting 0x10000 leaves 0xF600. Its upper ten bits, 0x3D, give 0xD83D and
    // its lower ten, 0x200, give 0xDE00.
    EXPECT_EQ(utf16, (std::u16string{u'a', 0x3042, 0xD83D, 0xDE00}));
    EXPECT_EQ(System::fromUtf16String(utf16), wide);
}

TEST(StringHelperConversion, Utf16LoneSurrogatesBecomeReplacementCharacters)
{
    // The a after the unpaired high surrogate must survive: only the surrogate is replaced, and
    // reading goes on at the next unit.
    EXPECT_EQ(System::fromUtf16String(std::u16string{0xD83D, u'a', 0xDE00}), (std::wstring{0xFFFD, L'a', 0xFFFD}));
    // A high surrogate in last place has no unit after it to look at.
    EXPECT_EQ(System::fromUtf16String(std::u16string{u'x', 0xD83D}), (std::wstring{L'x', 0xFFFD}));
    EXPECT_EQ(System::toUtf16String(std::wstring{static_cast<wchar_t>(0xDC00)}), std::u16string{0xFFFD});
}

TEST(StringHelperConversion, TruncateUtf8CountsCharactersAndNeverSplitsOne)
{
    // a, U+3042 (three bytes), U+1F600 (four bytes), c
    const std::string text =
        "a\xE3\x81\x82\xF0\x9F\x98\x80"
        "c";
    // The text has four characters in nine bytes, so the limits 9 and 4 both leave it whole.
    // Counting bytes instead would cut it after U+3042 at limit 4.
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {9, text}, {4, text}, {3, "a\xE3\x81\x82\xF0\x9F\x98\x80"}, {2, "a\xE3\x81\x82"}, {1, "a"}, {0, ""},
    };
    for (const auto& [limit, expected] : cases) {
        std::string cut = text;
        System::truncateUtf8(cut, limit);
        EXPECT_EQ(cut, expected) << "limit " << limit;
    }
    // A stray continuation byte is a character of its own, as the decoder
    // reads it; a truncated sequence is one character.
    std::string malformed = "\x80\x80\xE3\x81z";
    // The two stray bytes count as one each and E3 81 as the third, so z is the fourth character
    // and is dropped.
    System::truncateUtf8(malformed, 3);
    EXPECT_EQ(malformed, "\x80\x80\xE3\x81");
}

// ---- Editing ----------------------------------------------------------------

TEST(StringHelperReplaceAll, DoesNotReplaceWhatTheReplacementForms)
{
    std::wstring text = L"aa";
    // The search has to go on behind the inserted text; starting again at its beginning would find
    // a new "a" each time and never end.
    System::replaceAll(text, L"a", L"aa");
    EXPECT_EQ(text, L"aaaa");
}

TEST(StringHelperReplaceAll, ReplacesEveryOccurrenceLeftToRight)
{
    std::wstring text = L"aaa-aaa";
    // Matches do not overlap: in "aaa" the first two letters are replaced and the single one left
    // over matches nothing.
    System::replaceAll(text, L"aa", L"b");
    EXPECT_EQ(text, L"ba-ba");
    System::replaceAll(text, L"a", L"");
    EXPECT_EQ(text, L"b-b");
}

TEST(StringHelperReplaceAll, EmptyPatternChangesNothing)
{
    std::wstring text = L"abc";
    // An empty pattern would match at every position, so it is treated as nothing to replace.
    System::replaceAll(text, L"", L"x");
    EXPECT_EQ(text, L"abc");
}

TEST(StringHelperTrim, RemovesOnlySpacesAtBothEnds)
{
    // Tabs and line breaks are kept and also stop the trimming: in the fourth case the outer
    // spaces go, but the space inside stays.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"  ab  ", L"ab"}, {L"", L""}, {L"\tab\n", L"\tab\n"}, {L" \ta b\t ", L"\ta b\t"},
        {L"   ", L""}, // a text of spaces only becomes empty
        {L"x", L"x"},
    };
    for (const auto& [input, expected] : cases) {
        std::wstring text = input;
        System::trim(text);
        EXPECT_EQ(text, expected);
    }
}

// ---- Lists ----------------------------------------------------------------

TEST(StringHelperSplit, KeepsEmptyPiecesAndTheLastOne)
{
    using Pieces = std::vector<std::string>;
    // The number of pieces is the number of separators plus one, so an empty text gives one empty
    // piece, not an empty list.
    EXPECT_EQ(System::splitList(""), Pieces{""});
    EXPECT_EQ(System::splitList("a,,b"), (Pieces{"a", "", "b"}));
    EXPECT_EQ(System::splitList("a,b,"), (Pieces{"a", "b", ""}));
    EXPECT_EQ(System::splitList(",a"), (Pieces{"", "a"}));
    EXPECT_EQ(System::splitList(" a , b"), (Pieces{" a ", " b"}));
    EXPECT_EQ(System::split("1|2||", '|'), (Pieces{"1", "2", "", ""}));
    EXPECT_EQ(System::split("a,b", '|'), Pieces{"a,b"});
}

TEST(StringHelperSplit, WideVariantFollowsTheSameRule)
{
    using Pieces = std::vector<std::wstring>;
    EXPECT_EQ(System::splitW(L"", L';'), Pieces{L""});
    EXPECT_EQ(System::splitW(L"\u3042;;b;", L';'), (Pieces{L"\u3042", L"", L"b", L""}));
}

TEST(StringHelperJoin, PutsSeparatorsOnlyBetweenNeighbours)
{
    // An empty list and a single empty text cannot be told apart once joined, so splitting the
    // result again does not bring back an empty list.
    EXPECT_EQ(System::join({}, L','), L"");
    EXPECT_EQ(System::join({L"a"}, L','), L"a");
    EXPECT_EQ(System::join({L"a", L"b", L"c"}, L','), L"a,b,c");
    EXPECT_EQ(System::join({L"", L""}, L','), L",");
}

// ---- Formatting -------------------------------------------------------------

TEST(StringHelperFormat, FormatsPrintfStyle)
{
    // In standard C a wide format takes a narrow string for %s and a wide one for %ls, so the
    // argument type must match. The width 5 in %05.2f includes the decimal point, which is why
    // 3.14 gets one leading zero.
    EXPECT_EQ(System::format(L"%d-%ls-%05.2f", 42, L"\u3042", 3.14159), L"42-\u3042-03.14");
    EXPECT_EQ(System::format(L"%s", "ascii"), L"ascii");
}

TEST(StringHelperFormat, CutsLongOutputAt1023Characters)
{
    const std::wstring longText(2000, L'x');
    const std::wstring out = System::format(L"<%ls>", longText.c_str());
    ASSERT_EQ(out.size(), 1023u);
    // The limit applies to the whole output: the opening bracket takes one place, 1022 letters fit
    // after it and the closing bracket is lost.
    EXPECT_EQ(out, L"<" + std::wstring(1022, L'x'));

    // The edge from both sides: 1023 characters pass whole, 1024 lose the last one.
    const std::wstring exact(1023, L'y');
    EXPECT_EQ(System::format(L"%ls", exact.c_str()), exact);
    const std::wstring oneOver(1024, L'z');
    EXPECT_EQ(System::format(L"%ls", oneOver.c_str()), std::wstring(1023, L'z'));
}

TEST(StringHelperFormat, UnconvertibleNarrowArgumentKeepsTheTextBeforeIt)
{
    // A narrow %s argument that the C library cannot decode makes vswprintf
    // fail; the text formatted before it is kept and nothing throws.
    EXPECT_EQ(System::format(L"a%sb", "\xFF"), L"a");
}

TEST(StringHelperFormat, NumbersIgnoreTheLocale)
{
    // Also run under LC_ALL=de_DE.UTF-8: the program never calls setlocale, so
    // printf-style numbers keep the "." decimal point.
    EXPECT_EQ(System::format(L"%.1f", 1.5), L"1.5");
}

// A duration with its two expected texts, with and without hundredths.
struct TimeCase {
    double seconds;
    const wchar_t* timeCode;
    const wchar_t* timeSeconds;
};

TEST(StringHelperTime, FieldsAreTruncatedTowardZeroAndSignComesFromTheValue)
{
    // 3725.5 is 3600 + 2 * 60 + 5.5, hence 01:02:05.50. The sign is taken before the fields are
    // cut, so -0.004 keeps its minus although every field is zero, while -0.0 is not below zero
    // and gets none. Hours do not wrap at a day and grow past two digits, as 360000 seconds show.
    const std::vector<TimeCase> cases = {
        {3725.5, L"01:02:05.50", L"01:02:05"},     {-1.25, L"-00:00:01.25", L"-00:00:01"},
        {0.29, L"00:00:00.28", L"00:00:00"}, // 0.29 * 100 lies just below 29
        {1.999, L"00:00:01.99", L"00:00:01"},      {-0.004, L"-00:00:00.00", L"-00:00:00"},
        {-0.0, L"00:00:00.00", L"00:00:00"},       {0.0, L"00:00:00.00", L"00:00:00"},
        {360000.0, L"100:00:00.00", L"100:00:00"}, {59.999, L"00:00:59.99", L"00:00:59"},
        {86399.0, L"23:59:59.00", L"23:59:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(System::formatTimeCode(c.seconds), c.timeCode) << c.seconds;
        EXPECT_EQ(System::formatTimeSeconds(c.seconds), c.timeSeconds) << c.seconds;
    }
}

TEST(StringHelperTime, HugeValuesStayWithin15Characters)
{
    // 2^31 - 1 seconds is the largest whole-second count; larger values and
    // NaN must neither overflow the conversion nor exceed the text limit.
    const std::wstring largest = System::formatTimeCode(2147483647.0);
    // 596523 hours are 2147482800 seconds, and the remaining 847 are 14 minutes and 7 seconds.
    EXPECT_EQ(largest, L"596523:14:07.00");
    EXPECT_EQ(System::formatTimeCode(1e300), largest);
    // With its sign the full text would have 16 characters, so the last hundredths digit is cut
    // off.
    EXPECT_EQ(System::formatTimeCode(-1e300), L"-596523:14:07.0");
    EXPECT_EQ(System::formatTimeCode(std::numeric_limits<double>::quiet_NaN()), L"00:00:00.00");
    EXPECT_LE(System::formatTimeSeconds(-1e300).size(), 15u);
}

TEST(StringHelperTrimNumberZeros, RemovesTrailingZerosAfterADecimalPoint)
{
    // Without a decimal point zeros are significant, so "100" stays. The point goes too when no
    // digit is left behind it, and ".000" becomes empty. In "1.500e10" the zeros before the
    // exponent are removed and the exponent keeps its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.500", "1.5"}, {"2.000", "2"},      {"0.0", "0"},           {"10", "10"},           {"100", "100"},
        {".000", ""},     {"-0.250", "-0.25"}, {"1.5e+10", "1.5e+10"}, {"1.500e10", "1.5e10"}, {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        System::trimNumberZeros(text);
        EXPECT_EQ(text, expected) << input;
    }
}

// ---- Brace variables ----------------------------------------------------------

TEST(StringHelperBraceVariables, AsksOncePerOccurrenceAndReplacesAll)
{
    std::wstring text = L"{a}-{a}";
    std::vector<std::wstring> asked;
    // Recording the names shows how often and in what order the callback runs, which the final
    // text alone cannot tell.
    System::expandBraceVariables(text, [&](const std::wstring& name) {
        asked.push_back(name);
        return std::wstring(L"X");
    });
    EXPECT_EQ(text, L"X-X");
    // The second occurrence is still asked for (it is found in the copy), but
    // the first call has already replaced it.
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"a", L"a"}));
}

TEST(StringHelperBraceVariables, LeavesEmptyBracesAndLineBreaksAlone)
{
    // Empty braces and a name with a line break are not variables; the search passes over them and
    // still finds {ok}.
    std::wstring text = L"{}{x\ny}{ok}";
    std::vector<std::wstring> asked;
    System::expandBraceVariables(text, [&](const std::wstring& name) {
        asked.push_back(name);
        return L"<" + name + L">";
    });
    EXPECT_EQ(asked, std::vector<std::wstring>{L"ok"});
    EXPECT_EQ(text, L"{}{x\ny}<ok>");
}

TEST(StringHelperBraceVariables, DoesNotExpandBracesInAResult)
{
    // A result is not searched for new variables, yet it is not shielded either: the {b} made from
    // {a} is replaced here only because {b} also stands in the original text.
    std::wstring text = L"{a}{b}";
    System::expandBraceVariables(
        text, [](const std::wstring& name) { return name == L"a" ? std::wstring(L"{b}") : std::wstring(L"B"); });
    // {a} -> "{b}" gives "{b}{b}"; then every "{b}" becomes "B".
    EXPECT_EQ(text, L"BB");

    std::wstring nested = L"{a}";
    // The result is the variable itself, so searching the changed text again would never finish.
    System::expandBraceVariables(nested, [](const std::wstring&) { return std::wstring(L"{a}"); });
    EXPECT_EQ(nested, L"{a}");
}

TEST(StringHelperBraceVariables, TakesTheShortestNameAndKeepsOtherText)
{
    // A longest match would run from the first opening brace to the last closing one and ask for
    // "path}/{name".
    std::wstring text = L"%{path}/{name}.txt";
    System::expandBraceVariables(text, [](const std::wstring& name) { return L"[" + name + L"]"; });
    EXPECT_EQ(text, L"%[path]/[name].txt");
}

TEST(StringHelperBraceVariables, EmptyCallbackFailsAtTheFirstVariable)
{
    std::wstring text = L"{a}";
    // The callback is called only once a variable is found, so an empty one throws here but goes
    // unnoticed for the plain text below.
    EXPECT_THROW(System::expandBraceVariables(text, System::BraceVariableCallback{}), std::bad_function_call);
    std::wstring plain = L"no variables";
    EXPECT_NO_THROW(System::expandBraceVariables(plain, System::BraceVariableCallback{}));
}

} // namespace

// ---- collation

TEST(CompareStringDefaultLocale, SortsNamesAsPeopleReadThem)
{
    const Platform::LocaleCollator collator;
    // Digits compare by their number, so 2 comes before 10. Letter case, hiragana against
    // katakana, full width against half width and the hyphen make no difference, so a result of 0
    // does not mean that the texts are identical.
    const struct {
        const wchar_t* left;
        const wchar_t* right;
        int expected;
    } cases[] = {
        {L"File2", L"file10", -1}, {L"file10", L"File2", 1}, {L"ABC", L"abc", 0}, {L"あいう", L"アイウ", 0},
        {L"ＡＢＣ", L"ABC", 0},    {L"a-b", L"ab", 0},       {L"b", L"a", 1},     {L"", L"a", -1},
    };
    // The texts are wrapped in std::wstring so that a failure shows their characters, which a bare
    // wide pointer sent to a narrow stream would not.
    for (const auto& item : cases)
        EXPECT_EQ(System::compareStringDefaultLocale(collator, item.left, item.right), item.expected)
            << testing::PrintToString(std::wstring(item.left)) << " vs "
            << testing::PrintToString(std::wstring(item.right));

    // The results are exactly −1, 0 and 1, so a sort can use them as they stand.
    std::vector<std::wstring> names = {L"take10", L"Take2", L"clips", L"take1"};
    // Testing for less than zero makes equal names compare false both ways, as a sort requires.
    // Comparing by character code would put Take2 first, since capitals come before small letters.
    std::stable_sort(names.begin(), names.end(), [&](const std::wstring& a, const std::wstring& b) {
        return System::compareStringDefaultLocale(collator, a, b) < 0;
    });
    EXPECT_EQ(names, (std::vector<std::wstring>{L"clips", L"take1", L"Take2", L"take10"}));
}
