#pragma once

// The effect panels' switch menus: the effects a filter, input or control
// effect of an object can be switched to. Each lists, flat and in order
// (equal orders by registration number), the visible definitions of the
// effect's own type and label group (labels compared exactly, untranslated)
// whose media fits the effect's: the same media, any when the effect's is 0,
// video or audio for an effect of both, and both for anything but a camera
// effect. Every entry is a radio item, checked for the effect's own
// definition. Built at every opening.

#include <memory>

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

// Filters (type 3); choosing one replaces effect with it in the chain.
void createFilterEffectMenu(Window::BaseMenu& menu, std::shared_ptr<Edit::Object> object,
                            std::shared_ptr<Effect::EffectBase> effect);
// Inputs (type 1); choosing one sets it as the object's input.
void createInputEffectMenu(Window::BaseMenu& menu, std::shared_ptr<Edit::Object> object,
                           std::shared_ptr<Effect::EffectBase> effect);
// Controls (type 4) of object class 3 or 5; choosing one sets it as the
// object's control.
void createControlEffectMenu(Window::BaseMenu& menu, std::shared_ptr<Edit::Object> object,
                             std::shared_ptr<Effect::EffectBase> effect);

} // namespace Menu
