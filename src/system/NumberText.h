#pragma once

// The standard text-to-integer conversion that item readers and scripts
// rely on, independent of the locale: optional leading white space, one
// optional sign, then digits of the base up to the first other character
// (the rest is ignored, so "1abc" gives 1). Base 16 also accepts a "0x" or
// "0X" prefix. Failures carry the texts users know from this conversion.

#include <cstdint>
#include <string_view>

namespace System {

// Throws std::invalid_argument("invalid stoi argument") when no digit is
// found and std::out_of_range("stoi argument out of range") when the value
// does not fit in 32 bits.
std::int32_t textToInt(std::string_view text, int base = 10);

} // namespace System
