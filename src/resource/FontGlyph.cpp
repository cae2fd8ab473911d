#include "resource/FontGlyph.h"

#include "system/Exception.h"

#include <exception>

namespace Resource {

namespace {

constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005); // E_FAIL

float negativePart(float bearing)
{
    return bearing < 0.0f ? -bearing : 0.0f;
}

} // namespace

void FontGlyph::readMetrics(const FontFace& font, const char* place)
{
    try {
        design = font.get()->designGlyphMetrics(glyphIndex);
    } catch (const std::exception& error) {
        throw System::makeHResultException("fontFace->GetDesignGlyphMetrics", place, kFailed, error.what());
    }
    advanceWidth = static_cast<float>(design.advanceWidth) * font.scale;
    advanceHeight = static_cast<float>(design.advanceHeight) * font.scale;
    leftSideBearing = static_cast<float>(design.leftSideBearing) * font.scale;
    rightSideBearing = static_cast<float>(design.rightSideBearing) * font.scale;
    topSideBearing = static_cast<float>(design.topSideBearing) * font.scale;
    bottomSideBearing = static_cast<float>(design.bottomSideBearing) * font.scale;
}

void FontGlyph::setGlyph(const FontFace& font, std::uint32_t newCodePoint, float lineAscent)
{
    constexpr const char* place = "Resource::FontGlyph::setGlyph";
    codePoint = newCodePoint;
    glyphIndex = static_cast<std::uint16_t>(font.get()->glyphIndex(static_cast<char32_t>(codePoint)));
    readMetrics(font, place);
    overhangLeft = negativePart(leftSideBearing);
    overhangRight = negativePart(rightSideBearing);
    overhangTop = negativePart(topSideBearing);
    overhangBottom = negativePart(bottomSideBearing);
    originX = 0.0f;
    originY = lineAscent;
}

void FontGlyph::setGlyphVertical(const FontFace& font, std::uint32_t newCodePoint, float lineAscent)
{
    constexpr const char* place = "Resource::FontGlyph::setGlyphVertical";
    codePoint = newCodePoint;
    Platform::FontCatalog::LoadedFace* face = font.get();
    glyphIndex = static_cast<std::uint16_t>(face->verticalVariant(face->glyphIndex(static_cast<char32_t>(codePoint))));
    readMetrics(font, place);
    overhangLeft = overhangRight = overhangTop = overhangBottom = 0.0f;
    // The ascent of a vertical line is half its width: the glyph's middle
    // sits on the column's middle.
    originX = -advanceWidth * 0.5f - lineAscent;
    originY = static_cast<float>(design.verticalOriginY) * font.scale;
}

} // namespace Resource
