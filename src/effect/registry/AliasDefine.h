#pragma once

// An alias file ("%Alias%/<name>.object" or ".effect") as the menus list it.
// Its menu settings live in the section "Effect.<extension>.<name>", so an
// object alias and an effect alias may share a name. Its media and object
// class are those of the file's first effect (section "Effect.0"), read on
// the first query; while the file has no such section they stay 0 and every
// query reads the file again.

#include "effect/registry/EffectMenuDefine.h"

#include <cstdint>
#include <string>

namespace Effect {

class AliasDefine final : public EffectMenuDefine {
public:
    // extension: "object" or "effect"; type: 100 or 101; number: the
    // registration number.
    AliasDefine(std::wstring aliasName, std::wstring extensionWord, std::uint8_t aliasType, std::int32_t number);

    using EffectMenuDefine::getName;
    const wchar_t* getName(std::int32_t) const override { return name.c_str(); }
    std::uint8_t getType() override { return type; }
    // Read the file first when still 0; the file's errors reach the caller
    // ("not found effect." for a first effect that is not registered).
    std::uint8_t getMedia() override;
    std::uint8_t getObjectClass() override;
    void createObject(std::int32_t layer, std::int32_t frame) override;
    void setEffect(const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<EffectBase>& effect,
                   bool replace) override;

    // "%Alias%/<name>.<extension>", expanded.
    std::wstring getFilePath() const;
    // Fills media and objectClass from the file's first effect.
    void loadAliasKind();

    const std::wstring name;
    const std::wstring extension;
    const std::uint8_t type;
    std::uint8_t media = 0;
    std::uint8_t objectClass = 0;
};

} // namespace Effect
