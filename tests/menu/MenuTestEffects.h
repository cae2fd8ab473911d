#pragma once

// Effects registered by the menu tests, with the names and kind bytes a test
// gives, and the large object-add menu of the real-popup test: 300
// definitions in 20 folders.

#include "effect/EffectBase.h"
#include "effect/registry/EffectService.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <deque>
#include <memory>
#include <string>

namespace MenuTest {

class NamedEffect : public Effect::EffectBase {
public:
    NamedEffect(const wchar_t* effectName, std::uint8_t effectType, std::uint8_t effectMedia, std::uint8_t effectClass)
        : EffectBase(effectName, effectType, effectMedia)
    {
        objectClass = effectClass;
    }
    std::shared_ptr<EffectBase> create() override
    {
        return std::make_shared<NamedEffect>(name, type, media, objectClass);
    }
};

// Hides every definition registered so far, so a menu holds only what the
// test adds after.
inline void hideRegistered(Effect::EffectService& registry)
{
    for (const auto& [name, define] : registry.getEffects())
        define->hide = 1;
    for (const auto& alias : registry.getAliases())
        alias->hide = 1;
    for (const auto& [name, define] : registry.getMovements())
        define->hide = 1;
}

// 300 input definitions "効果000" ... "効果299" in 20 folders "フォルダ00" ...
// "フォルダ19": in each, ten entries directly, then five in its subfolder
// "詳細". names keeps the texts the effects point at.
inline void registerLargeMenu(Effect::EffectService& registry, std::deque<std::wstring>& names)
{
    for (int index = 0; index < 300; ++index) {
        const int folder = index / 15;
        const int place = index % 15;
        const wchar_t* name = names.emplace_back(fmt::format(L"効果{:03}", index)).c_str();
        registry.registerEffect<NamedEffect>(name, Effect::EffectType::Input, Effect::EffectMedia::Video,
                                             Effect::EffectMedia::Video);
        Effect::EffectDefine& define = registry.findEffect(name);
        define.label = place < 10 ? fmt::format(L"フォルダ{:02}", folder) : fmt::format(L"フォルダ{:02}\\詳細", folder);
    }
}

} // namespace MenuTest
