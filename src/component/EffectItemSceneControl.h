#pragma once

// The control of a scene item (a scene id, 0 for none): a header button
// with the item's name and the scene's name beside it ("未選択" for 0, the
// scene's own name, else its default name "Scene" and the id). The header
// opens a menu of the project's scenes other than the root and the current
// one; with none it shows the hint "シーンを追加すると表示されます" below
// the cursor for 3000 ms instead. A choice is one undo step on the shown
// object only.

#include "component/EffectItemBaseControl.h"
#include "control/TextButtonControl.h"
#include "control/TextControl.h"
#include "effect/EffectItemInteger.h"

namespace Window {
class PopupMenu;
}

namespace Component {

class EffectItemSceneControl : public EffectItemControl<Effect::EffectItemScene> {
public:
    EffectItemSceneControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                           Effect::EffectItemScene& item);

    void updateValue() override;
    // The scene text for id by the rule above.
    static std::wstring getSceneText(std::int32_t id);
    // Fills menu with the scenes to choose from; false when there are none.
    bool createMenu(Window::PopupMenu& menu);
    // Sets the item to the scene id as one undo step.
    void choose(std::int32_t id);

    Control::TextButtonControl header;
    // Not a mouse target.
    Control::TextControl sceneText;
};

} // namespace Component
