#pragma once

// A registered effect: its prototype, its menu settings in the main ini
// section "Effect.<name>" (label = the effect's category text, order = the
// registration number by default) and its default-setting file
// "%Default%/<name>.effect", whose section "Effect.0" holds the values that
// every new effect of this kind starts with.
//
// The prototype is made once at registration and never placed on the
// timeline; it owns the class's common resources, which every instance made
// by createEffect shares.

#include "effect/EffectBase.h"
#include "effect/registry/EffectMenuDefine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Effect {

class EffectDefine final : public EffectMenuDefine {
public:
    EffectDefine(std::shared_ptr<EffectBase> effect, std::int32_t number);

    using EffectMenuDefine::getName;
    const wchar_t* getName(std::int32_t) const override { return prototype->name; }
    // The name through the "Effect" language table while translation is on.
    std::wstring getDisplayName() const override;
    std::uint8_t getType() override { return prototype->type; }
    std::uint8_t getMedia() override { return prototype->media; }
    std::uint8_t getObjectClass() override { return prototype->objectClass; }
    void createObject(std::int32_t layer, std::int32_t frame) override;
    void setEffect(const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<EffectBase>& effect,
                   bool replace) override;
    // One pointer comparison: every instance of a class points at the class's
    // one name text (a script effect at its script definition's).
    bool isDefineOf(const EffectBase& effect) const override { return effect.name == prototype->name; }

    // A new instance with the class's initial item values, sharing the
    // prototype's common resources. The saved defaults are not applied:
    // callers copy them from loadDefaultSetting() with setItemData.
    std::shared_ptr<EffectBase> createEffect() const;

    // "%Default%/<untranslated name>.effect", expanded.
    std::wstring getDefaultFilePath() const;
    // The prototype, after the default-setting file (when there is one) has
    // been read into it once. A file that cannot be read is logged (WARN)
    // and leaves the values it could not give.
    EffectBase* loadDefaultSetting();
    // Writes the effect's values as this kind's defaults; an effect of
    // another kind is ignored. A file that cannot be written throws, and
    // the previous file stays as it was.
    void saveDefaultSetting(const EffectBase& effect);
    // Deletes the defaults file and gives the prototype the initial values
    // back; an effect of another kind is ignored.
    void resetDefaultSetting(const EffectBase& effect);

    // Replaced only by tests, which put recording stand-ins in place.
    std::shared_ptr<EffectBase> prototype;
    bool defaultLoaded = false;
};

} // namespace Effect
