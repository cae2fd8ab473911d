#pragma once

// A registered movement as the movement menus list it: its prototype and its
// menu settings in the main ini section "Movement.<name>" (label empty and
// order = the registration number by default).

#include "effect/MovementBase.h"
#include "menu/MenuDefineBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Effect {

class MovementDefine final : public Menu::MenuDefineBase {
public:
    MovementDefine(std::shared_ptr<const MovementBase> movement, std::int32_t number)
        : Menu::MenuDefineBase("Movement", movement->name.c_str(), number, L"", true), prototype(std::move(movement))
    {
    }

    using Menu::MenuDefineBase::getName;
    const wchar_t* getName(std::int32_t) const override { return prototype->name.c_str(); }
    // The name through the "Effect" language table while translation is on.
    std::wstring getDisplayName() const override;

    const std::shared_ptr<const MovementBase> prototype;
};

} // namespace Effect
