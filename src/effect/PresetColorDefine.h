#pragma once

// A named colour of a palette as the menus offer it: the colour items and
// the preset colour menu list them by name. Its menu settings live in
// "Color.<name>".

#include "effect/Palette.h"
#include "menu/MenuDefineBase.h"

#include <string>

namespace Effect {

class PresetColorDefine final : public Menu::MenuDefineBase {
public:
    // order: the default of the "order" setting.
    PresetColorDefine(const Palette::Color& entry, std::wstring colorName, std::int32_t order)
        : MenuDefineBase("Color", colorName.c_str(), order, L"", true), color(entry), name(std::move(colorName))
    {
    }

    using Menu::MenuDefineBase::getName;
    const wchar_t* getName(std::int32_t) const override { return name.c_str(); }

    Palette::Color color;
    std::wstring name;
};

} // namespace Effect
