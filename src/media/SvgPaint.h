#pragma once

// The paint of an SVG "fill" or "stroke" attribute: a plain colour (a colour
// keyword, #rgb, #rrggbb, rgb(), rgba()), "none", "currentColor", or a
// reference url(#id) with an optional fallback paint. Colours are straight
// RGBA floats 0..1; rgb() takes integers 0..255 or percentages, clamped.
// Keywords and function names match without regard to ASCII case; spaces
// around the value and inside rgb() are allowed.

#include "media/ColorHelper.h"

#include <string>
#include <string_view>

namespace Media {

struct SvgPaint {
    enum class Type {
        Invalid, // not a paint: the attribute is ignored
        None,
        Color,
        CurrentColor,
        Uri,
    };

    Type type = Type::Invalid;
    ColorF color;    // Color only
    std::string uri; // Uri only: the text between "url(" and ")", trimmed

    static SvgPaint parse(std::string_view text);
    // "#rrggbb" for an opaque colour, else "rgba(r,g,b,a)"; channels are
    // clamped to 0..1 and rounded to 8 bits, alpha written with up to six
    // decimals (locale-free).
    static std::string formatColor(const ColorF& color);
};

} // namespace Media
