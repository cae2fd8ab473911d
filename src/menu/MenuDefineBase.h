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
// Menus list definitions by ascending order; equal orders fall back to the
// registration number (the order's default), so a menu looks the same at
// every opening whatever container the definitions come from.
//
// Definitions are owned and destroyed as their concrete types (the base has
// no virtual destructor); they never move, since the group points into them.

#include "setting/SettingService.h"
#include "system/Config.h"
#include "system/StringHelper.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Window {
class BaseMenu;
}

namespace Menu {

class MenuDefineBase {
public:
    MenuDefineBase(const char* menuType, const wchar_t* name, int32_t number, const wchar_t* displayText, bool visible)
        : label(displayText),
          order(number),
          hide(visible ? 0 : 1),
          number(number),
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
    // The registration number: the order's default and the tie-break of
    // equal orders.
    const int32_t number;

    // Whether a lists before b in a menu: by order, then by registration
    // number.
    static bool isListedBefore(const MenuDefineBase& a, const MenuDefineBase& b)
    {
        return a.order != b.order ? a.order < b.order : a.number < b.number;
    }

    // The submenus made while one popup is filled, by folder path: the
    // label's components up to one of them, joined with "\".
    using FolderCache = std::map<std::wstring, std::unique_ptr<Window::BaseMenu>>;

    // The definition's label, translated through the Effect table (the whole
    // label is the key) while translation is on.
    static std::wstring getLabel(const MenuDefineBase& define);
    // The menu an entry labelled label goes into: root for an empty label,
    // else the submenu of its last component, each folder made under the
    // one before on first use (its text through the Menu table) and kept in
    // cache. A folder thus stands where its first entry falls, and equal
    // labels share one submenu. Empty components ("A\\B", a trailing "\")
    // are skipped: they would give folders without a title. Throws the
    // platform error of Window::BaseMenu::BaseMenu.
    static Window::BaseMenu& getFolderMenu(const std::wstring& label, Window::BaseMenu& root, FolderCache& cache);
    // Marks the entry of the current choice: the item (in folder, a menu
    // got from getFolderMenu) becomes a checked radio item, and so does
    // folder's popup item when folder is an entry of root itself; a deeper
    // folder stays unmarked.
    static void markChosen(Window::BaseMenu& root, Window::BaseMenu& folder, std::uint32_t itemId);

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
