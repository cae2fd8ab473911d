#pragma once

// A check box (kind 2) and the check shown as a toggle button in a row it
// shares with other buttons (kind 3). Text form "1" or "0"; reading takes
// any integer text, non-zero meaning set.

#include "effect/EffectItem.h"

namespace Effect {

class EffectItemCheck : public EffectItem {
public:
    EffectItemCheck(ItemList& owner, std::wstring name, bool value);

    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    // A check, also for a check button (its value class).
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // Throws "invalid stoi argument" when the text holds no number.
    void fromString(const std::string& text) override;
    // The check control while shown, else none.
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;

    bool value;
    // Cleared by updateItemVisibility implementations to hide the check.
    bool shown = true;

protected:
    EffectItemCheck(ItemList& owner, std::uint8_t kind, std::wstring name, bool value);
    EffectItemCheck(const EffectItemCheck& source, std::nullptr_t);
};

class EffectItemCheckButton : public EffectItemCheck {
public:
    // left, right: the button's span as fractions of the shared row.
    EffectItemCheckButton(ItemList& owner, std::wstring name, bool value, float left, float right);

    // Always the check-button control.
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;

    float left;
    float right;
};

} // namespace Effect
