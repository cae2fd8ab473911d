/*
 * Finds installed fonts through fontconfig, groups them into families with names in several
 * languages, and opens single faces with FreeType and HarfBuzz for shaping, metrics, outlines and
 * colour glyphs. The catalog owns one fontconfig configuration; the family collection is built
 * from it on the first call of families() and then stays fixed, and the lookups by family index
 * and the fallback search rely on it. hasFamily and findFace ask fontconfig directly instead. A
 * LoadedFace has its own FreeType library and face and fills its caches on first use, so even its
 * const methods change state.
 */
#include "platform/FontCatalog.h"

#include "platform/Draw2D.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_COLOR_H
#include FT_TRUETYPE_TAGS_H
#include <hb-ft.h>
#include <hb.h>

#include <fmt/format.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace Platform {

namespace {

// The one place this file builds its failures, so the throw sites switch to the
// system's exception builders in one step.
[[noreturn]] void throwFontCallFailed(const char* call, const char* place, const std::string& detail)
{
    // The message starts with the place although the call is the first parameter: "Platform::X:
    // FcFontList failed: out of memory".
    throw std::runtime_error(fmt::format("{}: {} failed: {}", place, call, detail));
}

// Patterns made or matched by fontconfig belong to the caller. Holding them in a unique_ptr
// releases them on the early returns and throws as well.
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
    // Returns the next letter that counts, lowered, or -1 at the end of the text. Bytes go through
    // unsigned char, so a UTF-8 byte of 0x80 or above stays positive and cannot be taken for the
    // -1.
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
    // Both texts advance in step, with blanks skipped on each side separately. For "DejaVu Sans"
    // and "dejavusans" the step after the "u" skips the blank on the left and compares "s" with
    // "s". Both sides reach -1 together only when the names are equal; a longer name meets -1
    // against a letter and fails.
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
    // A pattern can carry several family names, for example one per language. The loop ends when
    // fontconfig has no value at the index. The string belongs to the pattern, so it is copied and
    // the result outlives the pattern.
    for (int index = 0; FcPatternGetString(pattern, FC_FAMILY, index, &value) == FcResultMatch; ++index) {
        const std::string name(reinterpret_cast<const char*>(value));
        if (sameFamilyName(name, family))
            return name;
    }
    return std::nullopt;
}

// Locale names of the Windows language ids fonts use, lower case as the
// collection keeps them. Ids not listed keep a private tag, so their names
// still count as names (a first name) without matching any real locale.
struct WindowsLanguage {
    std::uint16_t id;
    const char* locale;
};
// The low ten bits of an id are the language and the bits above them the region: 0x0407 is "de-de"
// and 0x0807 is "de-ch". The locales must stay lower case to match how the collection keeps them.
constexpr WindowsLanguage kWindowsLanguages[] = {
    {0x0401, "ar-sa"}, {0x0402, "bg-bg"}, {0x0403, "ca-es"}, {0x0404, "zh-tw"}, {0x0405, "cs-cz"},
    {0x0406, "da-dk"}, {0x0407, "de-de"}, {0x0408, "el-gr"}, {0x0409, "en-us"}, {0x040a, "es-es_tradnl"},
    {0x040b, "fi-fi"}, {0x040c, "fr-fr"}, {0x040d, "he-il"}, {0x040e, "hu-hu"}, {0x040f, "is-is"},
    {0x0410, "it-it"}, {0x0411, "ja-jp"}, {0x0412, "ko-kr"}, {0x0413, "nl-nl"}, {0x0414, "nb-no"},
    {0x0415, "pl-pl"}, {0x0416, "pt-br"}, {0x0418, "ro-ro"}, {0x0419, "ru-ru"}, {0x041a, "hr-hr"},
    {0x041b, "sk-sk"}, {0x041d, "sv-se"}, {0x041e, "th-th"}, {0x041f, "tr-tr"}, {0x0421, "id-id"},
    {0x0422, "uk-ua"}, {0x0424, "sl-si"}, {0x0425, "et-ee"}, {0x0426, "lv-lv"}, {0x0427, "lt-lt"},
    {0x0429, "fa-ir"}, {0x042a, "vi-vn"}, {0x0439, "hi-in"}, {0x043e, "ms-my"}, {0x0804, "zh-cn"},
    {0x0807, "de-ch"}, {0x0809, "en-gb"}, {0x080a, "es-mx"}, {0x080c, "fr-be"}, {0x0810, "it-ch"},
    {0x0813, "nl-be"}, {0x0814, "nn-no"}, {0x0816, "pt-pt"}, {0x0c04, "zh-hk"}, {0x0c07, "de-at"},
    {0x0c09, "en-au"}, {0x0c0a, "es-es"}, {0x0c0c, "fr-ca"}, {0x1004, "zh-sg"}, {0x1009, "en-ca"},
    {0x100c, "fr-ch"}, {0x1404, "zh-mo"}, {0x1409, "en-nz"}, {0x1809, "en-ie"},
};

std::string windowsLocaleName(std::uint16_t languageId)
{
    for (const WindowsLanguage& language : kWindowsLanguages) {
        if (language.id == languageId)
            return language.locale;
    }
    // An id outside the table still gets a tag of its own, so two unlisted languages do not
    // collide in namesOf: 0x0436 becomes "x-lcid-0436".
    return fmt::format("x-lcid-{:04x}", languageId);
}

// Independent of the C locale, unlike std::tolower, and leaves the bytes of multi-byte UTF-8
// characters as they are.
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringAsciiCase(std::string_view left, std::string_view right)
{
    // The sizes are compared first because std::equal reads as many characters from the right as
    // the left has.
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(),
                                                     [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

// Encodes one code point in one to four bytes. U+20AC takes the three byte form: 0xE0 | 2, 0x80 |
// 0x02, 0x80 | 0x2C, which is E2 82 AC. Surrogates are not filtered here; utf16BigEndianToUtf8
// replaces them before the call.
void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Windows names are UTF-16 big-endian; a lone surrogate becomes U+FFFD.
std::string utf16BigEndianToUtf8(const FT_Byte* bytes, FT_UInt length)
{
    std::string out;
    // The length is in bytes; an odd last byte is dropped by the division.
    const FT_UInt units = length / 2;
    for (FT_UInt index = 0; index < units; ++index) {
        char32_t unit = static_cast<char32_t>(bytes[2 * index] << 8 | bytes[2 * index + 1]);
        // A high surrogate is joined with the unit after it only when that one is a low surrogate;
        // otherwise the next unit is read again on its own in the following round.
        if (unit >= 0xD800 && unit < 0xDC00 && index + 1 < units) {
            const char32_t low = static_cast<char32_t>(bytes[2 * index + 2] << 8 | bytes[2 * index + 3]);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of the
                // index consumes the low half, which would otherwise be written again as U+FFFD.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++index;
            }
        }
        appendUtf8(out, (unit >= 0xD800 && unit < 0xE000) ? U'\uFFFD' : unit);
    }
    return out;
}

// The names of one name id, one per language, in table order: the Windows
// records; when there are none, the Macintosh English record as "en-us".
std::vector<LocalizedName> namesOf(FT_Face face, FT_UShort nameId)
{
    std::vector<LocalizedName> names;
    std::optional<std::string> macEnglish;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt index = 0; index < count; ++index) {
        FT_SfntName record{};
        // A record that cannot be read is skipped like one of another name id, so a damaged entry
        // does not cost the font its other names.
        if (FT_Get_Sfnt_Name(face, index, &record) != 0 || record.name_id != nameId)
            continue;
        if (record.platform_id == TT_PLATFORM_MICROSOFT &&
            (record.encoding_id == TT_MS_ID_UNICODE_CS || record.encoding_id == TT_MS_ID_UCS_4 ||
             record.encoding_id == TT_MS_ID_SYMBOL_CS)) {
            std::string locale = windowsLocaleName(record.language_id);
            // The first record of a language wins. Fonts may repeat a name under several
            // encodings, and findLocaleName expects one entry per locale.
            const bool seen = std::any_of(names.begin(), names.end(),
                                          [&](const LocalizedName& name) { return name.locale == locale; });
            if (!seen)
                names.push_back({std::move(locale), utf16BigEndianToUtf8(record.string, record.string_len)});
        } else if (record.platform_id == TT_PLATFORM_MACINTOSH && record.encoding_id == TT_MAC_ID_ROMAN &&
                   record.language_id == TT_MAC_LANGID_ENGLISH && !macEnglish) {
            // Mac Roman: the ASCII part is what family names use.
            std::string text;
            // The record's string has a length and no terminating zero. Mac Roman bytes above 0x7F
            // are not UTF-8, so they become "?" to keep the result valid text.
            for (FT_UInt byte = 0; byte < record.string_len; ++byte)
                text += record.string[byte] < 0x80 ? static_cast<char>(record.string[byte]) : '?';
            macEnglish = std::move(text);
        }
    }
    // The Macintosh name is used only after the whole table has been read, because Windows records
    // may follow it.
    if (names.empty() && macEnglish)
        names.push_back({"en-us", std::move(*macEnglish)});
    return names;
}

// Weight, width and slant from the OS/2 table (FreeType's style flags when a
// font has none). Weights of the old 1-9 scale are read as hundreds.
void readDesignClass(FT_Face face, FontFace& out)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a font without a usable OS/2 table with version 0xFFFF, so a pointer that is
    // not null is not enough. The table belongs to the face and is not freed here.
    if (os2 != nullptr && os2->version != 0xFFFF) {
        int weight = os2->usWeightClass;
        if (weight >= 1 && weight <= 9)
            weight *= 100;
        // A weight of 0 counts as not stated and becomes 400; a weight of 7 has already become 700
        // above. Width classes outside 1 to 9 become 5, the normal width, which keeps them in the
        // range stretchRank counts on.
        out.weight = weight == 0 ? 400 : weight;
        out.stretch = (os2->usWidthClass >= 1 && os2->usWidthClass <= 9) ? os2->usWidthClass : 5;
        // Bit 9 of fsSelection means oblique only from table version 4 on; older fonts may have
        // the bit set without that meaning.
        out.oblique = os2->version >= 4 && (os2->fsSelection & (1u << 9)) != 0;
        // An oblique face is marked italic too, so code that knows only upright and slanted can
        // test italic alone. styleOf depends on this pairing.
        out.italic = out.oblique || (os2->fsSelection & 1u) != 0;
    } else {
        // The style flags tell only bold and italic, so the weight is 700 or 400 and the width is
        // taken as normal.
        out.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
        out.stretch = 5;
        out.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    }
}

// The width class of a fontconfig width (percent of normal).
int stretchFromFontconfigWidth(int width)
{
    // The percentages for the width classes 1 to 9, in order, so the class is the index plus one.
    constexpr int kWidths[] = {50, 63, 75, 88, 100, 113, 125, 150, 200};
    int best = 0;
    for (int index = 1; index < 9; ++index) {
        // The nearest entry wins: 80 is 5 away from 75 and 8 away from 88, so it gives class 3.
        // The strict comparison keeps the narrower class on a tie: 69 lies 6 from both 63 and 75
        // and gives class 2.
        if (std::abs(kWidths[index] - width) < std::abs(kWidths[best] - width))
            best = index;
    }
    return best + 1;
}

FontStyle styleOf(const FontFace& face)
{
    // Oblique is tested first because oblique faces have italic set as well; the other order would
    // report them all as Italic.
    return face.oblique ? FontStyle::Oblique : (face.italic ? FontStyle::Italic : FontStyle::Normal);
}

// The order in which a slant request accepts the slants (0 is best).
int styleRank(FontStyle asked, FontStyle offered)
{
    // Indexed by the numeric values of FontStyle, so the rows and columns must follow the order of
    // that enum: Normal, Oblique, Italic.
    static constexpr int kRanks[3][3] = {
        // offered: Normal, Oblique, Italic
        {0, 1, 2}, // asked Normal
        {2, 0, 1}, // asked Oblique
        {2, 1, 0}, // asked Italic
    };
    return kRanks[static_cast<int>(asked)][static_cast<int>(offered)];
}

// How far down the preference list a width is for the asked one (0 is best):
// up to normal, narrower widths come before wider ones; above, the reverse.
int stretchRank(int asked, int offered)
{
    const int distance = std::abs(offered - asked);
    const bool preferredSide = asked <= 5 ? offered <= asked : offered >= asked;
    // Widths run from 1 to 9, so the distance is at most 8 and the preferred side stays at or
    // below 16, under the 100 added to the other side. Asked for 5, a width of 3 ranks 4 and a
    // width of 6 ranks 102, so the narrower face wins although it is further away.
    return preferredSide ? 2 * distance : 2 * distance + 100;
}

// The same for weights: 400 to 500 look up to 500 first, then lighter, then
// heavier; below 400 lighter first; above 500 heavier first.
int weightRank(int asked, int offered)
{
    if (offered == asked)
        return 0;
    // The steps of 10000 keep the three groups apart, since weight differences stay far below
    // that. Asked for 400, a weight of 500 ranks 100, 300 ranks 10100 and 700 ranks 20300.
    if (asked >= 400 && asked <= 500) {
        if (offered > asked && offered <= 500)
            return offered - asked;
        if (offered < asked)
            return 10000 + (asked - offered);
        return 20000 + (offered - asked);
    }
    if (asked < 400)
        return offered < asked ? asked - offered : 10000 + (offered - asked);
    // Asked for 700, a weight of 900 ranks 200 and 600 ranks 10100, so the heavier face wins
    // although 600 is nearer.
    return offered > asked ? offered - asked : 10000 + (asked - offered);
}

} // namespace

// Returns the index of the name in the given locale, or -1. Letter case is ignored, so "ja-JP" in
// the form userLocaleName returns finds the stored "ja-jp". The whole locale must match: "de" does
// not find "de-de".
int findLocaleName(const std::vector<LocalizedName>& names, std::string_view locale)
{
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (equalIgnoringAsciiCase(names[index].locale, locale))
            return static_cast<int>(index);
    }
    return -1;
}

// The catalog's state. The configuration is set once by the constructor, the collection is guarded
// by its once flag, and the fallback answers by their mutex.
struct FontCatalog::Impl {
    // Owned, but released by the destructor of FontCatalog, since Impl has none of its own.
    FcConfig* config = nullptr;

    std::once_flag collectionOnce;
    // Written only by loadCollection under collectionOnce. Family indexes handed out, such as
    // FontFace::familyIndex, are positions in this vector, so its order must not change
    // afterwards.
    std::vector<FontFamily> collection;

    // fallbackFace's answers by family, weight, slant and character.
    std::mutex fallbackMutex;
    // A null pointer is an answer too: no face of the collection was found for that character.
    std::unordered_map<std::string, std::shared_ptr<const FontFace>> fallbacks;

    void loadCollection();

    // The best face for the request after fontconfig's substitutions; always
    // some font, possibly of another family.
    PatternPtr match(std::string_view family, int weight, bool italic) const
    {
        constexpr const char* place = "Platform::FontCatalog::findFace";
        PatternPtr pattern(FcPatternCreate());
        if (!pattern)
            throwFontCallFailed("FcPatternCreate", place, "out of memory");
        // fontconfig needs a zero-terminated string, which a string_view does not promise, so the
        // name is copied first.
        const std::string familyText(family);
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(familyText.c_str()));
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
        FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern))
            throwFontCallFailed("FcConfigSubstitute", place, "out of memory");
        // The order matters: the configuration's rules are applied first, then the defaults fill
        // what is still open, and only a pattern prepared by both is ready for matching.
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        // Because fontconfig substitutes freely, a result does not mean that the family exists.
        // hasFamily and findFace therefore compare the names with matchingFamily.
        PatternPtr matched(FcFontMatch(config, pattern.get(), &result));
        if (!matched)
            throwFontCallFailed("FcFontMatch", place, fmt::format("no font at all for \"{}\"", family));
        return matched;
    }
};

// Builds the family collection in four steps: list the fonts, bring them into a stable order, open
// each file to read its names and design class, then sort the faces in each family. families()
// runs it under call_once, so it must not call families() itself.
void FontCatalog::Impl::loadCollection()
{
    constexpr const char* place = "Platform::FontCatalog::families";
    PatternPtr pattern(FcPatternCreate());
    // Only the properties named here are filled in the listed patterns. A property read below but
    // absent from this list would silently keep its default.
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_WIDTH, FC_SLANT, FC_VARIABLE, nullptr));
    if (!pattern || !objects)
        throwFontCallFailed("FcPatternCreate", place, "out of memory");
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(config, pattern.get(), objects.get()));
    if (!fonts)
        throwFontCallFailed("FcFontList", place, "out of memory");

    // What is kept of a listed font, copied out of fontconfig's patterns. The defaults describe a
    // regular upright face and stand wherever fontconfig gives no value.
    struct Listed {
        std::string file;
        int index = 0;
        int fontconfigWeight = FC_WEIGHT_REGULAR;
        int fontconfigWidth = FC_WIDTH_NORMAL;
        int fontconfigSlant = FC_SLANT_ROMAN;
    };
    std::vector<Listed> listed;
    for (int font = 0; font < fonts->nfont; ++font) {
        FcPattern* item = fonts->fonts[font];
        FcBool variable = FcFalse;
        // The whole design space of a variable font: its named instances are
        // listed on their own.
        if (FcPatternGetBool(item, FC_VARIABLE, 0, &variable) == FcResultMatch && variable)
            continue;
        FcChar8* file = nullptr;
        if (FcPatternGetString(item, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        Listed entry;
        entry.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(item, FC_INDEX, 0, &entry.index);
        FcPatternGetInteger(item, FC_WEIGHT, 0, &entry.fontconfigWeight);
        FcPatternGetInteger(item, FC_SLANT, 0, &entry.fontconfigSlant);
        // A width may be fractional, so it is read as a double and rounded to the nearest whole
        // percent: 87.5 becomes 88.
        double width = FC_WIDTH_NORMAL;
        if (FcPatternGetDouble(item, FC_WIDTH, 0, &width) == FcResultMatch)
            entry.fontconfigWidth = static_cast<int>(width + 0.5);
        else
            FcPatternGetInteger(item, FC_WIDTH, 0, &entry.fontconfigWidth);
        listed.push_back(std::move(entry));
    }
    // fontconfig lists in no fixed order: file and face index make it stable.
    std::sort(listed.begin(), listed.end(),
              [](const Listed& a, const Listed& b) { return std::tie(a.file, a.index) < std::tie(b.file, b.index); });
    // std::unique removes only neighbours, so it depends on the sort by file and index just above.
    // Without it a file listed twice would put the same face into its family twice.
    listed.erase(std::unique(listed.begin(), listed.end(),
                             [](const Listed& a, const Listed& b) { return a.file == b.file && a.index == b.index; }),
                 listed.end());

    FT_Library library = nullptr;
    if (const FT_Error error = FT_Init_FreeType(&library); error != 0)
        throwFontCallFailed("FT_Init_FreeType", place, fmt::format("FreeType error {}", error));
    // Declared before the face owners of the loop, so the library is released after the last face
    // is closed, also when an exception leaves the loop.
    std::unique_ptr<FT_LibraryRec_, FT_Error (*)(FT_Library)> libraryOwner(library, &FT_Done_FreeType);

    for (const Listed& entry : listed) {
        FT_Face face = nullptr;
        // The index is passed on with its upper bits, which choose a named instance of a variable
        // font, so FreeType opens that instance.
        if (FT_New_Face(library, entry.file.c_str(), entry.index, &face) != 0)
            continue; // unreadable file: not part of the collection
        std::unique_ptr<FT_FaceRec_, FT_Error (*)(FT_Face)> faceOwner(face, &FT_Done_Face);
        if (!FT_IS_SFNT(face))
            continue; // only OpenType and TrueType faces make up the collection

        auto collected = std::make_shared<FontFace>();
        collected->filePath = entry.file;
        collected->faceIndex = entry.index;
        // The low 16 bits are the face in the file and the bits above them the named instance,
        // counted from 1: 0x20001 is the second instance of face 1. Ordinary faces stay below
        // 0x10000.
        if (entry.index >= 0x10000) {
            // A named instance of a variable font: the OS/2 table describes the
            // default instance, fontconfig the named one.
            collected->weight = FcWeightToOpenType(entry.fontconfigWeight);
            collected->stretch = stretchFromFontconfigWidth(entry.fontconfigWidth);
            collected->italic = entry.fontconfigSlant != FC_SLANT_ROMAN;
            collected->oblique = entry.fontconfigSlant == FC_SLANT_OBLIQUE;
        } else {
            readDesignClass(face, *collected);
        }

        // The family names are tried from the most specific grouping to the oldest: name id 21,
        // the typographic family, the legacy family. The first id with any name is used whole;
        // names of different ids are not mixed.
        std::vector<LocalizedName> familyNames = namesOf(face, 21); // weight-width-slope family
        if (familyNames.empty())
            familyNames = namesOf(face, TT_NAME_ID_TYPOGRAPHIC_FAMILY);
        // Read even when better family names exist, because the legacy names are stored with the
        // face as well.
        std::vector<LocalizedName> legacyNames = namesOf(face, TT_NAME_ID_FONT_FAMILY);
        if (familyNames.empty())
            familyNames = legacyNames;
        // With no name record at all, FreeType's family name or else the file path serves as the
        // only name. keyOf reads element 0, so the list must never be empty from here on.
        if (familyNames.empty())
            familyNames.push_back({"", face->family_name != nullptr ? face->family_name : entry.file});

        // Faces join the family whose key (English name, else first name) they share.
        auto keyOf = [](const std::vector<LocalizedName>& names) -> const std::string& {
            const int english = findLocaleName(names, "en-us");
            return names[english >= 0 ? static_cast<std::size_t>(english) : 0].name;
        };
        // The key refers into familyNames, which is moved away when a new family is made, so it is
        // used only for the search.
        const std::string& key = keyOf(familyNames);
        auto family = std::find_if(collection.begin(), collection.end(),
                                   [&](const FontFamily& candidate) { return keyOf(candidate.names) == key; });
        // Only the face that starts a family supplies its names; the names of faces that join
        // later are dropped. Since the list is sorted by file, the same file starts the family on
        // each run.
        if (family == collection.end()) {
            collection.push_back(FontFamily{std::move(familyNames), {}});
            // push_back may have moved the vector's storage, so the iterator is taken anew.
            family = collection.end() - 1;
        }
        // A position rather than a pointer, because the vector still grows while later fonts are
        // read.
        collected->familyIndex = static_cast<int>(family - collection.begin());
        collected->family = keyOf(family->names);
        family->faces.push_back(CollectionFace{std::move(collected), std::move(legacyNames)});
    }

    for (FontFamily& family : collection) {
        // Faces are ordered by closeness to normal width, then to weight 400, then the lighter
        // first, then by style. Weights 300 and 500 are both 100 away, so 300 comes first. The
        // stable sort leaves equal faces in file order, and firstMatchingFace settles its ties by
        // this order.
        std::stable_sort(family.faces.begin(), family.faces.end(),
                         [](const CollectionFace& a, const CollectionFace& b) {
                             auto rank = [](const FontFace& face) {
                                 return std::make_tuple(std::abs(face.stretch - 5), std::abs(face.weight - 400),
                                                        face.weight, static_cast<int>(styleOf(face)));
                             };
                             return rank(*a.face) < rank(*b.face);
                         });
    }
}

const std::vector<FontFamily>& FontCatalog::families() const
{
    // Threads that arrive during the first load wait for it. When the load throws, the flag stays
    // unset and the next call tries again. Once it has succeeded the vector is only read, so the
    // returned reference needs no lock while the catalog lives.
    std::call_once(impl_->collectionOnce, [this] { impl_->loadCollection(); });
    return impl_->collection;
}

// Returns the index of the first family that has the name in any of its languages, or -1. Unlike
// hasFamily, blanks count here: "dejavusans" does not find "DejaVu Sans".
int FontCatalog::findFamilyName(std::string_view name) const
{
    const std::vector<FontFamily>& all = families();
    for (std::size_t index = 0; index < all.size(); ++index) {
        for (const LocalizedName& candidate : all[index].names) {
            if (equalIgnoringAsciiCase(candidate.name, name))
                return static_cast<int>(index);
        }
    }
    return -1;
}

// Chooses the closest face of one family. There is a result whenever the index is valid, since a
// family is created together with its first face; an index out of range gives null.
std::shared_ptr<const FontFace> FontCatalog::firstMatchingFace(int familyIndex, int weight, int stretch,
                                                               FontStyle style) const
{
    const std::vector<FontFamily>& all = families();
    if (familyIndex < 0 || static_cast<std::size_t>(familyIndex) >= all.size())
        return nullptr;
    std::shared_ptr<const FontFace> best;
    std::tuple<int, int, int> bestRank{};
    for (const CollectionFace& candidate : all[static_cast<std::size_t>(familyIndex)].faces) {
        const FontFace& face = *candidate.face;
        // Tuples compare from left to right, so width outranks slant and slant outranks weight.
        // Asked for width 5, Normal, 700, an upright 400 ranks (0, 0, 10300) and an italic 700
        // ranks (0, 2, 0): the upright face wins.
        const std::tuple<int, int, int> rank{stretchRank(stretch, face.stretch), styleRank(style, styleOf(face)),
                                             weightRank(weight, face.weight)};
        // Strictly better only: the first face in family order wins a tie.
        if (!best || rank < bestRank) {
            // Shares ownership with the collection, so the face stays valid for the caller beyond
            // the catalog.
            best = candidate.face;
            bestRank = rank;
        }
    }
    return best;
}

// Finds another installed face that has the character, in fontconfig's order of preference for a
// font like the given one. Returns null when there is none; that answer is remembered as well, so
// the costly sort is not repeated for it.
std::shared_ptr<const FontFace> FontCatalog::fallbackFace(const FontFace& face, char32_t character) const
{
    constexpr const char* place = "Platform::FontCatalog::fallbackFace";
    // The parts are joined with the control character 0x1F, which does not occur in ordinary
    // family names, so different requests do not run together into one key.
    const std::string key = fmt::format("{}\x1f{}\x1f{}\x1f{}", face.family, face.weight, face.italic ? 1 : 0,
                                        static_cast<std::uint32_t>(character));
    {
        // Held only for the lookup. The search below runs without the lock, so a slow one does not
        // hold up other threads, nor does the first load of the collection it may start.
        const std::lock_guard<std::mutex> lock(impl_->fallbackMutex);
        if (const auto found = impl_->fallbacks.find(key); found != impl_->fallbacks.end())
            return found->second;
    }

    // The face's own request with the character added: fontconfig sorts the
    // faces that have it first, the family's own and its configured
    // substitutes before the rest.
    PatternPtr pattern(FcPatternCreate());
    // The pattern keeps its own reference to the set, so this owner may release it when the method
    // ends.
    std::unique_ptr<FcCharSet, void (*)(FcCharSet*)> wanted(FcCharSetCreate(), &FcCharSetDestroy);
    if (!pattern || !wanted)
        throwFontCallFailed("FcPatternCreate", place, "out of memory");
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face.family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(std::clamp(face.weight, 1, 1000)));
    FcPatternAddInteger(pattern.get(), FC_SLANT, face.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcCharSetAddChar(wanted.get(), static_cast<FcChar32>(character));
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    // The pictographs of the supplementary planes (faces, symbols, flags)
    // are asked for as emoji, fontconfig's language "und-zsye", so a colour
    // emoji face comes before a text face that also draws them.
    if (character >= 0x1F000 && character <= 0x1FAFF)
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("und-zsye"));
    // As in match, the configuration's rules come first and the defaults second; the sort below
    // needs both.
    if (!FcConfigSubstitute(impl_->config, pattern.get(), FcMatchPattern))
        throwFontCallFailed("FcConfigSubstitute", place, "out of memory");
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // The false argument turns trimming off. A trimmed list leaves out fonts that add no new
    // characters, but the search may need exactly such a font when an earlier one is skipped.
    std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
        FcFontSort(impl_->config, pattern.get(), FcFalse, nullptr, &result));

    std::shared_ptr<const FontFace> found;
    // Stops at the first face accepted. When the sort gives no set, the loop does not run and the
    // answer is null.
    for (int font = 0; sorted && font < sorted->nfont && !found; ++font) {
        FcPattern* candidate = sorted->fonts[font];
        FcCharSet* characters = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        // The sort orders the fonts but does not filter them, so each one must still be checked
        // for the character.
        if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &characters) != FcResultMatch ||
            !FcCharSetHasChar(characters, static_cast<FcChar32>(character)) ||
            FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
        const std::string path(reinterpret_cast<const char*>(file));
        // The face that asks is no fallback for itself; returning it would send the caller back to
        // where it started.
        if (path == face.filePath && index == face.faceIndex)
            continue;
        // The collection's face of that file, so the fallback carries the
        // same names and design class as everywhere else.
        for (const FontFamily& family : families()) {
            for (const CollectionFace& member : family.faces) {
                if (member.face->filePath == path && member.face->faceIndex == index) {
                    found = member.face;
                    break;
                }
            }
            // A font that is not in the collection, for instance one that is not in an SFNT
            // format, leaves the result empty and the next candidate is tried.
            if (found)
                break;
        }
    }

    const std::lock_guard<std::mutex> lock(impl_->fallbackMutex);
    // Another thread may have stored an answer for the same key meanwhile. emplace then keeps the
    // earlier one, and this call still returns its own.
    impl_->fallbacks.emplace(key, found);
    return found;
}

// Reads the user's language from the environment as a tag such as "ja-JP". The first variable that
// is set and not empty decides alone, in the usual POSIX order of precedence; later ones are not
// consulted even when it yields nothing.
std::optional<std::string> FontCatalog::userLocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        std::string name(value);
        // "ja_JP.UTF-8@variant": the language and region only.
        name = name.substr(0, name.find_first_of(".@"));
        // Tested after the encoding has been cut off, so "C.UTF-8" counts as "C" too.
        if (name == "C" || name == "POSIX")
            return std::string("en-US");
        std::replace(name.begin(), name.end(), '_', '-');
        // A value that starts with "." or "@" leaves nothing in front of it and gives no locale.
        if (name.empty())
            return std::nullopt;
        return name;
    }
    return std::nullopt;
}

FontCatalog::FontCatalog() : impl_(std::make_unique<Impl>())
{
    // A configuration of our own: reads FONTCONFIG_FILE (or the system's
    // fonts.conf) and scans the font folders it names.
    impl_->config = FcInitLoadConfigAndFonts();
    // The destructor does not run when a constructor throws, but the impl_ member is still
    // released, and there is no configuration to destroy in this case.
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

// Lists the family names straight from fontconfig, without loading the collection. It can
// therefore contain fonts that families() leaves out, and a family with names in several languages
// appears once under each.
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
    // The faces of a family repeat its name; sorting has put the equal names side by side for
    // std::unique.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Asks for an ordinary upright face and checks that the answer really carries the name, since
// fontconfig always offers some substitute. Case and blanks do not count.
bool FontCatalog::hasFamily(std::string_view family) const
{
    if (family.empty())
        return false;
    PatternPtr matched = impl_->match(family, 400, false);
    return matchingFamily(matched.get(), family).has_value();
}

// Finds the installed face closest to the weight and slant in the named family, or nothing when
// fontconfig answers with another family. The name returned is the font's own spelling, so
// "dejavusans" comes back as "DejaVu Sans".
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
    // The weight and slant are those of the face found, not those asked for: a request for 700 in
    // a family with only a regular face reports that face's weight. The properties not read here
    // keep the defaults of FontFace.
    if (FcPatternGetInteger(matched.get(), FC_WEIGHT, 0, &value) == FcResultMatch)
        face.weight = FcWeightToOpenType(value);
    if (FcPatternGetInteger(matched.get(), FC_SLANT, 0, &value) == FcResultMatch)
        face.italic = value != FC_SLANT_ROMAN;
    return face;
}

// The handles and caches of one open face. Its destructor also cleans up after a constructor that
// throws halfway, which is why the handles start as null and are tested one by one.
struct FontCatalog::LoadedFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;

    // Read on first use: a face belongs to one thread at a time.
    bool verticalTablesRead = false;
    // Stays empty when the font has no vertical metrics; readGlyphMetrics takes that as the sign
    // to derive the vertical layout from the ascent and descent.
    std::vector<std::int16_t> verticalTopBearings; // by glyph, from the vertical metrics
    bool hasVerticalOrigins = false;
    // Applies to the glyphs without an entry in verticalOrigins, and only when hasVerticalOrigins
    // is set.
    std::int16_t defaultVerticalOrigin = 0;
    std::vector<std::pair<std::uint16_t, std::int16_t>> verticalOrigins; // sorted by glyph
    bool verticalLookupsRead = false;
    // The single substitutions of the vertical feature's lookups, in lookup order.
    std::vector<std::unordered_map<std::uint16_t, std::uint16_t>> verticalSubstitutions;
    void readVerticalSubstitutions();
    // The design metrics of the glyphs asked for so far (they do not depend
    // on the size).
    std::unordered_map<std::uint32_t, GlyphDesignMetrics> glyphMetrics;

    void readVerticalTables();
    // FreeType gives bitmap-only faces no units per em; the header has them.
    int unitsPerEm() const
    {
        if (face->units_per_EM != 0)
            return face->units_per_EM;
        // Can end in 0 when there is no header table either; callers that divide by the result
        // rely on a font that states it.
        const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
        return head != nullptr ? head->Units_Per_EM : 0;
    }
    std::vector<std::uint8_t> table(FT_ULong tag) const;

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

// Opens the face from its file and index, with a FreeType library of its own, so loaded faces
// share no FreeType state. When a step throws, the finished impl_ member is destroyed and releases
// what was opened before.
FontCatalog::LoadedFace::LoadedFace(const FontFace& fontFace) : impl_(std::make_unique<Impl>())
{
    constexpr const char* place = "Platform::FontCatalog::LoadedFace::LoadedFace";
    if (const FT_Error error = FT_Init_FreeType(&impl_->library); error != 0)
        throwFontCallFailed("FT_Init_FreeType", place, fmt::format("FreeType error {}", error));
    if (const FT_Error error = FT_New_Face(impl_->library, fontFace.filePath.c_str(), fontFace.faceIndex, &impl_->face);
        error != 0) {
        // Keeps the destructor of Impl from closing a face that was never opened.
        impl_->face = nullptr;
        throwFontCallFailed(
            "FT_New_Face", place,
            fmt::format("\"{}\" face {}: FreeType error {}", fontFace.filePath, fontFace.faceIndex, error));
    }
    // The HarfBuzz face reads the tables through the FreeType face; the font
    // keeps its default scale, the units per em, so advances are design units.
    hb_face_t* hbFace = hb_ft_face_create_referenced(impl_->face);
    impl_->font = hb_font_create(hbFace);
    // Gives up only this reference; the font holds its own on the HarfBuzz face.
    hb_face_destroy(hbFace);
}

FontCatalog::LoadedFace::~LoadedFace() = default;
// Moving hands over the pointer to Impl, so the handles and caches stay where they are. A face
// that has been moved from has no Impl and may only be destroyed or assigned to.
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
    return impl_->unitsPerEm();
}

// Uses the character map FreeType selects on opening, a Unicode one where the font has it. The
// result 0 means that the font lacks the character.
std::uint32_t FontCatalog::LoadedFace::glyphIndex(char32_t character) const
{
    return FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(character));
}

std::vector<ShapedGlyph> FontCatalog::LoadedFace::shape(std::string_view utf8) const
{
    std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(), &hb_buffer_destroy);
    if (!hb_buffer_allocation_successful(buffer.get()))
        throwFontCallFailed("hb_buffer_create", "Platform::FontCatalog::LoadedFace::shape", "out of memory");
    // Clusters are counted in the units added, so with this call they are byte offsets into the
    // UTF-8 text, not character numbers.
    hb_buffer_add_utf8(buffer.get(), utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    // Direction, script and language are guessed from the text itself. Right-to-left text comes
    // out in visual order, so its clusters descend.
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(impl_->font, buffer.get(), nullptr, 0);

    unsigned int count = 0;
    // Both arrays belong to the buffer and end with it, so the values are copied out. The count
    // need not equal the number of characters: a ligature merges several and a decomposition adds
    // some.
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    std::vector<ShapedGlyph> glyphs(count);
    for (unsigned int index = 0; index < count; ++index) {
        glyphs[index].glyphIndex = infos[index].codepoint; // a glyph index once shaped
        glyphs[index].cluster = infos[index].cluster;
        // The font's scale is its units per em, so advances are design units and the caller scales
        // them to its size.
        glyphs[index].advanceX = positions[index].x_advance;
        glyphs[index].advanceY = positions[index].y_advance;
    }
    return glyphs;
}

namespace {

constexpr const char* kMetricsPlace = "Platform::FontCatalog::LoadedFace::designGlyphMetrics";

std::uint16_t readU16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // Font tables are big-endian. The range is not checked here, so callers must make sure that
    // both bytes exist.
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The strike of a bitmap font that draws the size best: the smallest at or
// above it, else the largest. -1 without strikes.
int bestStrike(FT_Face face, float emSize)
{
    int best = -1;
    for (int index = 0; index < face->num_fixed_sizes; ++index) {
        // The strike sizes are in 26.6 fixed point, 64 to the pixel, hence the factor 64 on the
        // size they are compared with.
        const FT_Pos ppem = face->available_sizes[index].y_ppem;
        if (best < 0) {
            best = index;
            continue;
        }
        const FT_Pos bestPpem = face->available_sizes[best].y_ppem;
        const bool reaches = ppem >= static_cast<FT_Pos>(emSize * 64.0f);
        const bool bestReaches = bestPpem >= static_cast<FT_Pos>(emSize * 64.0f);
        // With strikes of 20, 40 and 109 pixels, a size of 32 moves from 20 to 40 and stays there,
        // since 109 is larger than needed. For a size of 200 none reaches, so the larger one wins
        // each time and 109 remains.
        if ((reaches && (!bestReaches || ppem < bestPpem)) || (!reaches && !bestReaches && ppem > bestPpem))
            best = index;
    }
    return best;
}

// Collects a FreeType outline as path figures, scaled and with y turned down.
struct OutlineWriter {
    PathGeometry* path;
    float scale;
    PointF current;
    bool open = false;

    PointF point(const FT_Vector* vector) const
    {
        return {static_cast<float>(vector->x) * scale, -static_cast<float>(vector->y) * scale};
    }
    static int moveTo(const FT_Vector* to, void* user)
    {
        auto* writer = static_cast<OutlineWriter*>(user);
        // FreeType announces the start of a contour but not its end, so a new start closes the one
        // before. The last contour has no successor and is closed by glyphOutline.
        if (writer->open)
            writer->path->endFigure(true);
        writer->current = writer->point(to);
        writer->path->beginFigure(writer->current, true);
        writer->open = true;
        // Zero lets the decomposition go on; any other value would stop it and come back as its
        // error.
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user)
    {
        auto* writer = static_cast<OutlineWriter*>(user);
        writer->current = writer->point(to);
        writer->path->addLine(writer->current);
        return 0;
    }
    // A quadratic segment as the cubic that traces the same curve.
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto* writer = static_cast<OutlineWriter*>(user);
        const PointF c = writer->point(control);
        const PointF end = writer->point(to);
        const PointF start = writer->current;
        // Each control point of the cubic lies two thirds of the way from an end point to the
        // quadratic's control point. From (0, 0) over (3, 3) to (6, 0) they are (2, 2) and (4, 2).
        // The start is not passed in, which is why the other callbacks keep current up to date.
        const PointF c1{start.x + 2.0f / 3.0f * (c.x - start.x), start.y + 2.0f / 3.0f * (c.y - start.y)};
        const PointF c2{end.x + 2.0f / 3.0f * (c.x - end.x), end.y + 2.0f / 3.0f * (c.y - end.y)};
        writer->path->addBezier(c1, c2, end);
        writer->current = end;
        return 0;
    }
    static int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
    {
        auto* writer = static_cast<OutlineWriter*>(user);
        writer->current = writer->point(to);
        writer->path->addBezier(writer->point(control1), writer->point(control2), writer->current);
        return 0;
    }
};

} // namespace

std::vector<std::uint8_t> FontCatalog::LoadedFace::Impl::table(FT_ULong tag) const
{
    FT_ULong length = 0;
    // The first call, with no buffer and length 0, only asks for the size; the second fills a
    // buffer of that size. A missing table and a failed read both give an empty result, so callers
    // check sizes and not errors.
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0)
        return {};
    std::vector<std::uint8_t> bytes(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length) != 0)
        return {};
    return bytes;
}

void FontCatalog::LoadedFace::Impl::readVerticalTables()
{
    if (verticalTablesRead)
        return;
    // Set before reading, so a font without vertical tables is not searched again for each glyph.
    verticalTablesRead = true;
    // Top side bearings: numberOfLongVerMetrics pairs {advance, bearing},
    // then bare bearings for the remaining glyphs.
    const std::vector<std::uint8_t> vhea = table(TTAG_vhea);
    const std::vector<std::uint8_t> vmtx = table(TTAG_vmtx);
    if (vhea.size() >= 36 && !vmtx.empty()) {
        // The last field of the 36 byte header, which is why a shorter table is not used.
        const std::size_t longCount = readU16(vhea, 34);
        const std::size_t glyphCount = static_cast<std::size_t>(face->num_glyphs);
        verticalTopBearings.resize(glyphCount, 0);
        std::int16_t last = 0;
        for (std::size_t glyph = 0; glyph < glyphCount; ++glyph) {
            // With 10 long pairs, glyph 3 has its bearing at 3 * 4 + 2 = 14 and glyph 12 at 10 * 4
            // + 2 * 2 = 44.
            std::size_t at = glyph < longCount ? glyph * 4 + 2 : longCount * 4 + (glyph - longCount) * 2;
            // When the table ends early, the remaining glyphs repeat the last bearing read.
            if (at + 2 <= vmtx.size())
                last = static_cast<std::int16_t>(readU16(vmtx, at));
            verticalTopBearings[glyph] = last;
        }
    }
    const std::vector<std::uint8_t> vorg = table(FT_MAKE_TAG('V', 'O', 'R', 'G'));
    if (vorg.size() >= 8) {
        hasVerticalOrigins = true;
        defaultVerticalOrigin = static_cast<std::int16_t>(readU16(vorg, 4));
        const std::size_t count = readU16(vorg, 6);
        // The count comes from the font, so the table's real size limits the loop as well. Each
        // record is four bytes: the glyph and its origin.
        for (std::size_t index = 0; index < count && 8 + index * 4 + 4 <= vorg.size(); ++index)
            verticalOrigins.emplace_back(readU16(vorg, 8 + index * 4),
                                         static_cast<std::int16_t>(readU16(vorg, 8 + index * 4 + 2)));
        // readGlyphMetrics looks the glyph up by binary search, which needs this order.
        std::sort(verticalOrigins.begin(), verticalOrigins.end());
    }
}

// Reads the glyph substitution table's features "vrt2" (or, where the font
// has none, "vert") in every script and language: each of their lookups,
// ascending, as a map of its single substitutions (formats 1 and 2, also
// behind extension lookups). Malformed offsets end the reading quietly: a
// glyph then keeps its form.
void FontCatalog::LoadedFace::Impl::readVerticalSubstitutions()
{
    const std::vector<std::uint8_t> gsub = table(FT_MAKE_TAG('G', 'S', 'U', 'B'));
    // Reads past the end give 0. A damaged count or offset thus tends to come out as an empty
    // list, and no read leaves the table.
    auto u16 = [&gsub](std::size_t at) -> std::uint32_t { return at + 2 <= gsub.size() ? readU16(gsub, at) : 0; };
    auto u32 = [&](std::size_t at) -> std::uint32_t { return u16(at) << 16 | u16(at + 2); };
    if (gsub.size() < 10)
        return;
    const std::size_t featureList = u16(6);
    const std::size_t lookupList = u16(8);
    std::vector<std::uint32_t> lookups;
    for (const char* tag : {"vrt2", "vert"}) {
        const std::uint32_t wanted = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
        const std::size_t featureCount = u16(featureList);
        for (std::size_t index = 0; index < featureCount; ++index) {
            // A feature record is six bytes, a four letter tag and a 16-bit offset. The offset
            // counts from the start of the feature list, not from the record.
            const std::size_t record = featureList + 2 + index * 6;
            if (u32(record) != wanted)
                continue;
            const std::size_t feature = featureList + u16(record + 4);
            const std::size_t lookupCount = u16(feature + 2);
            for (std::size_t entry = 0; entry < lookupCount; ++entry)
                lookups.push_back(u16(feature + 4 + entry * 2));
        }
        // "vert" is looked at only when "vrt2" brought no lookup, so the two sets are not mixed.
        if (!lookups.empty())
            break;
    }
    // Many scripts and languages share the same lookups, so the numbers repeat. Lookups take
    // effect in ascending order, which verticalVariant relies on when it walks the maps.
    std::sort(lookups.begin(), lookups.end());
    lookups.erase(std::unique(lookups.begin(), lookups.end()), lookups.end());

    // The glyphs a coverage table lists, in coverage order.
    auto coverage = [&](std::size_t at) {
        std::vector<std::uint16_t> glyphs;
        const std::uint32_t format = u16(at);
        const std::size_t count = u16(at + 2);
        if (format == 1) {
            for (std::size_t index = 0; index < count; ++index)
                glyphs.push_back(static_cast<std::uint16_t>(u16(at + 4 + index * 2)));
        } else if (format == 2) {
            for (std::size_t index = 0; index < count; ++index) {
                const std::uint32_t first = u16(at + 4 + index * 6);
                const std::uint32_t last = u16(at + 4 + index * 6 + 2);
                // The counter is wider than a glyph index on purpose: with 16 bits, a range ending
                // at 0xFFFF would wrap to 0 and never end.
                for (std::uint32_t glyph = first; glyph <= last && glyph <= 0xFFFF; ++glyph)
                    glyphs.push_back(static_cast<std::uint16_t>(glyph));
            }
        }
        return glyphs;
    };

    const std::size_t lookupCount = u16(lookupList);
    for (std::uint32_t lookupIndex : lookups) {
        if (lookupIndex >= lookupCount)
            continue;
        const std::size_t lookup = lookupList + u16(lookupList + 2 + lookupIndex * 2);
        const std::uint32_t type = u16(lookup);
        const std::size_t subtableCount = u16(lookup + 4);
        std::unordered_map<std::uint16_t, std::uint16_t> map;
        for (std::size_t index = 0; index < subtableCount; ++index) {
            std::size_t subtable = lookup + u16(lookup + 6 + index * 2);
            std::uint32_t subtableType = type;
            if (type == 7) { // extension: the real type and a 32-bit offset
                subtableType = u16(subtable + 2);
                // The 32-bit offset counts from the start of the extension subtable, so it is
                // added to that position. The code below then reads the real subtable as usual.
                subtable += u32(subtable + 4);
            }
            if (subtableType != 1)
                continue;
            const std::uint32_t format = u16(subtable);
            const std::vector<std::uint16_t> covered = coverage(subtable + u16(subtable + 2));
            // The position in the coverage list is also the index into the substitute array of
            // format 2. Format 1 has no array and adds one number to each glyph: 65530 with a
            // delta of 10 gives 4.
            for (std::size_t at = 0; at < covered.size(); ++at) {
                std::uint16_t substitute = 0;
                if (format == 1)
                    substitute = static_cast<std::uint16_t>(covered[at] + u16(subtable + 4)); // delta modulo 65536
                else if (format == 2 && at < u16(subtable + 4))
                    substitute = static_cast<std::uint16_t>(u16(subtable + 6 + at * 2));
                else
                    continue;
                // emplace leaves an existing entry alone, which is what gives the earlier subtable
                // priority.
                map.emplace(covered[at], substitute); // the first subtable that covers a glyph wins
            }
        }
        verticalSubstitutions.push_back(std::move(map));
    }
}

// Gives the font's line metrics in design units, with the descent counted positive downwards. The
// typographic values are used when the font asks for them, else the Windows values, and the
// horizontal header for a font without an OS/2 table.
FontMetrics FontCatalog::LoadedFace::designMetrics() const
{
    FT_Face face = impl_->face;
    FontMetrics metrics;
    metrics.designUnitsPerEm = impl_->unitsPerEm();
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const int hheaAscender = hhea ? hhea->Ascender : face->ascender;
    const int hheaDescender = hhea ? hhea->Descender : face->descender; // negative below the baseline
    const int hheaLineGap = hhea ? hhea->Line_Gap : 0;
    constexpr unsigned kUseTypoMetrics = 1u << 7;
    if (os2 && os2->version != 0xFFFF && (os2->fsSelection & kUseTypoMetrics) != 0) {
        metrics.ascent = os2->sTypoAscender;
        metrics.descent = -os2->sTypoDescender;
        metrics.lineGap = os2->sTypoLineGap;
    } else if (os2 && os2->version != 0xFFFF) {
        metrics.ascent = os2->usWinAscent;
        metrics.descent = os2->usWinDescent;
        // The gap is what the header's line height has beyond the Windows box. A header with 1900,
        // -500 and 0 makes 2400; with a Windows box of 1854 + 434 = 2288 the gap is 112. It never
        // goes below 0 when the box is the larger one.
        metrics.lineGap = std::max(0, hheaAscender - hheaDescender + hheaLineGap - (metrics.ascent + metrics.descent));
    } else {
        metrics.ascent = hheaAscender;
        metrics.descent = -hheaDescender;
        metrics.lineGap = hheaLineGap;
    }
    if (os2 && os2->version != 0xFFFF) {
        metrics.strikethroughPosition = os2->yStrikeoutPosition;
        metrics.strikethroughThickness = os2->yStrikeoutSize;
    }
    return metrics;
}

GlyphDesignMetrics FontCatalog::LoadedFace::designGlyphMetrics(std::uint32_t glyph) const
{
    // A text asks for the same few glyphs over and over: each is read from
    // the font once (a glyph that fails is not kept and fails again).
    const auto cached = impl_->glyphMetrics.find(glyph);
    if (cached != impl_->glyphMetrics.end())
        return cached->second;
    const GlyphDesignMetrics metrics = readGlyphMetrics(glyph);
    impl_->glyphMetrics.emplace(glyph, metrics);
    return metrics;
}

GlyphDesignMetrics FontCatalog::LoadedFace::readGlyphMetrics(std::uint32_t glyph) const
{
    FT_Face face = impl_->face;
    // The outline box in font units; a bitmap-only glyph gives the box of its
    // picture at the nearest strike, brought to font units.
    FT_BBox box{0, 0, 0, 0};
    FT_Pos bitmapAdvance = 0;
    // Without scaling, FreeType returns the outline in font units, and no size has to be selected
    // first.
    FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    if (error == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        // A glyph without points, such as a space, keeps the empty box at 0, so its right side
        // bearing becomes the full advance. The box encloses the control points too and can be a
        // little larger than the drawn shape.
        if (face->glyph->outline.n_points > 0)
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
    } else if (FT_HAS_FIXED_SIZES(face)) {
        // The units per em serve as the size asked for. They usually exceed all strikes, so the
        // largest one is chosen, which loses the least in rounding.
        const int strike = bestStrike(face, static_cast<float>(impl_->unitsPerEm()));
        if ((error = FT_Select_Size(face, strike)) != 0 || (error = FT_Load_Glyph(face, glyph, FT_LOAD_COLOR)) != 0)
            throwFontCallFailed("FT_Load_Glyph", kMetricsPlace,
                                fmt::format("glyph {}: FreeType error {}", glyph, error));
        // Glyph metrics and strike size are both in 64ths of a pixel, so the 64 cancels out. With
        // 2048 units and a strike of 109 pixels (6976), a width of 136 pixels (8704) becomes 2555
        // units.
        const double toUnits =
            static_cast<double>(impl_->unitsPerEm()) / static_cast<double>(face->available_sizes[strike].y_ppem);
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        box.xMin = static_cast<FT_Pos>(std::lround(m.horiBearingX * toUnits));
        box.xMax = static_cast<FT_Pos>(std::lround((m.horiBearingX + m.width) * toUnits));
        box.yMax = static_cast<FT_Pos>(std::lround(m.horiBearingY * toUnits));
        box.yMin = static_cast<FT_Pos>(std::lround((m.horiBearingY - m.height) * toUnits));
        bitmapAdvance = static_cast<FT_Pos>(std::lround(m.horiAdvance * toUnits));
    } else {
        throwFontCallFailed("FT_Load_Glyph", kMetricsPlace, fmt::format("glyph {}: FreeType error {}", glyph, error));
    }

    GlyphDesignMetrics metrics;
    FT_Fixed advance = 0;
    // The unscaled advance comes from the font's own metrics; the advance of the bitmap is used
    // only when FreeType cannot give it.
    if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) == 0)
        metrics.advanceWidth = static_cast<std::int32_t>(advance);
    else
        metrics.advanceWidth = static_cast<std::int32_t>(bitmapAdvance);

    // Must run before the vertical fields are looked at, since they are empty until then.
    impl_->readVerticalTables();
    if (!impl_->verticalTopBearings.empty() &&
        FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT, &advance) == 0) {
        metrics.advanceHeight = static_cast<std::int32_t>(advance);
        // The origin lies above the top of the box by the top bearing: a bearing of 80 over a box
        // that ends at 800 gives 880.
        metrics.verticalOriginY = static_cast<std::int32_t>(
            glyph < impl_->verticalTopBearings.size() ? impl_->verticalTopBearings[glyph] + box.yMax : box.yMax);
    } else {
        const FontMetrics font = designMetrics();
        metrics.advanceHeight = font.ascent + font.descent;
        metrics.verticalOriginY = font.ascent;
    }
    // An origin from the font's own origin table replaces the one derived above in either branch;
    // the vertical advance stays.
    if (impl_->hasVerticalOrigins) {
        metrics.verticalOriginY = impl_->defaultVerticalOrigin;
        // Pairs compare by glyph and then by origin, so the lowest origin as the second part finds
        // the first entry of the glyph. The comparison with the full glyph number afterwards
        // rejects a neighbour.
        const auto found =
            std::lower_bound(impl_->verticalOrigins.begin(), impl_->verticalOrigins.end(),
                             std::pair<std::uint16_t, std::int16_t>(static_cast<std::uint16_t>(glyph), INT16_MIN));
        if (found != impl_->verticalOrigins.end() && found->first == glyph)
            metrics.verticalOriginY = found->second;
    }
    metrics.leftSideBearing = static_cast<std::int32_t>(box.xMin);
    metrics.rightSideBearing = metrics.advanceWidth - static_cast<std::int32_t>(box.xMax);
    metrics.topSideBearing = metrics.verticalOriginY - static_cast<std::int32_t>(box.yMax);
    // With an advance of 1000, an origin at 880 and a box down to -100, the bottom bearing is 1000
    // - (880 + 100) = 20. Bearings turn negative where the glyph reaches beyond its advance.
    metrics.bottomSideBearing = metrics.advanceHeight - (metrics.verticalOriginY - static_cast<std::int32_t>(box.yMin));
    return metrics;
}

// Returns the form of the glyph for vertical text, or the glyph itself when the font has none. The
// substitutions are read on the first call.
std::uint32_t FontCatalog::LoadedFace::verticalVariant(std::uint32_t glyph) const
{
    if (!impl_->verticalLookupsRead) {
        impl_->verticalLookupsRead = true;
        impl_->readVerticalSubstitutions();
    }
    for (const auto& lookup : impl_->verticalSubstitutions) {
        const auto found = lookup.find(static_cast<std::uint16_t>(glyph));
        // The first lookup that changes the glyph decides; its result is not passed on to later
        // lookups. An entry that maps a glyph to itself does not end the search.
        if (found != lookup.end() && found->second != glyph)
            return found->second;
    }
    return glyph;
}

PathGeometry FontCatalog::LoadedFace::glyphOutline(std::uint32_t glyph, float emSize) const
{
    PathGeometry path;
    // Font outlines are filled by the winding rule: overlapping contours stay solid, and holes
    // come from contours that run the other way.
    path.fillMode = FillMode::Winding;
    FT_Face face = impl_->face;
    const FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    if (error != 0) {
        // Only a font that has outlines and no strikes should be able to load the glyph here, so
        // only then is the failure reported as an error.
        if (!FT_IS_SCALABLE(face) || FT_HAS_FIXED_SIZES(face))
            return path; // a bitmap-only glyph has no outline
        throwFontCallFailed("FT_Load_Glyph", "Platform::FontCatalog::LoadedFace::glyphOutline",
                            fmt::format("glyph {}: FreeType error {}", glyph, error));
    }
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return path;
    // At size 16 with 2048 units per em, a point at y 1024 lands at -8, above the baseline at 0.
    OutlineWriter writer{&path, emSize / static_cast<float>(impl_->unitsPerEm()), {}};
    const FT_Outline_Funcs funcs{
        &OutlineWriter::moveTo, &OutlineWriter::lineTo, &OutlineWriter::conicTo, &OutlineWriter::cubicTo, 0, 0};
    if (const FT_Error decomposed = FT_Outline_Decompose(&face->glyph->outline, &funcs, &writer); decomposed != 0)
        throwFontCallFailed("FT_Outline_Decompose", "Platform::FontCatalog::LoadedFace::glyphOutline",
                            fmt::format("glyph {}: FreeType error {}", glyph, decomposed));
    // No contour follows to close the last one. A glyph without contours never opened a figure and
    // returns an empty path.
    if (writer.open)
        path.endFigure(true);
    return path;
}

// Fills the layers of a glyph's colour form, first from the colour table, else from a colour
// bitmap. On false the list is empty, because it is cleared before anything else, and the glyph
// has no colour form here.
bool FontCatalog::LoadedFace::colorGlyph(std::uint32_t glyph, float emSize, std::vector<ColorGlyphLayer>& layers) const
{
    FT_Face face = impl_->face;
    layers.clear();
    if (!FT_HAS_COLOR(face))
        return false;

    // Layers of the colour table, coloured from palette 0.
    FT_UInt layerGlyph = 0;
    FT_UInt colorIndex = 0;
    // The iterator must start zeroed: that tells FreeType to begin with the first layer. Later
    // calls continue from it, in drawing order from the bottom up.
    FT_LayerIterator iterator{};
    if (FT_Get_Color_Glyph_Layer(face, glyph, &layerGlyph, &colorIndex, &iterator)) {
        FT_Color* palette = nullptr;
        FT_Palette_Data paletteData{};
        const bool hasPalette = FT_Palette_Data_Get(face, &paletteData) == 0 && paletteData.num_palettes > 0 &&
                                FT_Palette_Select(face, 0, &palette) == 0;
        do {
            ColorGlyphLayer layer;
            layer.outline = std::make_shared<PathGeometry>(glyphOutline(layerGlyph, emSize));
            // Index 0xFFFF is the font's way of asking for the text colour. The same is used when
            // no palette can be selected or the index lies outside it, so the layer is still
            // drawn.
            if (colorIndex == 0xFFFF || !hasPalette || colorIndex >= paletteData.num_palette_entries) {
                layer.foreground = true;
            } else {
                const FT_Color& c = palette[colorIndex];
                layer.color[0] = c.red / 255.0f;
                layer.color[1] = c.green / 255.0f;
                layer.color[2] = c.blue / 255.0f;
                layer.color[3] = c.alpha / 255.0f;
            }
            layers.push_back(std::move(layer));
        } while (FT_Get_Color_Glyph_Layer(face, glyph, &layerGlyph, &colorIndex, &iterator));
        return true;
    }

    // A colour bitmap of the strike nearest the size, stretched to it.
    if (!FT_HAS_FIXED_SIZES(face))
        return false;
    const int strike = bestStrike(face, emSize);
    if (FT_Select_Size(face, strike) != 0 || FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0)
        return false;
    // The bitmap lies in the face's glyph slot, which the next glyph load overwrites. Its pixels
    // and position must be taken before another glyph of this face is loaded.
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP || bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || bitmap.width == 0 ||
        bitmap.rows == 0)
        return false;
    // FreeType's colour bitmaps are premultiplied BGRA; the drawing takes RGBA.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(bitmap.width) * bitmap.rows * 4);
    for (unsigned int row = 0; row < bitmap.rows; ++row) {
        // The pitch is the source's own distance between rows and need not be four times the
        // width; the target rows are packed without gaps.
        const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        std::uint8_t* target = rgba.data() + static_cast<std::size_t>(row) * bitmap.width * 4;
        for (unsigned int column = 0; column < bitmap.width; ++column) {
            // Red and blue change places while green and alpha stay. The colours are already
            // multiplied by alpha, which the bitmap format given below states.
            target[column * 4 + 0] = source[column * 4 + 2];
            target[column * 4 + 1] = source[column * 4 + 1];
            target[column * 4 + 2] = source[column * 4 + 0];
            target[column * 4 + 3] = source[column * 4 + 3];
        }
    }
    ColorGlyphLayer layer;
    layer.bitmap = std::make_shared<Bitmap>(bitmap.width, bitmap.rows, rgba.data(), bitmap.width * 4,
                                            BitmapFormat::Rgba8Premultiplied);
    // The strike size is in 64ths of a pixel, so the size is brought to the same unit. Size 32
    // with a strike of 109 pixels gives 2048 / 6976, about 0.29, and a picture 136 pixels wide is
    // drawn about 40 wide.
    const float scale = emSize * 64.0f / static_cast<float>(face->available_sizes[strike].y_ppem);
    const float left = static_cast<float>(face->glyph->bitmap_left) * scale;
    // FreeType measures the top upwards from the baseline, while drawing has y pointing down,
    // hence the sign.
    const float top = -static_cast<float>(face->glyph->bitmap_top) * scale;
    layer.destination = {left, top, left + static_cast<float>(bitmap.width) * scale,
                         top + static_cast<float>(bitmap.rows) * scale};
    layers.push_back(std::move(layer));
    return true;
}

// Speaks for the face as a whole, not for a single glyph. colorGlyph gives no layers for a glyph
// that exists only as SVG.
bool FontCatalog::LoadedFace::hasSvgGlyphs() const
{
    return FT_HAS_SVG(impl_->face);
}

} // namespace Platform
