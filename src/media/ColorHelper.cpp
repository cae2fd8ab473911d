#include "media/ColorHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace Media::ColorHelper {

namespace {

constexpr const char* kInvalidRgbText = "RGB argument is invalid.";

// The run from the first to the last character that is not U+0020; only that
// character is trimmed. Throws for an empty or all-space text.
template <typename Char>
std::basic_string_view<Char> trimmedHexText(std::basic_string_view<Char> text)
{
    const std::size_t first = text.find_first_not_of(static_cast<Char>(' '));
    if (first == std::basic_string_view<Char>::npos)
        throw std::invalid_argument(kInvalidRgbText);
    const std::size_t last = text.find_last_not_of(static_cast<Char>(' '));
    return text.substr(first, last - first + 1);
}

// The white space the base-16 conversion skips: the six ASCII characters of
// the C locale, for narrow and wide text alike. The library's own conversion
// would take its wide white space from the locale (U+3000 and others under a
// UTF-8 locale), so a colour text would read differently from one machine to
// the next.
template <typename Char>
bool isConversionSpace(Char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Char>
int hexDigitValue(Char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A') + 10;
    return -1;
}

// One pair of characters read as the standard base-16 conversion reads it:
// leading white space and a sign are taken, digits are read up to the first
// character that is not one, and std::invalid_argument is thrown when no
// digit is read (with the text std::stoi gives it). (A "0x" prefix cannot be followed by a digit within a pair,
// so its "0" is the digit read.)
template <typename Char>
int readPair(std::basic_string_view<Char> pair)
{
    std::size_t at = 0;
    while (at < pair.size() && isConversionSpace(pair[at]))
        ++at;
    bool negative = false;
    if (at < pair.size() && (pair[at] == '+' || pair[at] == '-')) {
        negative = pair[at] == '-';
        ++at;
    }
    int value = 0;
    bool digitRead = false;
    for (; at < pair.size(); ++at) {
        const int digit = hexDigitValue(pair[at]);
        if (digit < 0)
            break;
        value = value * 16 + digit;
        digitRead = true;
    }
    if (!digitRead)
        throw std::invalid_argument("stoi");
    return negative ? -value : value;
}

template <typename Char>
ColorF parseFloat(std::basic_string_view<Char> text)
{
    const auto hex = trimmedHexText(text);
    if (hex.size() != 6 && hex.size() != 8)
        throw std::invalid_argument(kInvalidRgbText);
    ColorF color;
    color.r = static_cast<float>(readPair(hex.substr(0, 2))) / 255.0f;
    color.g = static_cast<float>(readPair(hex.substr(2, 2))) / 255.0f;
    color.b = static_cast<float>(readPair(hex.substr(4, 2))) / 255.0f;
    color.a = hex.size() == 8 ? static_cast<float>(readPair(hex.substr(6, 2))) / 255.0f : 1.0f;
    return color;
}

template <typename Char>
void parseRgb8(std::basic_string_view<Char> text, ColorRgb8& color)
{
    const auto hex = trimmedHexText(text);
    if (hex.size() != 6)
        return;
    // Read all three before writing, so a failing pair leaves color unchanged.
    const int r = readPair(hex.substr(0, 2));
    const int g = readPair(hex.substr(2, 2));
    const int b = readPair(hex.substr(4, 2));
    color.r = static_cast<std::uint8_t>(r & 0xFF);
    color.g = static_cast<std::uint8_t>(g & 0xFF);
    color.b = static_cast<std::uint8_t>(b & 0xFF);
}

std::uint8_t toByte(float component)
{
    const float scaled = std::round(component * 255.0f); // halves away from zero
    if (!(scaled > 0.0f))
        return 0; // also NaN
    if (scaled > 255.0f)
        return 255;
    return static_cast<std::uint8_t>(scaled);
}

} // namespace

ColorHsv rgbToHsv(const ColorF& color)
{
    const float r = color.r;
    const float g = color.g;
    const float b = color.b;
    float maximum;
    float minimum;
    int sector; // 0: red largest, 1: green, 2: blue
    if (r >= g && r >= b) {
        maximum = r;
        minimum = std::fmin(g, b);
        sector = 0;
    } else if (g >= b) {
        maximum = g;
        minimum = std::fmin(r, b);
        sector = 1;
    } else {
        maximum = b;
        minimum = std::fmin(r, g);
        sector = 2;
    }
    const float d = maximum - minimum;
    float rawHue = 0.0f;
    if (d > 0.0f) {
        if (sector == 0)
            rawHue = (g - b) / d;
        else if (sector == 1)
            rawHue = (b - r) / d + 2.0f;
        else
            rawHue = (r - g) / d + 4.0f;
    }
    float hue = std::fmod(rawHue / 6.0f, 1.0f);
    if (hue < 0.0f)
        hue += 1.0f;
    const float saturation = maximum > 0.0f ? d / maximum : 0.0f;
    return {hue, saturation, maximum};
}

ColorF hsvToRgb(const ColorHsv& hsv)
{
    float h6 = std::fmod(hsv.h, 1.0f) * 6.0f;
    if (h6 < 0.0f)
        h6 += 6.0f;
    // A non-finite hue has no sector; it is taken as red rather than letting
    // the integer conversion go undefined.
    if (!std::isfinite(h6))
        h6 = 0.0f;
    const int sector = static_cast<int>(h6);
    const float v = hsv.v;
    const float p = (1.0f - hsv.s) * v;
    const float q = v - p;
    switch (sector) {
    case 0:
        return {v, q * h6 + p, p, 1.0f};
    case 1:
        return {(2.0f - h6) * q + p, v, p, 1.0f};
    case 2:
        return {p, v, (h6 - 2.0f) * q + p, 1.0f};
    case 3:
        return {p, (4.0f - h6) * q + p, v, 1.0f};
    case 4:
        return {(h6 - 4.0f) * q + p, p, v, 1.0f};
    default:
        return {v, p, (6.0f - h6) * q + p, 1.0f}; // 5, or 6 when rounding reaches it
    }
}

ColorF fromPackedRgb(std::uint32_t rgb)
{
    return ColorF{static_cast<float>((rgb >> 16) & 0xFFu) / 255.0f, static_cast<float>((rgb >> 8) & 0xFFu) / 255.0f,
                  static_cast<float>(rgb & 0xFFu) / 255.0f, 1.0f};
}

ColorRgb8 toRGB8(const ColorF& color)
{
    return {toByte(color.r), toByte(color.g), toByte(color.b)};
}

std::string toHexString(const ColorRgb8& color)
{
    return fmt::format("{:02x}{:02x}{:02x}", color.r, color.g, color.b);
}

std::wstring toHexWString(const ColorRgb8& color)
{
    return fmt::format(L"{:02x}{:02x}{:02x}", color.r, color.g, color.b);
}

ColorF parseHexToFloat(std::string_view text)
{
    return parseFloat(text);
}

ColorF parseHexWToFloat(std::wstring_view text)
{
    return parseFloat(text);
}

void parseHexToRGB8(std::string_view text, ColorRgb8& color)
{
    parseRgb8(text, color);
}

void parseHexWToRGB8(std::wstring_view text, ColorRgb8& color)
{
    parseRgb8(text, color);
}

} // namespace Media::ColorHelper
