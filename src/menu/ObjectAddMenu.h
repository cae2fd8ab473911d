#pragma once

// The popup menus that add a registered definition: to the timeline as a new
// object (the timeline's "オブジェクトを追加" and "フィルタ効果を追加"), or to
// an object's effect chain (the setting window's input and output switches
// and its filter menu). They are built from the registry at every opening:
// the visible definitions in order (equal orders by registration number),
// each in the submenu of its label's folder path.

#include <cstdint>
#include <memory>
#include <string>

namespace Edit {
class Object;
}

namespace Effect {
class EffectBase;
}

namespace Window {
class BaseMenu;
}

namespace Menu {

// Fills menu with the definitions of category 200 (inputs, controls, object
// aliases and effects that name a default input) or 201 (filters and effect
// aliases); choosing one creates its object at (layer, frame): an effect
// through the edit command that creates objects, an alias by loading its
// file there. Without a registry nothing is added.
void createObjectAddMenu(Window::BaseMenu& menu, std::int32_t layer, std::int32_t frame, std::uint8_t category);
// The same in a new submenu of menu titled text.
void createObjectAddMenu(Window::BaseMenu& menu, const std::wstring& text, std::uint8_t category, std::int32_t layer,
                         std::int32_t frame);

// Fills menu with the definitions of the effect type (1 input, 2 output, 201
// filters and effect aliases) that fit media; choosing one puts it into the
// object's chain after reference (may be null), replacing nothing. The
// object's current effect of that type (type 1: the first effect when it is
// an input; type 2: the second when the first is an input) has its entry,
// and its one-level folder's entry, checked as radio items.
void createFilterAddMenu(Window::BaseMenu& menu, std::shared_ptr<Edit::Object> object, std::uint8_t type,
                         std::uint8_t media, std::shared_ptr<Effect::EffectBase> reference);

} // namespace Menu
