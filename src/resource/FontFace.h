#pragma once

// The font of glyph-outline text drawing and the metrics of its current
// glyph. A FontFace is set from a family name, a size in pixels (the em size),
// bold, italic, strike-through and vertical writing; it keeps the face with
// the design metrics scaled to that size. A FontGlyph holds one character's
// metrics in pixels for horizontal or vertical writing.
//
// A face belongs to the one thread that draws with it.

#include "platform/FontCatalog.h"

#include <cstdint>
#include <memory>

namespace Resource {

class FontFace {
public:
    // Looks the font up in the font registry (an unknown family falls back to
    // the default family) and fills the metrics:
    //  horizontal: line height = (ascent + descent + line gap) × scale,
    //              ascent = ascent × scale;
    //  vertical:   line height = size, ascent = size × 0.5.
    // Throws "font->CreateFontFace" when the face cannot be opened.
    void setFont(const wchar_t* familyName, float size, bool bold, bool italic, bool strikethrough, bool vertical);

    // The face; throws "resource generator not set." before the first setFont.
    Platform::FontCatalog::LoadedFace* get() const;

    std::shared_ptr<const Platform::FontFace> font; // the installed face the font was set from
    std::unique_ptr<Platform::FontCatalog::LoadedFace> face;
    Platform::FontDesignMetrics designMetrics;
    float size = 0.0f;
    std::uint8_t vertical = 0;
    float lineHeight = 0.0f;
    float ascent = 0.0f;
    float strikethroughThickness = 0.0f; // 0 unless strike-through is on
    float strikethroughPosition = 0.0f;  // above the baseline
    float scale = 0.0f;                  // pixels per design unit
};

struct FontGlyph {
    // Horizontal writing: metrics of the code point's glyph (glyph 0 when the
    // face lacks it), origin (0, lineAscent), so glyphs of different sizes on
    // one line share the baseline.
    void setGlyph(const FontFace& font, std::uint32_t codePoint, float lineAscent);
    // Vertical writing: the glyph's vertical variant; the glyph is centred on
    // its column (origin x = −advance width × 0.5 − lineAscent) and hangs from
    // its vertical origin. Overhangs stay 0.
    void setGlyphVertical(const FontFace& font, std::uint32_t codePoint, float lineAscent);

    float advanceWidth = 0.0f;
    float advanceHeight = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    float leftSideBearing = 0.0f;
    float rightSideBearing = 0.0f;
    float topSideBearing = 0.0f;
    float bottomSideBearing = 0.0f;
    float overhangLeft = 0.0f;
    float overhangRight = 0.0f;
    float overhangTop = 0.0f;
    float overhangBottom = 0.0f;
    std::uint32_t codePoint = 0;
    std::uint16_t glyphIndex = 0;
    Platform::GlyphDesignMetrics design;

private:
    void readMetrics(const FontFace& font, const char* place);
};

} // namespace Resource
