#pragma once

#include "platform/FontStyle.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// One installed face: which file holds it and what it is.
struct FontFace {
    std::string family;   // the family name as the font spells it (UTF-8)
    std::string filePath; // the font file
    int faceIndex = 0;    // the face inside a collection file (.ttc), else 0
    int weight = 400;     // OpenType scale: 400 regular, 700 bold
    bool italic = false;  // italic or oblique
    bool oblique = false; // slanted rather than a true italic (italic is set too)
    int stretch = 5;      // OpenType width class: 1 ultra-condensed, 5 normal, 9 ultra-expanded
    int familyIndex = -1; // the family of the collection (FontCatalog::families()) it belongs to
};

// One name of a naming table in one language. The language is a lower-case
// locale name ("en-us", "ja-jp"); a name without language has an empty one.
struct LocalizedName {
    std::string locale;
    std::string name; // UTF-8
};

// The index of the name given in the locale (ASCII letter case ignored), or -1.
int findLocaleName(const std::vector<LocalizedName>& names, std::string_view locale);

// A face of the system font collection with the per-face names of its naming
// table.
struct CollectionFace {
    std::shared_ptr<const FontFace> face;
    // The legacy (name id 1) family names, by language; empty when the table
    // has none.
    std::vector<LocalizedName> win32FamilyNames;
};

// A family of the system font collection: the faces that share one family
// name (weight-width-slope family, else typographic, else legacy family name).
struct FontFamily {
    std::vector<LocalizedName> names; // never empty
    // Stable order: width nearest normal first, then weight nearest 400, then
    // upright before slanted; so a legacy name shared by several weights is
    // met first on its regular face.
    std::vector<CollectionFace> faces;
};

// A glyph of shaped text. Advances are in font design units (the face's units
// per em), so layout keeps the exact design metrics at any size.
struct ShapedGlyph {
    std::uint32_t glyphIndex = 0;
    std::uint32_t cluster = 0; // byte offset of the source character in the UTF-8 text
    std::int32_t advanceX = 0;
    std::int32_t advanceY = 0;
};

class PathGeometry;
class Bitmap;

// The design metrics of one face, in font design units, as the text drawing
// lays lines out with them.
struct FontMetrics {
    int designUnitsPerEm = 0;
    // Above and below the baseline, both positive: the OS/2 typographic
    // values when the face asks for them (USE_TYPO_METRICS), else the
    // Windows ascent and descent; a face without OS/2 table gives the
    // horizontal header's.
    int ascent = 0;
    int descent = 0;
    // Extra room between lines: the typographic line gap, or what the
    // horizontal header's line spacing adds beyond ascent + descent (never
    // negative).
    int lineGap = 0;
    // Strikeout line: position above the baseline and thickness (OS/2).
    int strikethroughPosition = 0;
    int strikethroughThickness = 0;
};

// The metrics of one glyph in font units. Side bearings are measured from the
// advance box to the glyph's outline box: left from the origin, right from the
// advance width, top from the vertical origin, bottom from the vertical
// advance. The vertical origin lies verticalOriginY above the baseline: the
// vertical origin table's value where the font has one, else the top side
// bearing of the vertical metrics above the glyph's top; a font without
// vertical metrics advances by ascent + descent and has its vertical origin at
// the ascent.
struct GlyphDesignMetrics {
    std::int32_t leftSideBearing = 0;
    std::int32_t advanceWidth = 0;
    std::int32_t rightSideBearing = 0;
    std::int32_t topSideBearing = 0;
    std::int32_t advanceHeight = 0;
    std::int32_t bottomSideBearing = 0;
    std::int32_t verticalOriginY = 0;
};

// One layer of a colour glyph, placed relative to the glyph's baseline origin
// in pixels (y down). An outline layer fills its outline in its colour
// (straight red, green, blue, alpha), or in the text's colour when foreground
// is set; a bitmap layer draws its picture (premultiplied) stretched over the
// destination.
struct ColorGlyphLayer {
    std::shared_ptr<PathGeometry> outline;
    float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool foreground = false;
    std::shared_ptr<Bitmap> bitmap;
    struct Rect {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
    } destination;
};

// The installed font families through fontconfig. The configuration is loaded
// once when the catalog is made (FONTCONFIG_FILE is honoured, so tests see only
// the test font set). Failures throw std::runtime_error.
class FontCatalog {
public:
    FontCatalog();
    ~FontCatalog();
    FontCatalog(const FontCatalog&) = delete;
    FontCatalog& operator=(const FontCatalog&) = delete;

    // Every family name the installed faces carry, in every language they give
    // it in ("IPAGothic" and "IPAゴシック"), without repeats, sorted by bytes.
    std::vector<std::string> familyNames() const;

    // Whether the family is installed. fontconfig always answers a match with
    // some font, so the matched face must carry the asked name (letter case and
    // blanks ignored, as fontconfig compares families).
    bool hasFamily(std::string_view family) const;

    // The installed face of the family closest to the weight (OpenType scale)
    // and style; no value when the family is not installed.
    std::optional<FontFace> findFace(std::string_view family, int weight = 400, bool italic = false) const;

    // The system font collection: every OpenType/TrueType face fontconfig
    // lists, read once through FreeType and grouped into families by the names
    // of their naming tables. Families come in the order of their first face's
    // file, faces in the order described at FontFamily. Faces that FreeType
    // cannot open are left out. Safe to call from several threads.
    const std::vector<FontFamily>& families() const;

    // The family carrying the name in any language (ASCII letter case
    // ignored), or -1.
    int findFamilyName(std::string_view name) const;

    // The face of the family that matches the request best: the nearest
    // width first (narrower first up to normal, wider first above), then
    // the slant, then the weight (400 looks up to 500 first; below 400
    // lighter first; above 500 heavier first). Null for an unknown family.
    std::shared_ptr<const FontFace> firstMatchingFace(int familyIndex, int weight, int stretch, FontStyle style) const;

    // The face that draws a character the given face lacks: the first face
    // of fontconfig's fallback list for the face's family, weight and slant
    // (the list the platform's own text layout takes its fallbacks from)
    // whose character map has the character, as the collection holds it.
    // Pictographs of U+1F000 to U+1FAFF are asked for as emoji (language
    // "und-zsye"), so colour emoji come first.
    // Null when no installed face has it. Answers are kept; safe to call
    // from several threads.
    std::shared_ptr<const FontFace> fallbackFace(const FontFace& face, char32_t character) const;

    // The user's locale name from the environment (LC_ALL, LC_MESSAGES, then
    // LANG), as "ja-JP" from "ja_JP.UTF-8"; the C and POSIX locales read as
    // "en-US". No value when none of them names a locale. Read at each call.
    static std::optional<std::string> userLocaleName();

    // A face opened through FreeType, with HarfBuzz shaping on it and its glyph
    // data (metrics, vertical variants, outlines, colour layers). Owns its own
    // FreeType library object, so separate faces may be used on separate
    // threads; one face is used by one thread at a time.
    class LoadedFace {
    public:
        explicit LoadedFace(const FontFace& face);
        ~LoadedFace();
        LoadedFace(LoadedFace&&) noexcept;
        LoadedFace& operator=(LoadedFace&&) noexcept;
        LoadedFace(const LoadedFace&) = delete;
        LoadedFace& operator=(const LoadedFace&) = delete;

        // The family and style names in the font's own naming table.
        std::string familyName() const;
        std::string styleName() const;
        int unitsPerEm() const;
        // The glyph the font maps the character to; 0 when it has none.
        std::uint32_t glyphIndex(char32_t character) const;
        // Shapes UTF-8 text (script, language and direction guessed from the
        // text) and returns the glyphs in visual order.
        std::vector<ShapedGlyph> shape(std::string_view utf8) const;

        FontMetrics designMetrics() const;
        // Throws when the glyph cannot be loaded.
        GlyphDesignMetrics designGlyphMetrics(std::uint32_t glyph) const;
        // The glyph that vertical writing uses in place of this one: the
        // substitution of the font's "vrt2" feature, else of its "vert"
        // feature (in any script and language); the glyph itself when
        // neither replaces it.
        std::uint32_t verticalVariant(std::uint32_t glyph) const;
        // The outline at the em size in pixels, y down, the baseline origin
        // at (0, 0); filled with the winding rule. Empty for a glyph without
        // outline (a space, a bitmap-only glyph). Throws when the glyph cannot
        // be loaded.
        PathGeometry glyphOutline(std::uint32_t glyph, float emSize) const;
        // The colour layers of the glyph at the em size: the layers of the
        // colour table (palette 0) or the colour bitmap of the strike nearest
        // the size. False for a glyph without colour.
        bool colorGlyph(std::uint32_t glyph, float emSize, std::vector<ColorGlyphLayer>& layers) const;
        // Whether the font holds scalable vector colour glyphs (an "SVG "
        // table), which this face draws as plain outlines.
        bool hasSvgGlyphs() const;

    private:
        GlyphDesignMetrics readGlyphMetrics(std::uint32_t glyph) const;

        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
