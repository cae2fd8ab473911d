#include "platform/FontCatalog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <fmt/format.h>
#include <algorithm>
#include <stdexcept>

namespace Platform {

namespace {

// The one place this file builds its failures, so the throw sites switch to the
// system's exception builders in one step.
[[noreturn]] void throwFontCallFailed(const char* call, const char* place, const std::string& detail)
{
    throw std::runtime_error(fmt::format("{}: {} failed: {}", place, call, detail));
}

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};

// fontconfig's own rule for family names: ASCII letter case and blanks do not
// count ("dejavusans" names "DejaVu Sans").
bool sameFamilyName(std::string_view left, std::string_view right)
{
    auto next = [](std::string_view text, std::size_t& index) -> int {
        while (index < text.size() && text[index] == ' ')
            ++index;
        if (index == text.size())
            return -1;
        unsigned char c = static_cast<unsigned char>(text[index++]);
        return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    };
    std::size_t leftIndex = 0;
    std::size_t rightIndex = 0;
    for (;;) {
        const int a = next(left, leftIndex);
        const int b = next(right, rightIndex);
        if (a != b)
            return false;
        if (a < 0)
            return true;
    }
}

// The family name of the pattern that equals the asked one, if any.
std::optional<std::string> matchingFamily(FcPattern* pattern, std::string_view family)
{
    FcChar8* value = nullptr;
    for (int index = 0; FcPatternGetString(pattern, FC_FAMILY, index, &value) == FcResultMatch; ++index) {
        const std::string name(reinterpret_cast<const char*>(value));
        if (sameFamilyName(name, family))
            return name;
    }
    return std::nullopt;
}

} // namespace

struct FontCatalog::Impl {
    FcConfig* config = nullptr;

    // The best face for the request after fontconfig's substitutions; always
    // some font, possibly of another family.
    PatternPtr match(std::string_view family, int weight, bool italic) const
    {
        constexpr const char* place = "Platform::FontCatalog::findFace";
        PatternPtr pattern(FcPatternCreate());
        if (!pattern)
            throwFontCallFailed("FcPatternCreate", place, "out of memory");
        const std::string familyText(family);
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(familyText.c_str()));
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
        FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern))
            throwFontCallFailed("FcConfigSubstitute", place, "out of memory");
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        PatternPtr matched(FcFontMatch(config, pattern.get(), &result));
        if (!matched)
            throwFontCallFailed("FcFontMatch", place, fmt::format("no font at all for \"{}\"", family));
        return matched;
    }
};

FontCatalog::FontCatalog() : impl_(std::make_unique<Impl>())
{
    // A configuration of our own: reads FONTCONFIG_FILE (or the system's
    // fonts.conf) and scans the font folders it names.
    impl_->config = FcInitLoadConfigAndFonts();
    if (impl_->config == nullptr) {
        throwFontCallFailed("FcInitLoadConfigAndFonts", "Platform::FontCatalog::FontCatalog",
                            "the fontconfig configuration could not be loaded");
    }
}

FontCatalog::~FontCatalog()
{
    if (impl_ && impl_->config != nullptr)
        FcConfigDestroy(impl_->config);
}

std::vector<std::string> FontCatalog::familyNames() const
{
    constexpr const char* place = "Platform::FontCatalog::familyNames";
    PatternPtr pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!pattern || !objects)
        throwFontCallFailed("FcPatternCreate", place, "out of memory");
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(impl_->config, pattern.get(), objects.get()));
    if (!fonts)
        throwFontCallFailed("FcFontList", place, "out of memory");

    std::vector<std::string> names;
    for (int font = 0; font < fonts->nfont; ++font) {
        FcChar8* value = nullptr;
        for (int index = 0; FcPatternGetString(fonts->fonts[font], FC_FAMILY, index, &value) == FcResultMatch;
             ++index) {
            names.emplace_back(reinterpret_cast<const char*>(value));
        }
    }
    // fontconfig lists in no fixed order; bytes order makes the list stable.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool FontCatalog::hasFamily(std::string_view family) const
{
    if (family.empty())
        return false;
    PatternPtr matched = impl_->match(family, 400, false);
    return matchingFamily(matched.get(), family).has_value();
}

std::optional<FontFace> FontCatalog::findFace(std::string_view family, int weight, bool italic) const
{
    if (family.empty())
        return std::nullopt;
    PatternPtr matched = impl_->match(family, weight, italic);
    std::optional<std::string> name = matchingFamily(matched.get(), family);
    if (!name)
        return std::nullopt; // fontconfig substituted another family

    FontFace face;
    face.family = std::move(*name);
    FcChar8* file = nullptr;
    if (FcPatternGetString(matched.get(), FC_FILE, 0, &file) != FcResultMatch) {
        throwFontCallFailed("FcPatternGetString", "Platform::FontCatalog::findFace",
                            fmt::format("the match for \"{}\" names no file", family));
    }
    face.filePath = reinterpret_cast<const char*>(file);
    int value = 0;
    if (FcPatternGetInteger(matched.get(), FC_INDEX, 0, &value) == FcResultMatch)
        face.faceIndex = value;
    if (FcPatternGetInteger(matched.get(), FC_WEIGHT, 0, &value) == FcResultMatch)
        face.weight = FcWeightToOpenType(value);
    if (FcPatternGetInteger(matched.get(), FC_SLANT, 0, &value) == FcResultMatch)
        face.italic = value != FC_SLANT_ROMAN;
    return face;
}

struct FontCatalog::LoadedFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;

    ~Impl()
    {
        // HarfBuzz holds a reference on the FreeType face: the font goes first.
        if (font != nullptr)
            hb_font_destroy(font);
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

FontCatalog::LoadedFace::LoadedFace(const FontFace& fontFace) : impl_(std::make_unique<Impl>())
{
    constexpr const char* place = "Platform::FontCatalog::LoadedFace::LoadedFace";
    if (const FT_Error error = FT_Init_FreeType(&impl_->library); error != 0)
        throwFontCallFailed("FT_Init_FreeType", place, fmt::format("FreeType error {}", error));
    if (const FT_Error error = FT_New_Face(impl_->library, fontFace.filePath.c_str(), fontFace.faceIndex, &impl_->face);
        error != 0) {
        impl_->face = nullptr;
        throwFontCallFailed(
            "FT_New_Face", place,
            fmt::format("\"{}\" face {}: FreeType error {}", fontFace.filePath, fontFace.faceIndex, error));
    }
    // The HarfBuzz face reads the tables through the FreeType face; the font
    // keeps its default scale, the units per em, so advances are design units.
    hb_face_t* hbFace = hb_ft_face_create_referenced(impl_->face);
    impl_->font = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
}

FontCatalog::LoadedFace::~LoadedFace() = default;
FontCatalog::LoadedFace::LoadedFace(LoadedFace&&) noexcept = default;
FontCatalog::LoadedFace& FontCatalog::LoadedFace::operator=(LoadedFace&&) noexcept = default;

std::string FontCatalog::LoadedFace::familyName() const
{
    return impl_->face->family_name != nullptr ? impl_->face->family_name : "";
}

std::string FontCatalog::LoadedFace::styleName() const
{
    return impl_->face->style_name != nullptr ? impl_->face->style_name : "";
}

int FontCatalog::LoadedFace::unitsPerEm() const
{
    return impl_->face->units_per_EM;
}

std::uint32_t FontCatalog::LoadedFace::glyphIndex(char32_t character) const
{
    return FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(character));
}

std::vector<ShapedGlyph> FontCatalog::LoadedFace::shape(std::string_view utf8) const
{
    std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(), &hb_buffer_destroy);
    if (!hb_buffer_allocation_successful(buffer.get()))
        throwFontCallFailed("hb_buffer_create", "Platform::FontCatalog::LoadedFace::shape", "out of memory");
    hb_buffer_add_utf8(buffer.get(), utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(impl_->font, buffer.get(), nullptr, 0);

    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    std::vector<ShapedGlyph> glyphs(count);
    for (unsigned int index = 0; index < count; ++index) {
        glyphs[index].glyphIndex = infos[index].codepoint; // a glyph index once shaped
        glyphs[index].cluster = infos[index].cluster;
        glyphs[index].advanceX = positions[index].x_advance;
        glyphs[index].advanceY = positions[index].y_advance;
    }
    return glyphs;
}

} // namespace Platform
