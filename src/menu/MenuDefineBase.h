#pragma once

// The base of every definition a menu offers as one entry of a registered set
// (effects, movements, aliases, fonts): each keeps its menu settings in a
// configuration group of the main ini, in the section "<kind>.<name>" (the
// untranslated name in UTF-8, so a language file never moves the settings)
// with the keys "label" (the submenu path, components separated by "\";
// empty for the top level), "order" (its sort key) and "hide" (non-zero keeps
// it out of the menus). A missing key, or a value that does not parse, gives
// the default the constructor received. The group is read when the
// definition is made and written back into the main ini's data when it goes.
//
// Definitions are owned and destroyed as their concrete types (the base has
// no virtual destructor); they never move, since the group points into them.

#include "setting/SettingService.h"
#include "system/Config.h"
#include "system/StringHelper.h"

#include <cstdint>
#include <string>

namespace Menu {

class MenuDefineBase {
public:
    MenuDefineBase(const char* menuType, const wchar_t* name, int32_t number, const wchar_t* displayText, bool visible)
        : label(displayText),
          order(number),
          hide(visible ? 0 : 1),
          section_(std::string(menuType) + "." + System::toUtf8String(name)),
          labelParameter_(config_, "label", &label, displayText),
          orderParameter_(config_, "order", &order, number),
          hideParameter_(config_, "hide", &hide, visible ? 0 : 1),
          binding_(config_, Setting::SettingServiceSystem::getMainIni())
    {
    }
    MenuDefineBase(const MenuDefineBase&) = delete;
    MenuDefineBase& operator=(const MenuDefineBase&) = delete;

    // The definition's name; the argument selects a variant of it, 0 the
    // plain name.
    virtual const wchar_t* getName(int32_t variant) const = 0;
    virtual const wchar_t* getName() const { return getName(0); }
    // The text menus and dialogs show; the base shows the name.
    virtual std::wstring getDisplayName() const { return getName(); }

    // The section name, "<menu type>.<name>" in UTF-8.
    const std::string& getSection() const { return section_; }

    // The current values; they change on the main thread only.
    std::wstring label;
    int32_t order;
    int32_t hide;

protected:
    ~MenuDefineBase() = default;

private:
    std::string section_; // before the group, which points at it
    System::Config config_{section_.c_str()};
    System::Config::String labelParameter_;
    System::Config::Int orderParameter_;
    System::Config::Int hideParameter_;
    System::Config::Binding binding_; // last: reads the values above, saves them first
};

} // namespace Menu
