#pragma once

// Conversions between the colour forms the program uses: float RGBA in
// memory, HSV for the colour editor and scripts, three bytes for effect items
// and palettes, and hexadecimal text (six digits written, six or eight read,
// no "#"). Stateless; any thread may call them.

#include <cstdint>
#include <string>
#include <string_view>

namespace Media {

// Red, green, blue, alpha; nominally 0..1 and never clamped here.
struct ColorF {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    friend bool operator==(const ColorF&, const ColorF&) = default;
};

// Hue in whole turns (0 red, 1/3 green, 2/3 blue), saturation, value (the
// largest component, in the components' scale).
struct ColorHsv {
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;

    friend bool operator==(const ColorHsv&, const ColorHsv&) = default;
};

// Red, green, blue bytes; no alpha.
struct ColorRgb8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend bool operator==(const ColorRgb8&, const ColorRgb8&) = default;
};

namespace ColorHelper {

// Alpha is not read. Ties of the largest component go to red, then green.
ColorHsv rgbToHsv(const ColorF& color);
// Any real hue is accepted and wraps by whole turns; alpha is 1.
ColorF hsvToRgb(const ColorHsv& hsv);

// A colour packed as 0xRRGGBB (bits above the low 24 not read): each byte
// over 255, alpha 1.
ColorF fromPackedRgb(std::uint32_t rgb);

// Each component x 255 in single precision, rounded half away from zero and
// clamped to 0..255 (NaN gives 0). Alpha is not read.
ColorRgb8 toRGB8(const ColorF& color);

// Six lowercase digits, "ff8000".
std::string toHexString(const ColorRgb8& color);
std::wstring toHexWString(const ColorRgb8& color);

// Reads six (alpha 1) or eight digits, surrounded by any number of U+0020.
// Throws std::invalid_argument("RGB argument is invalid.") for an empty or
// all-space text or any other trimmed length; a pair with no hex digit
// passes the base-16 conversion's std::invalid_argument on. Each pair is read
// like strtol in base 16 (leading white space and a sign are accepted, reading
// stops at the first non-digit).
ColorF parseHexToFloat(std::string_view text);
ColorF parseHexWToFloat(std::wstring_view text);

// Reads six digits into color (low eight bits of each pair). Any other
// trimmed length returns at once and leaves color as it was. Throws like the
// float readers for an empty or all-space text or a pair with no digit; on a
// throw color is unchanged.
void parseHexToRGB8(std::string_view text, ColorRgb8& color);
void parseHexWToRGB8(std::wstring_view text, ColorRgb8& color);

} // namespace ColorHelper

} // namespace Media
