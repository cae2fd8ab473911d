#pragma once

// Choice items: an integer value chosen from a list of names that many items
// share. Text form: the chosen entry's untranslated name.
//   EffectItemSelect (kind 8), EffectItemSelectButton (kind 9, a button in a
//   shared row) and EffectItemFontSelect (kind 16, over the font list).

#include "effect/EffectItem.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace Media {
class FontManager;
}

namespace Effect {

class EffectItemSelect : public EffectItem {
public:
    // A list of choices. Entries are only ever added.
    class SharedList {
    public:
        // Keeps a copy of name, then inserts value -> the kept name.
        void addItem(std::int32_t value, const std::wstring& name);
        // Adds value -> name when value has no entry (an existing value keeps
        // its name), then refreshes the name index. name must outlive the list.
        void insert(std::int32_t value, const wchar_t* name);
        // Indexes every name not indexed yet, in value order: a name under
        // several values keeps the value indexed first.
        void updateNameIndex();
        // Throws std::out_of_range for a name the list lacks.
        std::int32_t getValue(const std::wstring& name) const;
        bool contains(const std::wstring& name) const { return values.count(name) != 0; }
        bool hasValue(std::int32_t value) const { return names.count(value) != 0; }
        // The untranslated name; throws std::out_of_range for an unknown value.
        const wchar_t* getName(std::int32_t value) const;
        // The name, translated through the "Effect" table while translation
        // is on; throws std::out_of_range for an unknown value.
        std::wstring getDisplayName(std::int32_t value) const;
        // The first value; 0 for an empty list.
        std::int32_t firstValue() const { return names.empty() ? 0 : names.begin()->first; }

        std::map<std::int32_t, const wchar_t*> names;
        std::unordered_map<std::wstring, std::int32_t> values;
        std::list<std::wstring> storage;
    };

    // kind 8; the list is held by listOwner.
    EffectItemSelect(ItemList& owner, std::wstring name, std::int32_t value, std::shared_ptr<SharedList> list);
    // kind 8 over a static list, no owner.
    EffectItemSelect(ItemList& owner, std::wstring name, std::int32_t value, SharedList& list);

    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // Throws std::out_of_range when the value is not in the list.
    std::string toString() const override;
    // A known name sets its value; anything else changes nothing.
    void fromString(const std::string& text) override;
    // Up to two bytes: a number (the list's first value when the list lacks
    // it); longer texts and non-numbers: fromString.
    void fromSkoKeyValue(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                         bool plain) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;

    SharedList* list;
    std::int32_t value;
    std::shared_ptr<SharedList> listOwner;

protected:
    EffectItemSelect(ItemList& owner, std::uint8_t kind, std::wstring name, std::int32_t value, SharedList* list,
                     std::shared_ptr<SharedList> listOwner);
    EffectItemSelect(const EffectItemSelect& source, std::nullptr_t);
};

class EffectItemSelectButton : public EffectItemSelect {
public:
    EffectItemSelectButton(ItemList& owner, std::wstring name, std::int32_t value, SharedList& list, float left,
                           float right);
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;
    float left;
    float right;
};

class EffectItemFontSelect : public EffectItemSelect {
public:
    // The value of fontName (std::out_of_range when the list lacks it), or
    // without a name the configured default family's.
    EffectItemFontSelect(ItemList& owner, std::wstring name, const wchar_t* fontName);
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;

    // Builds the font list once, on first use: families numbered 0, 1, … in
    // the given order (the font manager's order by name); defaultValue is the
    // position of defaultFamily, 0 when absent. Later calls change nothing.
    static void buildFontList(const std::vector<std::wstring>& familiesByName, const std::wstring& defaultFamily);
    // The same from the installed families of the font manager, by name.
    static void buildFontList(const Media::FontManager& fonts, const std::wstring& defaultFamily);
    static SharedList& getFontList();
    static std::int32_t getDefaultFontValue();
};

} // namespace Effect
