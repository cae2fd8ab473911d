/*
 * Loads the metrics of one character at a time, for horizontal or vertical writing. Both setters
 * store the code point, choose a face and glyph, then read the design metrics and scale them to
 * pixels. The horizontal overhangs and the vertical origin come last, because they are computed
 * from what was just read. The object is reused: a new call overwrites the previous character.
 */
#include "resource/FontGlyph.h"

#include "system/Exception.h"

#include <exception>

namespace Resource {

namespace {

constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005); // E_FAIL

// Turns a bearing into an overhang: −1.5 gives 1.5, while zero or a positive bearing gives 0.
float negativePart(float bearing)
{
    return bearing < 0.0f ? -bearing : 0.0f;
}

} // namespace

// Reads codePoint, so the setters store it first. Without a fallback, the font's own face stays
// chosen with glyph 0.
void FontGlyph::chooseFace(FontFace& font)
{
    face = font.get();
    scale = font.scale;
    glyphIndex = static_cast<std::uint16_t>(face->glyphIndex(static_cast<char32_t>(codePoint)));
    if (glyphIndex != 0)
        return;
    if (FontFace::FallbackFace* fallback = font.fallbackFor(codePoint)) {
        // Face, scale and glyph index change together: an index has meaning only within its own
        // face.
        face = fallback->loaded.get();
        scale = fallback->scale;
        glyphIndex = static_cast<std::uint16_t>(face->glyphIndex(static_cast<char32_t>(codePoint)));
    }
}

void FontGlyph::readMetrics(const char* place)
{
    // On failure, face and glyphIndex are already the new ones while the scaled metrics still
    // belong to the previous character.
    try {
        design = face->designGlyphMetrics(glyphIndex);
    } catch (const std::exception& error) {
        throw System::makeHResultException("fontFace->GetDesignGlyphMetrics", place, kFailed, error.what());
    }
    advanceWidth = static_cast<float>(design.advanceWidth) * scale;
    advanceHeight = static_cast<float>(design.advanceHeight) * scale;
    leftSideBearing = static_cast<float>(design.leftSideBearing) * scale;
    rightSideBearing = static_cast<float>(design.rightSideBearing) * scale;
    topSideBearing = static_cast<float>(design.topSideBearing) * scale;
    bottomSideBearing = static_cast<float>(design.bottomSideBearing) * scale;
}

void FontGlyph::setGlyph(FontFace& font, std::uint32_t newCodePoint, float lineAscent)
{
    constexpr const char* place = "Resource::FontGlyph::setGlyph";
    codePoint = newCodePoint;
    chooseFace(font);
    readMetrics(place);
    overhangLeft = negativePart(leftSideBearing);
    overhangRight = negativePart(rightSideBearing);
    overhangTop = negativePart(topSideBearing);
    overhangBottom = negativePart(bottomSideBearing);
    originX = 0.0f;
    originY = lineAscent;
}

void FontGlyph::setGlyphVertical(FontFace& font, std::uint32_t newCodePoint, float lineAscent)
{
    constexpr const char* place = "Resource::FontGlyph::setGlyphVertical";
    codePoint = newCodePoint;
    chooseFace(font);
    // Swapped before readMetrics, so that the metrics describe the vertical variant.
    glyphIndex = static_cast<std::uint16_t>(face->verticalVariant(glyphIndex));
    readMetrics(place);
    overhangLeft = overhangRight = overhangTop = overhangBottom = 0.0f;
    // The ascent of a vertical line is half its width: the glyph's middle
    // sits on the column's middle.
    originX = -advanceWidth * 0.5f - lineAscent;
    originY = static_cast<float>(design.verticalOriginY) * scale;
}

} // namespace Resource
