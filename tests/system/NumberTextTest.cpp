// The standard integer reading of item texts, checked against the C++
// library's own std::stoi on the same texts.
#include "support/ThrownText.h"
#include "system/NumberText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(NumberText, ReadsTheLeadingIntegerLikeTheStandardConversion)
{
    struct Case {
        const char* text;
        int base;
        std::int32_t value;
    };
    for (const Case& c :
         {Case{"12", 10, 12}, Case{"  -7x", 10, -7}, Case{"+3", 10, 3}, Case{"1abc", 10, 1}, Case{"\t\n5", 10, 5},
          Case{"2147483647", 10, 2147483647}, Case{"-2147483648", 10, -2147483647 - 1}, Case{"ff", 16, 255},
          Case{"0x1F", 16, 31}, Case{"0x", 16, 0}, Case{"7g", 16, 7}, Case{"007", 10, 7}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(System::textToInt(c.text, c.base), c.value);
        EXPECT_EQ(std::stoi(c.text, nullptr, c.base), c.value);
    }
}

TEST(NumberText, FailuresCarryTheStandardTexts)
{
    for (const char* text : {"", " ", "abc", "-", "+x", "."}) {
        EXPECT_EQ(TestSupport::thrownText([&] { System::textToInt(text); }), "invalid stoi argument") << text;
        EXPECT_THROW(std::stoi(text), std::invalid_argument) << text;
    }
    EXPECT_EQ(TestSupport::thrownText([&] { System::textToInt("gg", 16); }), "invalid stoi argument");
    for (const char* text : {"2147483648", "-2147483649", "99999999999999999999999"}) {
        EXPECT_EQ(TestSupport::thrownText([&] { System::textToInt(text); }), "stoi argument out of range") << text;
        EXPECT_THROW(std::stoi(text), std::out_of_range) << text;
    }
}

} // namespace
