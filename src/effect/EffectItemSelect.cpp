/*
 * Stores a choice as an integer and translates it to and from a name through a list shared by many
 * items. The list keeps two maps, value to name and name to value, and insert updates both. Saving
 * goes through the first map and loading through the second, while copying and comparing touch the
 * integer alone, so they make sense only between items over the same list. The font variant uses
 * one process-wide list that has to be built before its items are constructed.
 */
#include "effect/EffectItemSelect.h"

#include "effect/ItemControlFactory.h"
#include "media/FontDefine.h"
#include "media/FontManager.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"

#include <mutex>
#include <stdexcept>

namespace Effect {

void EffectItemSelect::SharedList::addItem(std::int32_t value, const std::wstring& name)
{
    // The map holds bare character pointers, so the copy must never move: a std::list leaves
    // earlier strings in place when it grows, where a vector could relocate them and leave the
    // pointers dangling.
    storage.push_back(name);
    insert(value, storage.back().c_str());
}

void EffectItemSelect::SharedList::insert(std::int32_t value, const wchar_t* name)
{
    names.emplace(value, name);
    updateNameIndex();
}

void EffectItemSelect::SharedList::updateNameIndex()
{
    // Runs over the whole list on each insert; emplace skips names already indexed. Inserting 5
    // and then 2 under the same name therefore leaves the name at 5, although 2 comes first in
    // value order.
    for (const auto& [value, name] : names)
        values.emplace(name, value);
}

std::int32_t EffectItemSelect::SharedList::getValue(const std::wstring& name) const
{
    return values.at(name);
}

const wchar_t* EffectItemSelect::SharedList::getName(std::int32_t value) const
{
    return names.at(value);
}

std::wstring EffectItemSelect::SharedList::getDisplayName(std::int32_t value) const
{
    const wchar_t* name = getName(value);
    if (Translate::TranslateService::isEnabled())
        return Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, std::wstring(name));
    return name;
}

EffectItemSelect::EffectItemSelect(ItemList& owner, std::wstring name, std::int32_t value,
                                   std::shared_ptr<SharedList> list)
    : EffectItemSelect(owner, ItemKind::Select, std::move(name), value, list.get(), list)
{
}

EffectItemSelect::EffectItemSelect(ItemList& owner, std::wstring name, std::int32_t value, SharedList& list)
    : EffectItemSelect(owner, ItemKind::Select, std::move(name), value, &list, nullptr)
{
}

EffectItemSelect::EffectItemSelect(ItemList& owner, std::uint8_t kind, std::wstring name, std::int32_t value,
                                   SharedList* list, std::shared_ptr<SharedList> listOwner)
    : EffectItem(owner, kind, std::move(name)), list(list), value(value), listOwner(std::move(listOwner))
{
}

// The copy shares the list with its source, and shares ownership too where there is an owner.
EffectItemSelect::EffectItemSelect(const EffectItemSelect& source, std::nullptr_t)
    : EffectItem(source, nullptr), list(source.list), value(source.value), listOwner(source.listOwner)
{
}

void EffectItemSelect::copyFrom(const EffectItem& other)
{
    value = other.to<EffectItemSelect>().value;
}

bool EffectItemSelect::isEqual(const EffectItem& other) const
{
    return value == other.to<EffectItemSelect>().value;
}

std::unique_ptr<EffectItem> EffectItemSelect::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemSelect(*this, nullptr));
}

std::string EffectItemSelect::toString() const
{
    // A list filled at run time (fonts, figures) may lack the value: the item
    // saves as empty, which reads back as no change, rather than failing the
    // whole save.
    if (!list->hasValue(value))
        return {};
    // Uses the untranslated name, because fromString looks up that one; a translated name would
    // not load under another language.
    return System::toUtf8String(list->getName(value));
}

void EffectItemSelect::fromString(const std::string& text)
{
    const auto it = list->values.find(System::toWideString(std::string_view(text)));
    if (it == list->values.end())
        return;
    // Both maps are public, so the index may name a value that the other map lacks; the first
    // value then stands in.
    value = list->hasValue(it->second) ? it->second : list->firstValue();
}

void EffectItemSelect::fromSkoKeyValue(const std::string& text, const std::wstring& /*key*/,
                                       const wchar_t* /*effectName*/, bool /*plain*/)
{
    // The limit counts UTF-8 bytes, not characters: "12" is tried as a number, while "100" is
    // looked up as a name.
    if (text.size() > 2) {
        fromString(text);
        return;
    }
    std::int32_t number = 0;
    try {
        number = System::textToInt(text);
    } catch (const std::invalid_argument&) {
        fromString(text);
        return;
    }
    // An unknown number resets the choice, whereas an unknown name leaves it as it was. With
    // values 0 to 3, "7" gives 0.
    value = list->hasValue(number) ? number : list->firstValue();
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemSelect::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::Select, parent, effect, *this);
}

EffectItemSelectButton::EffectItemSelectButton(ItemList& owner, std::wstring name, std::int32_t value, SharedList& list,
                                               float left, float right)
    : EffectItemSelect(owner, ItemKind::SelectButton, std::move(name), value, &list, nullptr), left(left), right(right)
{
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemSelectButton::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::SelectButton, parent, effect, *this);
}

namespace {
struct FontList {
    std::once_flag built;
    EffectItemSelect::SharedList list;
    std::int32_t defaultValue = 0;
};
FontList& fontList()
{
    static FontList instance;
    return instance;
}
} // namespace

void EffectItemFontSelect::buildFontList(const std::vector<std::wstring>& familiesByName,
                                         const std::wstring& defaultFamily)
{
    auto& fonts = fontList();
    // The flag lets a single caller fill the list while concurrent callers wait for it to finish.
    // Families A, B, C with default B get the values 0, 1, 2 and a default of 1.
    std::call_once(fonts.built, [&] {
        std::int32_t value = 0;
        for (const auto& family : familiesByName) {
            fonts.list.addItem(value, family);
            if (family == defaultFamily)
                fonts.defaultValue = value;
            ++value;
        }
    });
}

void EffectItemFontSelect::buildFontList(const Media::FontManager& fonts, const std::wstring& defaultFamily)
{
    // The names are collected on every call, even when the list is already built and the result
    // goes unused.
    std::vector<std::wstring> families;
    for (const Media::FontDefine* font : fonts.getFontListByName())
        families.push_back(font->name);
    buildFontList(families, defaultFamily);
}

EffectItemSelect::SharedList& EffectItemFontSelect::getFontList()
{
    return fontList().list;
}

std::int32_t EffectItemFontSelect::getDefaultFontValue()
{
    return fontList().defaultValue;
}

EffectItemFontSelect::EffectItemFontSelect(ItemList& owner, std::wstring name, const wchar_t* fontName)
    : EffectItemSelect(owner, ItemKind::FontSelect, std::move(name), 0, &getFontList(), nullptr)
{
    // The base starts with 0 as a placeholder, since the value comes from the list. Before the
    // list is built, a given name throws and a null name yields 0.
    value = fontName ? list->getValue(fontName) : getDefaultFontValue();
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemFontSelect::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::FontSelect, parent, effect, *this);
}

} // namespace Effect
