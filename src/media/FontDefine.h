#pragma once

// One registered font family as the font menus offer it: the family name
// (the key it is registered under) and the face that registered it. Its menu
// settings live in the main ini section "Font.<family name>"; "hide" defaults
// to 0 only for families named in the user's own language, so the menus show
// those by default.

#include "menu/MenuDefineBase.h"
#include "platform/FontCatalog.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Media {

class FontDefine final : public Menu::MenuDefineBase {
public:
    // number: the registration number, the default "order"; localized:
    // whether the family has a name in the user's locale.
    FontDefine(std::wstring familyName, std::shared_ptr<const Platform::FontFace> font, int32_t number, bool localized)
        : Menu::MenuDefineBase("Font", familyName.c_str(), number, L"", localized),
          name(std::move(familyName)),
          font(std::move(font))
    {
    }

    using Menu::MenuDefineBase::getName;
    const wchar_t* getName(int32_t) const override { return name.c_str(); }

    const std::wstring name;
    const std::shared_ptr<const Platform::FontFace> font;
};

} // namespace Media
