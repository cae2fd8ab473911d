#pragma once

// A one-line string: kind 5 (single-line string, a quoted script dialog
// value), 100 (script dialog value as raw text) and 101 (script dialog
// table). Text form: the text in UTF-8 as it is. Its form has no escapes, so
// line breaks are replaced by spaces when the value is set.

#include "effect/EffectItem.h"

namespace Effect {

class EffectItemString : public EffectItem {
public:
    EffectItemString(ItemList& owner, std::wstring name, std::wstring text, std::uint8_t kind = ItemKind::String);

    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;

    // Sets the text, each line break replaced by a space (logged).
    void setText(std::wstring value);

    std::wstring text;

private:
    EffectItemString(const EffectItemString& source, std::nullptr_t);
};

} // namespace Effect
