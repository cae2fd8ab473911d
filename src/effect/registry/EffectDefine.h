#pragma once

// A registered effect: its prototype, from which every new instance of the
// effect is made and whose common resources the instances share. So far it
// answers the kind bytes of the prototype, makes new instances and tells
// whether an effect was made from it; the menu settings (label, order, hide)
// and the default-setting file follow with the menus.

#include "effect/EffectBase.h"

#include <memory>

namespace Effect {

class EffectDefine {
public:
    explicit EffectDefine(std::shared_ptr<EffectBase> prototypeEffect) : prototype(std::move(prototypeEffect)) {}

    // The untranslated name, the registry key.
    const wchar_t* getName() const { return prototype->name; }
    // The prototype's kind bytes.
    std::uint8_t getType() const { return prototype->type; }
    std::uint8_t getMedia() const { return prototype->media; }
    std::uint8_t getObjectClass() const { return prototype->objectClass; }

    // A new instance of the prototype's class sharing its resources, with the
    // class's initial item values.
    std::shared_ptr<EffectBase> createEffect();
    // Whether effect was made from this definition: every instance of a class
    // points to the class's one name text.
    bool isDefineOf(const EffectBase& effect) const { return effect.name == prototype->name; }
    // The prototype, holding the saved default values for new instances.
    EffectBase* loadDefaultSetting() { return prototype.get(); }

    std::shared_ptr<EffectBase> prototype;
};

} // namespace Effect
