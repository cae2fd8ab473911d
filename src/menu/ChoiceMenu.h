#pragma once

// The popup menus that choose a value of an item from a registered set: a
// number item's movement, a preset colour, a font. Each lists the visible
// definitions in order (equal orders by registration number, preset colours
// by name), each in the submenu of its label's folder path, and hands the
// chosen definition to the caller's callback (a copy, kept by the command).
// Built at every opening.

#include <functional>
#include <string>

namespace Effect {
class EffectItemNumber;
class MovementDefine;
class PresetColorDefine;
} // namespace Effect

namespace Media {
class FontDefine;
}

namespace Window {
class BaseMenu;
}

namespace Menu {

// The registry's menu movements and those the item adds (its extra
// movements, "再生範囲" for a media input's play range). The item's current
// movement ("移動無し" when it has none) is a checked radio item, and so is
// its folder's entry when the folder lies directly in menu.
void createMovementMenu(Window::BaseMenu& menu, const Effect::EffectItemNumber& item,
                        std::function<void(Effect::MovementDefine&)> callback);
// The palettes' preset colours; nothing is checked.
void createPresetColorMenu(Window::BaseMenu& menu, std::function<void(Effect::PresetColorDefine&)> callback);
// The registered fonts; the font named exactly currentName is a checked
// radio item, and so is its folder's entry when the folder lies directly in
// menu.
void createFontMenu(Window::BaseMenu& menu, std::function<void(Media::FontDefine&)> callback,
                    const std::wstring& currentName);

} // namespace Menu
