#pragma once

// The setting window's item-control factory: while it exists it is the
// installed one, and each effect item asks it for the control of its type.
// So far the check, check-button, button, select-button and scene types are
// mapped; a type not mapped yet gives no control (the item is not shown).

#include "effect/ItemControlFactory.h"

namespace Component {

class EffectItemControlFactory : public Effect::ItemControlFactory {
public:
    // Installs itself.
    EffectItemControlFactory();
    // Uninstalls itself when it is still the installed one.
    ~EffectItemControlFactory() override;
    EffectItemControlFactory(const EffectItemControlFactory&) = delete;
    EffectItemControlFactory& operator=(const EffectItemControlFactory&) = delete;

    std::shared_ptr<EffectItemBaseControl> createControl(Effect::ItemControlType type, Window::WindowControl* parent,
                                                         const std::shared_ptr<Effect::EffectBase>& effect,
                                                         Effect::EffectItem& item) override;
};

} // namespace Component
