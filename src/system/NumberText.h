#pragma once

// The standard text-to-integer conversion that item readers and scripts
// rely on, independent of the locale: optional leading white space, one
// optional sign, then digits of the base up to the first other character
// (the rest is ignored, so "1abc" gives 1). Base 16 also accepts a "0x" or
// "0X" prefix. Failures carry the texts users know from this conversion.

#include <cstdint>
#include <string>
#include <string_view>

namespace System {

// Throws std::invalid_argument("invalid stoi argument") when no digit is
// found and std::out_of_range("stoi argument out of range") when the value
// does not fit in 32 bits.
std::int32_t textToInt(std::string_view text, int base = 10);

// The standard text-to-unsigned conversion in 32 bits, base 10: the same
// leading white space, sign and digits, a magnitude up to 4294967295, and a
// minus sign that negates modulo 2^32 ("-1" gives 4294967295), so a field
// written as a signed or an unsigned 32-bit number reads as the same bits.
// Throws std::invalid_argument("invalid stoul argument") when no digit is
// found and std::out_of_range("stoul argument out of range") when the
// magnitude does not fit in 32 bits.
std::uint32_t textToUInt32(std::string_view text);

} // namespace System

namespace System {

// The standard text-to-decimal conversion with "." as the decimal point,
// independent of the locale: leading white space is skipped, the leading
// number (optional sign, digits, fraction, exponent) is taken and the rest
// ignored. Throws std::invalid_argument("invalid stod argument") when no
// number is found and std::out_of_range("stod argument out of range") when
// it does not fit a double.
double textToDouble(std::string_view text);

// The standard text-to-float conversion, independent of the locale: leading
// white space skipped, one optional sign, then the longest number at the
// front (decimal, hexadecimal with "0x", "inf", "infinity", "nan"); the rest
// is ignored. Throws std::invalid_argument("invalid stof argument") when no
// number is found and std::out_of_range("stof argument out of range") when it
// does not fit a float (a tiny inexact result counts as out of range).
float textToFloat(std::string_view text);

// x as "%f" would write it ("C" locale), then without trailing zeros and
// without a trailing ".".
std::string trimmedFixed(double x);

} // namespace System
