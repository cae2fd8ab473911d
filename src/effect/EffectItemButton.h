#pragma once

// A push button (kind 18) in a row it shares with other button items. It
// holds no value: its text form is empty (the ini line is still written),
// reading and copying change nothing and two buttons are always equal.

#include "effect/EffectItem.h"

#include <functional>

namespace Effect {

class EffectItemButton : public EffectItem {
public:
    EffectItemButton(ItemList& owner, std::wstring name, float left, float right);

    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;

    // Called by the control on a press; a press does nothing while empty.
    std::function<void()> callback;
    float left;
    float right;

private:
    EffectItemButton(const EffectItemButton& source, std::nullptr_t);
};

} // namespace Effect
