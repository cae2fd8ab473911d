#pragma once

// The registry of the installed font families. The 2-D drawing service owns
// it and fills it once at start-up from the system font collection, before
// the service is published: one entry per distinct legacy family name of the
// upright faces, named in the user's language where the font gives it that
// name, else in English, else by its first name. The entries are the font
// menus' definitions; they never move or go while the program runs, so
// callers may keep pointers to them.
//
// After registration the table is only read: getFont and the two lists may
// run on any thread.

#include "media/FontDefine.h"
#include "platform/FontCatalog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Media {

class FontManager {
public:
    // A face handed out for text drawing; shared with the collection.
    using Font = std::shared_ptr<const Platform::FontFace>;

    FontManager() = default;
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // Registers every family of the catalog's collection and logs each
    // entry as "register font [<name>]*" (named in the user's locale) or
    // "register font [<name>] ". The catalog must outlive the manager.
    void registerFont(const Platform::FontCatalog& writeFactory);

    // Every definition, sorted by family name the way the user's locale sorts
    // text: numbers by value ("Name2" before "Name10"), letter case, symbols,
    // width and kana type ignored.
    std::vector<FontDefine*> getFontListByName() const;
    // Every definition, sorted by its current "order" value, ascending;
    // equal values by registration number.
    std::vector<FontDefine*> getFontListByOrder() const;

    // The face of the family for the flags: a registered family's own face,
    // or the face of its collection family nearest to it that is 200 heavier
    // (bold, limited to 1..999) and/or italic. An unregistered name gives the
    // face of the style's "DefaultFamily" (the collection's first family when
    // that is not installed) for weight 600 or 400.
    void getFont(Font& font, const wchar_t* familyName, bool bold, bool italic) const;

    // The face that draws a character the font lacks (fontconfig's fallback
    // for its family, weight and slant), or null when no installed face has
    // it or no catalog is registered.
    Font getFallbackFont(const Font& font, char32_t character) const;

    // The registered definition of the name, or null.
    const FontDefine* findFont(const std::wstring& familyName) const;

private:
    std::unordered_map<std::wstring, FontDefine> fonts_;
    int32_t registrationCounter_ = 0;
    const Platform::FontCatalog* writeFactory_ = nullptr;
};

} // namespace Media
