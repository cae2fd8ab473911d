/*
 * Turns the catalog's font families into a table of menu definitions keyed by name, and resolves
 * names, bold and italic flags and missing characters to concrete faces. registerFont fills the
 * table and keeps a pointer to the catalog; the lists and findFont read only the table, while
 * getFont and getFallbackFont go back to the catalog for faces the table does not hold.
 * Registration therefore has to come first: before it the lists are empty and getFont throws.
 */
#include "media/FontManager.h"

#include "platform/LocaleCollator.h"
#include "setting/SettingValue.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace Media {

namespace {

constexpr const char* kRegisterPlace = "Media::FontManager::registerFont";
constexpr const char* kGetFontPlace = "Media::FontManager::getFont";
constexpr int32_t kFailed = static_cast<int32_t>(0x80004005); // E_FAIL

// The name to register under: the user's locale, else "en-us", else the
// first name. A family named in neither language still registers (under
// that first name, as not localised) rather than stopping start-up.
struct ChosenName {
    // Points into the vector given to chooseName, so it is valid only while that vector lives;
    // null means the vector was empty.
    const Platform::LocalizedName* name = nullptr;
    bool inUserLocale = false;
};

ChosenName chooseName(const std::vector<Platform::LocalizedName>& names, const std::optional<std::string>& userLocale)
{
    ChosenName chosen;
    int index = userLocale ? Platform::findLocaleName(names, *userLocale) : -1;
    // Set before the fallbacks below, so an English or first name never counts as the user's own.
    // With names in "de-de" and "ja-jp" and the locale "fr-fr", both searches fail, index becomes
    // 0 and this stays false.
    chosen.inUserLocale = index >= 0;
    if (index < 0)
        index = Platform::findLocaleName(names, "en-us");
    if (index < 0 && !names.empty())
        index = 0;
    if (index >= 0)
        chosen.name = &names[static_cast<std::size_t>(index)];
    return chosen;
}

} // namespace

void FontManager::registerFont(const Platform::FontCatalog& writeFactory)
{
    writeFactory_ = &writeFactory;
    const std::optional<std::string> userLocale = Platform::FontCatalog::userLocaleName();

    const std::vector<Platform::FontFamily>* families = nullptr;
    try {
        families = &writeFactory.families();
    } catch (const std::exception& error) {
        throw System::makeHResultException("writeFactory->GetSystemFontCollection", kRegisterPlace, kFailed,
                                           error.what());
    }
    // Only a first estimate: a family whose faces carry different legacy names adds several
    // entries. Growth rehashes the map but does not move its elements, so pointers to definitions
    // stay valid.
    fonts_.reserve(families->size());

    for (const Platform::FontFamily& family : *families) {
        const ChosenName familyName = chooseName(family.names, userLocale);
        if (familyName.name == nullptr)
            throw System::makeHResultException("familyNames->GetStringLength", kRegisterPlace, kFailed);

        for (const Platform::CollectionFace& face : family.faces) {
            // Oblique faces pass this test, so a registered face can still be slanted.
            if (face.face->italic)
                continue; // only upright faces register a name
            const Platform::LocalizedName* name = familyName.name;
            if (!face.win32FamilyNames.empty()) {
                // Only the name is taken from this choice; the localized flag and the logged mark
                // still follow the family's own names.
                name = chooseName(face.win32FamilyNames, userLocale).name;
                if (name == nullptr)
                    throw System::makeHResultException("fontNames->GetStringLength", kRegisterPlace, kFailed);
            }

            // Every upright face takes a number, registered or not, so the
            // numbers have gaps.
            const int32_t number = registrationCounter_++;
            std::wstring wideName = System::toWideString(name->name);
            if (fonts_.find(wideName) != fonts_.end())
                continue; // the first upright face carrying a name keeps it
            // The name is needed twice, as key and inside the definition, and both are moved in
            // the next call, so each needs its own string.
            std::wstring key = wideName;
            fonts_.try_emplace(std::move(key), std::move(wideName), face.face, number, familyName.inUserLocale);
            System::Log::info(kRegisterPlace, "register font [%s]%c", name->name.c_str(),
                              familyName.inUserLocale ? '*' : ' ');
        }
    }
}

std::vector<FontDefine*> FontManager::getFontListByName() const
{
    std::vector<FontDefine*> list = getFontListByOrder();
    const Platform::LocaleCollator collator;
    std::sort(list.begin(), list.end(), [&collator](const FontDefine* left, const FontDefine* right) {
        return collator.compare(left->name, right->name) < 0;
    });
    return list;
}

std::vector<FontDefine*> FontManager::getFontListByOrder() const
{
    std::vector<FontDefine*> list;
    list.reserve(fonts_.size());
    // The method is const, so the map yields const entries; the cast lets callers change the
    // definitions they receive.
    for (const auto& entry : fonts_)
        list.push_back(const_cast<FontDefine*>(&entry.second));
    // Equal orders keep registration order, whatever the map's hash order.
    std::sort(list.begin(), list.end(), [](const FontDefine* left, const FontDefine* right) {
        return Menu::MenuDefineBase::isListedBefore(*left, *right);
    });
    return list;
}

const FontDefine* FontManager::findFont(const std::wstring& familyName) const
{
    const auto found = fonts_.find(familyName);
    return found == fonts_.end() ? nullptr : &found->second;
}

void FontManager::getFont(Font& font, const wchar_t* familyName, bool bold, bool italic) const
{
    // The name is converted to a std::wstring for the lookup, so it must not be null.
    if (const FontDefine* define = findFont(familyName)) {
        if (!bold && !italic) {
            font = define->font;
            return;
        }
        const Platform::FontFace& registered = *define->font;
        // Weight 400 becomes 600, while 850 would give 1050 and is held at 999.
        const int weight = bold ? std::clamp(registered.weight + 200, 1, 999) : registered.weight;
        // A bold request alone keeps the slant of an oblique face; an italic request replaces it.
        Platform::FontStyle style = registered.oblique  ? Platform::FontStyle::Oblique
                                    : registered.italic ? Platform::FontStyle::Italic
                                                        : Platform::FontStyle::Normal;
        if (italic)
            style = Platform::FontStyle::Italic;
        // Matched into a local first, so the caller's font is unchanged when this throws.
        Font matched = writeFactory_->firstMatchingFace(registered.familyIndex, weight, registered.stretch, style);
        if (!matched)
            throw System::makeHResultException("family->GetFirstMatchingFont", kGetFontPlace, kFailed);
        font = std::move(matched);
        return;
    }

    // Not registered: the style's default family, else the collection's first.
    if (writeFactory_ == nullptr)
        throw System::makeHResultException("Direct2DService::Get().writeFactory->GetSystemFontCollection",
                                           kGetFontPlace, kFailed);
    int familyIndex = writeFactory_->findFamilyName(System::toUtf8String(Setting::DefaultFamily.get()));
    if (familyIndex < 0)
        familyIndex = 0;
    // Index 0 above is only a usable fallback when the collection has at least one family.
    if (writeFactory_->families().empty())
        throw System::makeHResultException("collection->GetFontFamily", kGetFontPlace, kFailed);
    Font matched = writeFactory_->firstMatchingFace(familyIndex, bold ? 600 : 400, 5,
                                                    italic ? Platform::FontStyle::Italic : Platform::FontStyle::Normal);
    if (!matched)
        throw System::makeHResultException("family->GetFirstMatchingFont", kGetFontPlace, kFailed);
    font = std::move(matched);
}

FontManager::Font FontManager::getFallbackFont(const Font& font, char32_t character) const
{
    // Unlike getFont, a missing catalog is answered with null here, not an exception.
    if (writeFactory_ == nullptr || !font)
        return nullptr;
    return writeFactory_->fallbackFace(*font, character);
}

} // namespace Media
