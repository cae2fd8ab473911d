// The standard integer reading of item texts, checked against the C++
// library's own std::stoi on the same texts.
#include "support/ThrownText.h"
#include "system/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// Flags fields are written unsigned by this program and signed by older
// writers: both spellings of the same 32 bits read as those bits. The C++
// library's 64-bit conversion, cut to 32 bits, is the reference.
TEST(NumberText, UnsignedReadingTakesBothSpellingsOfTheSameBits)
{
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    for (const Case& c :
         {Case{"0", 0u}, Case{"7", 7u}, Case{" +4x", 4u}, Case{"-1", 4294967295u}, Case{"4294967295", 4294967295u},
          Case{"-2147483648", 2147483648u}, Case{"2147483648", 2147483648u}, Case{"-7", 4294967289u},
          Case{"\t0004294967295", 4294967295u}, Case{"0x", 0u}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(System::textToUInt32(c.text), c.value);
        EXPECT_EQ(static_cast<std::uint32_t>(std::stoll(c.text)), c.value);
    }
    for (const char* text : {"", "x", "-", "+-1"})
        EXPECT_EQ(TestSupport::thrownText([&] { System::textToUInt32(text); }), "invalid stoul argument") << text;
    for (const char* text : {"4294967296", "-4294967296", "99999999999999999999999"})
        EXPECT_EQ(TestSupport::thrownText([&] { System::textToUInt32(text); }), "stoul argument out of range") << text;
}

} // namespace
