#pragma once

// The "add object" sub-menus of the timeline: the registry's definitions that
// can become an object (200) or a filter object (201), in their folders.

#include <cstdint>
#include <string>

namespace Window {
class BaseMenu;
}

namespace Menu {

// Appends to menu a sub-menu titled text holding the definitions of type
// (200 or 201) in menu order, each label folder ("a\b") a sub-menu, hidden
// definitions left out; an item creates its object at (layer, frame).
// Without a registry the sub-menu is empty.
void createObjectAddMenu(Window::BaseMenu& menu, const std::wstring& text, std::uint8_t type, std::int32_t layer,
                         std::int32_t frame);

} // namespace Menu
