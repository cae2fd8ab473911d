/*
 * Turns a font request into an opened face with pixel metrics, and then turns single characters
 * into glyph metrics measured with that face. setFont has to succeed first, because the glyph
 * setters read the face and its scale. Both setters choose a glyph index, let readMetrics convert
 * the design units to pixels, and then place the origin for horizontal or vertical writing. A
 * glyph keeps copied numbers, so after another setFont it must be set again to match.
 */
#include "resource/FontFace.h"

#include "media/Direct2DService.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <atomic>
#include <exception>

namespace Resource {

namespace {

constexpr const char* kSetFontPlace = "Resource::FontFace::setFont";
constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005); // E_FAIL

// Gives how far ink sticks out past the glyph's box on one side: a bearing of -2 gives 2, a
// bearing of 3 gives 0.
float negativePart(float bearing)
{
    return bearing < 0.0f ? -bearing : 0.0f;
}

} // namespace

void FontFace::setFont(const wchar_t* familyName, float newSize, bool bold, bool italic, bool strikethrough,
                       bool newVertical)
{
    std::shared_ptr<const Platform::FontFace> found;
    Media::Direct2DService::Get().fontManager.getFont(found, familyName, bold, italic);
    // A size or style change on the same installed face keeps the opened face.
    if (!face || !font || found->filePath != font->filePath || found->faceIndex != font->faceIndex) {
        try {
            face = std::make_unique<Platform::FontCatalog::LoadedFace>(*found);
        } catch (const std::exception& error) {
            // With no face left, get() throws instead of handing out the earlier face, and the
            // next setFont opens one again even for an unchanged font.
            face.reset();
            throw System::makeHResultException("font->CreateFontFace", kSetFontPlace, kFailed, error.what());
        }
        designMetrics = face->designMetrics();
        if (designMetrics.unitsPerEm <= 0) {
            // font still names the earlier face here. If the new one stayed, a later call for that
            // earlier font would match and keep the wrong face.
            face.reset();
            throw System::makeHResultException("fontFace->QueryInterface", kSetFontPlace, kFailed);
        }
        if (face->hasSvgGlyphs()) {
            // One flag serves all FontFace objects, and the exchange lets a single thread log, so
            // only the first such family is named.
            static std::atomic<bool> noted{false};
            if (!noted.exchange(true))
                System::Log::info(kSetFontPlace, "vector colour glyphs of \"%s\" are drawn as plain outlines",
                                  found->family.c_str());
        }
    }
    font = std::move(found);

    size = newSize;
    vertical = newVertical ? 1 : 0;
    // With 1000 units per em, size 50 gives 0.05; an ascent of 800 units then becomes 40 pixels.
    scale = size / static_cast<float>(designMetrics.unitsPerEm);
    if (newVertical) {
        lineHeight = size;
        ascent = size * 0.5f;
    } else {
        lineHeight = static_cast<float>(designMetrics.ascent + designMetrics.descent + designMetrics.lineGap) * scale;
        ascent = static_cast<float>(designMetrics.ascent) * scale;
    }
    strikethroughPosition = static_cast<float>(designMetrics.strikethroughPosition) * scale;
    strikethroughThickness = strikethrough ? static_cast<float>(designMetrics.strikethroughThickness) * scale : 0.0f;
}

Platform::FontCatalog::LoadedFace* FontFace::get() const
{
    if (!face)
        throw System::makeException("Media::ComResource<struct IDWriteFontFace1>::createResource",
                                    "resource generator not set.", nullptr);
    return face.get();
}

// Needs glyphIndex set beforehand. Both callers use font.get() before this, so an unset face
// throws there, outside the try.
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
    // Clears what an earlier setGlyph on the same object may have left.
    overhangLeft = overhangRight = overhangTop = overhangBottom = 0.0f;
    // The ascent of a vertical line is half its width: the glyph's middle
    // sits on the column's middle.
    originX = -advanceWidth * 0.5f - lineAscent;
    originY = static_cast<float>(design.verticalOriginY) * font.scale;
}

} // namespace Resource
