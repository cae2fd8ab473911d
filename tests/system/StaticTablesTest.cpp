/*
 * Pins the contents of the constant lookup tables and checks the two zoom functions against the
 * zoom table. Colours and zoom levels are sequences in which the index matters; script load kinds,
 * blend modes and key names are looked up by key. Each table's size is checked beside its entries,
 * so an added row fails even where the sampled entries still match. The tests share no changing
 * state and can run in any order.
 */
#include "system/StaticTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

namespace {

TEST(StaticTablesColors, EightNamedColoursInOrder)
{
    const auto& table = System::namedColorTable;
    // Stops the test on a wrong size, since the loop runs to the table's size and a ninth entry
    // would read past the end of names.
    ASSERT_EQ(table.size(), 8u);
    const wchar_t* names[] = {L"white", L"red", L"yellow", L"green", L"aqua", L"blue", L"magenta", L"black"};
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, names[i]);
        EXPECT_EQ(table[i].alpha, 1.0f);
    }
    EXPECT_EQ(table[4].red, 0.0f); // aqua
    EXPECT_EQ(table[4].green, 1.0f);
    EXPECT_EQ(table[4].blue, 1.0f);
    EXPECT_EQ(table[6].green, 0.0f); // magenta
}

TEST(StaticTablesZoom, TableHas27AscendingLevels)
{
    const auto& table = System::frameZoomTable;
    ASSERT_EQ(table.size(), 27u);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
    // Sorting alone allows equal neighbours; finding no such pair makes the order strict, so each
    // level has exactly one index.
    EXPECT_EQ(std::adjacent_find(table.begin(), table.end()), table.end());
    EXPECT_EQ(table.front(), 20);
    EXPECT_EQ(table[5], 100);
    EXPECT_EQ(table[19], 10000);
    EXPECT_EQ(table.back(), 100000);
}

TEST(StaticTablesZoom, StepsAreClampedAndCountFromMinusOneForUnknownValues)
{
    struct Case {
        int current, steps, expected;
    };
    // An unknown value counts as index -1: 12345 with 3 steps lands on index 2, which is 40, and
    // with 0 steps is clamped up to index 0, which is 20. A known value counts from its own index:
    // 100 is at 5, so two steps down give index 3, which is 50. The last two rows use the extreme
    // int values; adding 2147483647 to index 3 in plain int would overflow before any clamping.
    const Case cases[] = {
        {100000, 1, 100000},       {20, -1, 20},      {12345, 3, 40},    {12345, 0, 20},
        {12345, -5, 20},           {100, 1, 150},     {100, -2, 50},     {20, 100, 100000},
        {75000, 1, 100000},        {10000, 0, 10000}, {100000, -27, 20}, {50, 2147483647, 100000},
        {50, -2147483647 - 1, 20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(System::stepFrameZoom(c.current, c.steps), c.expected) << c.current << " + " << c.steps;
    }
}

TEST(StaticTablesZoom, ValidationReplacesUnknownValuesBy10000)
{
    // The replacement is itself a level, at index 19, so a validated value is a known starting
    // point for stepFrameZoom.
    EXPECT_EQ(System::validateFrameZoom(12345), 10000);
    EXPECT_EQ(System::validateFrameZoom(0), 10000);
    EXPECT_EQ(System::validateFrameZoom(-20), 10000);
    for (const int level : System::frameZoomTable)
        EXPECT_EQ(System::validateFrameZoom(level), level);
}

TEST(StaticTablesProjectFilter, KeepsInnerZerosAndTheClosingEmptyEntry)
{
    const std::wstring& filter = System::projectFileFilter();
    // Each label and each pattern ends in its own zero: 21 + 7 + 14 + 4 gives 46 characters. The
    // expected string needs an explicit length, because building it from the pointer alone would
    // stop at the zero after the first label.
    static constexpr wchar_t literal[] = L"ProjectFile (*.vop2)\0*.vop2\0AllFile (*.*)\0*.*\0";
    // Everything up to and including the closing empty entry's zero; only the
    // literal's own terminator is left out.
    const std::wstring expected(literal, std::size(literal) - 1);
    EXPECT_EQ(filter.size(), 46u);
    EXPECT_EQ(filter, expected);
    EXPECT_EQ(filter.back(), L'\0');
    // c_str() ends with two zeros: the closing empty entry and the terminator.
    EXPECT_EQ(filter.c_str()[filter.size()], L'\0');
    EXPECT_EQ(std::count(filter.begin(), filter.end(), L'\0'), 4);
}

TEST(StaticTablesScript, LoadKindsHaveNineDistinctNames)
{
    const auto& table = System::scriptLoadTypeTable();
    EXPECT_EQ(table.size(), 9u);
    EXPECT_EQ(table.at("movie"), System::ScriptLoadType::Movie);
    EXPECT_EQ(table.at("framebuffer"), System::ScriptLoadType::FrameBuffer);
    EXPECT_EQ(table.at("tempbuffer"), System::ScriptLoadType::TempBuffer);
    EXPECT_EQ(table.at("before"), System::ScriptLoadType::Before);
    EXPECT_EQ(table.count("Movie"), 0u);
    // A set drops duplicates, so nine kinds from nine names means that no two names share a kind.
    std::set<System::ScriptLoadType> kinds;
    for (const auto& [name, kind] : table)
        kinds.insert(kind);
    EXPECT_EQ(kinds.size(), 9u);
}

TEST(StaticTablesBlend, SeventeenCaseSensitiveModes)
{
    const auto& table = System::blendModeTable();
    EXPECT_EQ(table.size(), 17u);
    // Lists the whole table, which together with the size check leaves no room for another mode.
    // The numbers jump from 12 to 20, so a row's position cannot stand in for its number.
    const std::pair<const char*, int> rows[] = {
        {"none", 0},  {"add", 1},        {"sub", 2},         {"mul", 3},        {"screen", 4},     {"overlay", 5},
        {"light", 6}, {"dark", 7},       {"brightness", 8},  {"chroma", 9},     {"shadow", 10},    {"light_dark", 11},
        {"diff", 12}, {"alpha_add", 20}, {"alpha_add2", 21}, {"alpha_max", 22}, {"alpha_sub", 23},
    };
    for (const auto& [name, number] : rows)
        EXPECT_EQ(table.at(name), number) << name;
    EXPECT_EQ(table.count("ADD"), 0u);
    EXPECT_EQ(table.count("Add"), 0u);
}

TEST(StaticTablesKeys, SeventyEightNamedKeys)
{
    const auto& table = System::keyNameTable();
    EXPECT_EQ(table.size(), 78u);
    const std::pair<int, const wchar_t*> rows[] = {
        {0, L""},
        {0x70, L"F1"},
        {123, L"F12"},
        {65, L"A"},
        {90, L"Z"},
        {48, L"0"},
        {57, L"9"},
        {8, L"BackSpace"},
        {9, L"Tab"},
        {13, L"Enter"},
        {32, L"Space"},
        {45, L"Insert"},
        {46, L"Delete"},
        {36, L"Home"},
        {35, L"End"},
        {33, L"PageUp"},
        {34, L"PageDown"},
        {38, L"\u2191"},
        {40, L"\u2193"},
        {37, L"\u2190"},
        {39, L"\u2192"},
        {96, L"0 (NumPad)"},
        {105, L"9 (NumPad)"},
        {111, L"/ (NumPad)"},
        {106, L"* (NumPad)"},
        {109, L"- (NumPad)"},
        {107, L"+ (NumPad)"},
        {110, L". (NumPad)"},
    };
    for (const auto& [code, name] : rows)
        EXPECT_EQ(table.at(code), name) << code;
    EXPECT_EQ(table.count(0x5B), 0u);
    // The code 0x70 is 112, so F12 is 112 + 11 = 123 and 124 is the first code after it.
    EXPECT_EQ(table.count(124), 0u); // F13
    EXPECT_EQ(table.count(97), 1u);
    // Letter codes equal their capital characters, so the expected name is built from the code
    // itself.
    for (int code = 65; code <= 90; ++code)
        EXPECT_EQ(table.at(code), std::wstring(1, static_cast<wchar_t>(code)));
}

} // namespace
