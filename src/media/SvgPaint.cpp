/*
 * Reads the text of an SVG paint into a typed value and writes colours back as text that the same
 * reader accepts. parse trims the text and tries the keywords, then a url reference, then the
 * colour forms: hex digits, rgb() or rgba(), and the named colours. The helpers report bad text by
 * returning false, and text that fits no form leaves the paint as it was constructed. Letter case
 * is ignored throughout for ASCII letters, and no step depends on the locale.
 */
#include "media/SvgPaint.h"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace Media {

namespace {

struct NamedColor {
    const char* name;
    // Packed as 0xRRGGBB, the layout fromRgb unpacks; a keyword carries no alpha.
    std::uint32_t rgb;
};

// The colour keywords of SVG (the X11 set as CSS defines it).
constexpr std::array<NamedColor, 147> kNamedColors{{
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"grey", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
}};

// A fixed set, unlike std::isspace, which follows the C locale and has undefined behaviour for
// negative char values.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The result points into the caller's characters, so it is valid no longer than they are.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Changes A to Z alone; the bytes of multi-byte UTF-8 characters pass through as they are.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Equal lengths keep the index within b in the loop below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// Gives 0 to 15, or -1 for any other character: 'F' is lowered to 'f' and gives 5 + 10 = 15.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Scales each byte to 0..1 with full alpha: 0xff8000 gives red 1, green 128/255 (about 0.502) and
// blue 0.
ColorF fromRgb(std::uint32_t rgb)
{
    return ColorF{static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
                  static_cast<float>(rgb & 0xff) / 255.0f, 1.0f};
}

bool parseHex(std::string_view digits, ColorF& color)
{
    std::uint32_t rgb = 0;
    for (char c : digits) {
        const int value = hexDigit(c);
        if (value < 0)
            return false;
        // Overlong text pushes its leading digits out of the 32 bits; the result is not used then,
        // because the length test below refuses it.
        rgb = rgb * 16 + static_cast<std::uint32_t>(value);
    }
    if (digits.size() == 3) {
        // #rgb doubles each digit: #f80 is #ff8800.
        const std::uint32_t r = (rgb >> 8) & 0xf, g = (rgb >> 4) & 0xf, b = rgb & 0xf;
        // 17 is 0x11, so multiplying repeats the digit: 0xf * 17 = 0xff and 0x8 * 17 = 0x88.
        rgb = (r * 17) << 16 | (g * 17) << 8 | (b * 17);
    } else if (digits.size() != 6) {
        // Refuses empty text as well as the four- and eight-digit forms that carry an alpha.
        return false;
    }
    color = fromRgb(rgb);
    return true;
}

// A number (locale-free), then an optional "%".
bool parseNumber(std::string_view text, double& value, bool& percent)
{
    // Trimmed before the "%" is taken off, so "50%" is read but "50 %" is refused for the space
    // left behind.
    text = trim(text);
    percent = !text.empty() && text.back() == '%';
    if (percent)
        text.remove_suffix(1);
    // std::from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to use up the whole text, so "12px" fails. The finite test is needed because
    // std::from_chars also reads "inf" and "nan".
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Out-of-range components are limited, not refused: 300 of 255 becomes 1 and -5 becomes 0. The
// value must not be NaN, which std::clamp would let through; parseNumber sees to that.
float clampUnit(double value)
{
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// rgb(r, g, b) or rgba(r, g, b, a): the text between the parentheses.
bool parseRgbFunction(std::string_view arguments, bool withAlpha, ColorF& color)
{
    // The fourth value stays 1 for rgb(), which makes it opaque.
    double values[4] = {0, 0, 0, 1};
    const std::size_t count = withAlpha ? 4 : 3;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t comma = arguments.find(',');
        // A comma must follow each value but the last. "1,2" fails at its second value for want of
        // a comma, and "1,2,3,4" without alpha fails at its third for having one.
        if ((comma == std::string_view::npos) != (i + 1 == count))
            return false;
        bool percent = false;
        if (!parseNumber(arguments.substr(0, comma), values[i], percent))
            return false;
        // Each component is scaled by its own notation, so numbers and percentages may be mixed:
        // 50% gives 0.5 and 51 gives 0.2. A plain alpha is already in 0..1 and stays as it is.
        if (i < 3)
            values[i] = percent ? values[i] / 100.0 : values[i] / 255.0;
        else if (percent)
            values[i] /= 100.0;
        if (comma != std::string_view::npos)
            arguments.remove_prefix(comma + 1);
    }
    color = ColorF{clampUnit(values[0]), clampUnit(values[1]), clampUnit(values[2]), clampUnit(values[3])};
    return true;
}

bool parseColor(std::string_view text, ColorF& color)
{
    // front() and back() below need at least one character.
    if (text.empty())
        return false;
    if (text.front() == '#')
        return parseHex(text.substr(1), color);
    for (const auto& [prefix, withAlpha] : {std::pair<std::string_view, bool>{"rgba(", true}, {"rgb(", false}}) {
        if (startsWithNoCase(text, prefix)) {
            // This also refuses a bare "rgb(", whose last character is the opening parenthesis, so
            // the length computed next cannot drop below zero. For "rgb(1,2,3)" it is 10 - 4 - 1 =
            // 5, the text "1,2,3".
            if (text.back() != ')')
                return false;
            return parseRgbFunction(text.substr(prefix.size(), text.size() - prefix.size() - 1), withAlpha, color);
        }
    }
    for (const NamedColor& named : kNamedColors) {
        if (equalsNoCase(text, named.name)) {
            color = fromRgb(named.rgb);
            return true;
        }
    }
    return false;
}

} // namespace

SvgPaint SvgPaint::parse(std::string_view text)
{
    SvgPaint paint;
    text = trim(text);
    if (equalsNoCase(text, "none")) {
        paint.type = Type::None;
    } else if (equalsNoCase(text, "currentColor")) {
        paint.type = Type::CurrentColor;
    } else if (startsWithNoCase(text, "url(")) {
        // url(#id) with an optional fallback paint behind it.
        const std::size_t close = text.find(')');
        if (close == std::string_view::npos)
            return paint;
        const std::string_view fallback = trim(text.substr(close + 1));
        // The fallback is checked by a recursive call and then dropped: a bad one spoils the whole
        // paint, while a good one is not stored.
        if (!fallback.empty() && parse(fallback).type == Type::Invalid)
            return paint;
        paint.type = Type::Uri;
        // In "url(#a) red" the parenthesis is at 6, so two characters from index 4 give "#a".
        paint.uri = std::string(trim(text.substr(4, close - 4)));
    } else if (parseColor(text, paint.color)) {
        // parseColor writes the colour on success alone, so refused text leaves it untouched.
        paint.type = Type::Color;
    }
    return paint;
}

std::string SvgPaint::formatColor(const ColorF& color)
{
    const auto byte = [](float value) {
        // Non-finite values become 0 first, since std::clamp passes NaN on and std::lround has no
        // defined result for it. Halves round up here: 0.5 * 255 = 127.5 gives 128.
        return static_cast<unsigned>(std::lround(std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f) * 255.0f));
    };
    const float alpha = std::clamp(std::isfinite(color.a) ? color.a : 0.0f, 0.0f, 1.0f);
    // The short form has no place for an alpha, so it serves opaque colours alone.
    if (alpha >= 1.0f)
        return fmt::format("#{:02x}{:02x}{:02x}", byte(color.r), byte(color.g), byte(color.b));
    // Red 1, green 0.5, blue 0 and alpha 0.25 give "rgba(255,128,0,0.250000)". The fixed six
    // decimals keep exponents out of the text when the alpha is tiny.
    return fmt::format("rgba({},{},{},{:.6f})", byte(color.r), byte(color.g), byte(color.b), alpha);
}

} // namespace Media
