#pragma once

// An integer parameter (kind 0 with a slider, kind 200 without a control)
// and its two variants: the control objects' layer range (kind 12) and the
// scene input's scene id (kind 11). Text form: the value in decimal, read
// back without clamping to the range.

#include "effect/EffectItem.h"

#include <cstdint>

namespace Effect {

class EffectItemInteger : public EffectItem {
public:
    EffectItemInteger(ItemList& owner, std::wstring name, std::int32_t value, std::int32_t defaultValue,
                      std::int32_t minValue, std::int32_t maxValue, std::uint8_t kind = ItemKind::Integer);

    // Copies value, default, minimum and maximum; compares value only.
    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    // An integer item, also for the layer range and the scene.
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // The standard integer reading; throws "invalid stoi argument" or
    // "stoi argument out of range".
    void fromString(const std::string& text) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;

    std::int32_t value;
    std::int32_t defaultValue;
    std::int32_t minValue;
    std::int32_t maxValue;
    bool shown = true;
    // Shown by the slider instead of the number while the value is 0 (the
    // resolutions' "---" for automatic); null for most items.
    const wchar_t* zeroText = nullptr;

protected:
    EffectItemInteger(const EffectItemInteger& source, std::nullptr_t);
};

// "対象レイヤー数", 0 to 1000, default 0: layers below the control object it
// acts on; 0 means all of them.
class EffectItemLayerRange : public EffectItemInteger {
public:
    explicit EffectItemLayerRange(ItemList& owner, std::wstring name = L"対象レイヤー数")
        : EffectItemInteger(owner, std::move(name), 0, 0, 0, 1000, ItemKind::LayerRange)
    {
    }
};

// "シーン": the id of the scene to show, 0 to 1000000, default 0; always
// shown with the scene control.
class EffectItemScene : public EffectItemInteger {
public:
    explicit EffectItemScene(ItemList& owner, std::wstring name = L"シーン")
        : EffectItemInteger(owner, std::move(name), 0, 0, 0, 1000000, ItemKind::Scene)
    {
    }

    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;
};

} // namespace Effect
