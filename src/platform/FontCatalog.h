#pragma once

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
};

// A glyph of shaped text. Advances are in font design units (the face's units
// per em), so layout keeps the exact design metrics at any size.
struct ShapedGlyph {
    std::uint32_t glyphIndex = 0;
    std::uint32_t cluster = 0; // byte offset of the source character in the UTF-8 text
    std::int32_t advanceX = 0;
    std::int32_t advanceY = 0;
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

    // A face opened through FreeType, with HarfBuzz shaping on it. Owns its own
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

    private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
