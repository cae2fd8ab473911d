/*
 * Turns text into numbers and a double back into short decimal text, without consulting the
 * locale. The four parsers share one course: skip blanks, take at most one sign, read a magnitude
 * from the front, then put the sign on the result. The integer parsers accumulate digits
 * themselves in 64 bits, while the floating-point ones hand the magnitude to from_chars and
 * translate its error codes into exceptions. No state is kept between calls, and the text is
 * walked by index up to its size, so it needs no terminating zero.
 */
#include "system/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace System {

namespace {

// Letters of either case count from 10 for a to 35 for z. The 99 for other characters lies above
// base 36, the highest these digits can serve, so the caller's digit >= base test ends the number
// there.
int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::int32_t textToInt(std::string_view text, int base)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A "0x" prefix counts only when a hex digit follows it; otherwise the
    // "0" alone is the number.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digitValue(text[i + 2]) < 16)
        i += 2;
    // The magnitude is gathered unsigned and may reach 2147483648, one above the largest result,
    // because "-2147483648" needs it. Without the minus sign the same digits fail the range check
    // after the loop.
    std::int64_t value = 0;
    bool anyDigit = false;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i]);
        if (digit >= base)
            break;
        anyDigit = true;
        // Once overflow is set the arithmetic stops but the digits are still consumed, so a very
        // long number cannot wrap the 64-bit value back into range.
        if (!overflow) {
            value = value * base + digit;
            if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
                overflow = true;
        }
    }
    if (!anyDigit)
        throw std::invalid_argument("invalid stoi argument");
    if (negative)
        value = -value;
    if (overflow || value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min())
        throw std::out_of_range("stoi argument out of range");
    return static_cast<std::int32_t>(value);
}

std::uint32_t textToUInt32(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t magnitude = 0;
    bool anyDigit = false;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        anyDigit = true;
        if (!overflow) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
            overflow = magnitude > std::numeric_limits<std::uint32_t>::max();
        }
    }
    if (!anyDigit)
        throw std::invalid_argument("invalid stoul argument");
    if (overflow)
        throw std::out_of_range("stoul argument out of range");
    // The range check has already passed, so narrowing loses nothing. Unsigned subtraction wraps
    // by definition: "-4294967295" gives 1.
    const auto value = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<std::uint32_t>(0u - value) : value;
}

} // namespace System

namespace System {

double textToDouble(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    double value = 0.0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // from_chars takes no sign of its own; a second sign is no number.
    if (first != last && (*first == '+' || *first == '-'))
        throw std::invalid_argument("invalid stod argument");
    // The general format stops at the x of "0x10" and gives 0; hexadecimal is read in textToFloat
    // alone.
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        throw std::invalid_argument("invalid stod argument");
    if (result.ec == std::errc::result_out_of_range)
        throw std::out_of_range("stod argument out of range");
    return negative ? -value : value;
}

std::string trimmedFixed(double x)
{
    // The largest double has 309 integer digits; with a sign, the point and six decimals that
    // makes 317 characters, so 400 suffice.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::fixed, 6);
    std::string text(buffer, result.ptr);
    // Infinity and NaN are written without a point and stay untouched. Otherwise 2.5 goes from
    // "2.500000" to "2.5" and 100 from "100.000000" to "100", the point shielding the integer
    // zeros. A tiny negative such as -0.0000001 ends as "-0".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

namespace {

// Characters the standard conversions skip in front of a number.
bool isFloatSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number at the front of [first, last) in the format, as a float; a
// result too small for a normal float that is not exact is out of range, as
// the C library's conversion has it.
std::from_chars_result floatAtFront(const char* first, const char* last, float& value, std::chars_format format)
{
    std::from_chars_result result = std::from_chars(first, last, value, format);
    // Zero passes here too, and "0" is accepted because both readings agree. For 1e-40 the float
    // is a rounded subnormal that differs from the double, hence out of range, while hexadecimal
    // 1p-149 is exact in both and is kept.
    if (result.ec == std::errc() && std::fabs(value) < std::numeric_limits<float>::min()) {
        double precise = 0;
        const std::from_chars_result check = std::from_chars(first, last, precise, format);
        if (check.ec == std::errc::result_out_of_range ||
            (check.ec == std::errc() && static_cast<double>(value) != precise))
            result.ec = std::errc::result_out_of_range;
    }
    return result;
}

} // namespace

float textToFloat(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isFloatSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    float value = 0;
    // Starting as invalid_argument lets empty text and a second sign, as in "+-1", reach the throw
    // below without a parse.
    std::from_chars_result result{first, std::errc::invalid_argument};
    if (first != last && *first != '+' && *first != '-') {
        if (last - first >= 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
            // from_chars expects no prefix in hex format, so it is stepped over: "0x1.8p1" is read
            // from "1.8p1" and gives 3.
            result = floatAtFront(first + 2, last, value, std::chars_format::hex);
            // "0x" with no hexadecimal digits behind it is the number 0.
            if (result.ec == std::errc::invalid_argument || (first + 2 < last && (first[2] == '+' || first[2] == '-')))
                result = std::from_chars(first, first + 1, value);
        } else {
            result = floatAtFront(first, last, value, std::chars_format::general);
        }
    }
    if (result.ec == std::errc::invalid_argument)
        throw std::invalid_argument("invalid stof argument");
    if (result.ec == std::errc::result_out_of_range)
        throw std::out_of_range("stof argument out of range");
    return negative ? -value : value;
}

} // namespace System
