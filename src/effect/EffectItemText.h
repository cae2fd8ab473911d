#pragma once

// A multi-line text parameter (kind 4). Its text form escapes backslashes
// and line breaks so the text fits on one line; every line break comes back
// as one LF. Undo records keep only the changed middle of a text
// (setEditRange) and put it back with copyFrom.

#include "effect/EffectItem.h"

#include <cstdint>

namespace Effect {

class EffectItemText : public EffectItem {
public:
    EffectItemText(ItemList& owner, std::wstring name, std::wstring text);

    // Applies other's changed range: with prefix and suffix 0 the text is
    // replaced; else the first prefix and the last suffix characters of this
    // text stay around other's text.
    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // "\" -> "\\", each CR LF, CR or LF -> "\n".
    std::string toString() const override;
    // "\\" -> "\", "\n" -> LF; any other escape stays as written.
    void fromString(const std::string& text) override;
    // The key "text" carries the legacy form: UTF-16 code units as four hex
    // digits each, low byte first; decoding stops at the first zero unit.
    void fromSkoKeyValue(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                         bool plain) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;

    // Cuts both copies down to the part where before and after differ and
    // stores the common start and end lengths in both. Does nothing when
    // either text is empty or the texts are equal.
    static void setEditRange(EffectItemText& before, EffectItemText& after);

    std::wstring text;
    std::int32_t editPrefix = 0;
    std::int32_t editSuffix = 0;

private:
    EffectItemText(const EffectItemText& source, std::nullptr_t);
};

} // namespace Effect
