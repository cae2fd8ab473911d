// Fuzzes the reader of SVG paint texts (fill attribute values): every input
// gives a paint or "invalid"; a colour read is finite and within 0..1, and
// its written form reads back as a colour. The sanitizers catch what else
// goes wrong.

#include "media/SvgPaint.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool inUnit(float value)
{
    return std::isfinite(value) && value >= 0.0f && value <= 1.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Media::SvgPaint paint = Media::SvgPaint::parse(text);
    if (paint.type == Media::SvgPaint::Type::Color) {
        const Media::ColorF& c = paint.color;
        if (!inUnit(c.r) || !inUnit(c.g) || !inUnit(c.b) || !inUnit(c.a))
            std::abort();
        if (Media::SvgPaint::parse(Media::SvgPaint::formatColor(c)).type != Media::SvgPaint::Type::Color)
            std::abort();
    }
    return 0;
}
