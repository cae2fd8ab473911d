#pragma once

// The row of a mask source item: a header button with the item's name
// (tooltip "ファイル・シーンから選択") whose menu offers "ファイルから選択"
// and, after a separator, the project's scenes other than the root and the
// current one; and the wheel button with the source's name (the file's
// name, the built-in entry's name or the scene's name), which opens the
// drop-down list of the built-in entries (EffectItemSelectBase).
//
// A built-in entry is one undo step copied to the same item of the other
// selected objects; a file or a scene reaches the shown object's item
// only. After every change the companion item (the effect's "fit the scene
// length" check) is shown exactly while a scene is the source: when that
// changes, the panels are rebuilt so that its row appears or goes.

#include "component/EffectItemBaseControl.h"
#include "component/EffectItemSelectBase.h"
#include "control/TextButtonControl.h"
#include "control/TextButtonWheelControl.h"
#include "effect/EffectItemComboFile.h"

#include <string>

namespace Window {
class BaseMenu;
}

namespace Component {

class EffectItemMaskSelectControl : public EffectItemControl<Effect::EffectItemMaskSelect>,
                                    public EffectItemSelectBase<Effect::EffectItemMaskSelect> {
public:
    EffectItemMaskSelectControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                                Effect::EffectItemMaskSelect& item);

    // The file's name, the entry's name or the scene's name (empty when
    // the scene has none, or for an entry the map lacks).
    std::wstring getDisplayText() const;
    void updateValue() override;
    void select(std::int32_t value) override;
    // An empty path changes nothing.
    void updateFile(const std::wstring& path) override;
    // The scene as the source (none, and the first entry, when the project
    // lacks it).
    void selectScene(std::int32_t sceneId);
    // Fills menu with "ファイルから選択" and the scenes (what a press on the
    // header shows).
    void createSourceMenu(Window::BaseMenu& menu);
    // The open-file dialog from the item's path with the image filter.
    void chooseFile();

    Control::TextButtonControl header;
    Control::TextButtonWheelControl button;

private:
    // The companion's shown flag follows whether a scene is the source; a
    // change has the scope rebuild the panels.
    void updateCompanion(Edit::UpdateSection& scope);
    // The scope of a file or scene change: one undo step on the shown
    // object's effect.
    void beginSourceChange(Edit::UpdateSection& scope);
};

} // namespace Component
