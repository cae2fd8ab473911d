#pragma once

// The metrics of the current character of glyph-outline text drawing, in
// pixels at the size of its font face (DrawingResource.h), for horizontal or
// vertical writing.

#include "platform/FontCatalog.h"
#include "resource/DrawingResource.h"

#include <cstdint>
#include <memory>

namespace Resource {

struct FontGlyph {
    // Horizontal writing: metrics of the code point's glyph, origin
    // (0, lineAscent), so glyphs of different sizes on one line share the
    // baseline. A code point the font's face lacks takes its glyph from the
    // font's fallback face at the same size (glyph 0, the missing-glyph box,
    // when no installed face has it).
    void setGlyph(FontFace& font, std::uint32_t codePoint, float lineAscent);
    // Vertical writing: the glyph's vertical variant (from the fallback face
    // as above); the glyph is centred on its column (origin x = −advance
    // width × 0.5 − lineAscent) and hangs from its vertical origin. Overhangs
    // stay 0.
    void setGlyphVertical(FontFace& font, std::uint32_t codePoint, float lineAscent);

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
    // The face the glyph comes from (the font's own or its fallback) and its
    // pixels per design unit; outlines and colour layers are read from it.
    Platform::FontCatalog::LoadedFace* face = nullptr;
    float scale = 0.0f;

private:
    // Chooses the face for the code point and its glyph there.
    void chooseFace(FontFace& font);
    void readMetrics(const char* place);
};

} // namespace Resource
