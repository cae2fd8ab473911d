#include "platform/LocaleCollator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Font names sort for people: numbers by value, and case, symbols, width and
// kana type make no difference. Holds under every locale the tests run in
// (C and German), since these rules are the root collation's.
TEST(LocaleCollatorTest, ComparesNamesAsPeopleRead)
{
    const struct {
        const wchar_t* left;
        const wchar_t* right;
        int expected; // -1 left first, 0 equal, 1 right first
    } cases[] = {
        {L"Name2", L"Name10", -1},
        {L"Name10", L"Name2", 1},
        {L"Name 9 Bold", L"Name 10 Bold", -1},
        {L"abc", L"ABC", 0},                 // letter case
        {L"ＡＢＣ", L"ABC", 0},              // full and half width
        {L"ｶﾅ", L"カナ", 0},                 // half-width katakana
        {L"ひらがな", L"ヒラガナ", 0},       // hiragana and katakana
        {L"Source-Sans", L"Source Sans", 0}, // symbols
        {L"M+ 1p", L"M 1p", 0},
        {L"Caf© Sans", L"Caf Sans", 0},
        {L"Apple", L"Banana", -1},
        {L"b", L"A", 1},
        {L"", L"A", -1},
    };
    const Platform::LocaleCollator collator;
    for (const auto& item : cases) {
        EXPECT_EQ(sign(collator.compare(item.left, item.right)), item.expected)
            << testing::PrintToString(std::wstring(item.left)) << " vs "
            << testing::PrintToString(std::wstring(item.right));
    }
}

} // namespace
