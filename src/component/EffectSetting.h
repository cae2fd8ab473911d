#pragma once

// One panel of the object setting window: a title row over the item
// controls of one effect. The panel of the object's input also carries the
// output effect that follows it in the chain: its items come first. Filters
// and controls have a panel each; outputs never have one of their own.
//
// So far the title row shows the effect's name ("input [output]" for the
// input panel) under a 2-pixel separator; the header's buttons, the context
// menu, the reordering drag and file drops come with the panel's own work.
//
// The panel fills itself with "Grouping" and paints its row and controls.
// Main thread only; made and destroyed by the setting window.

#include "component/EffectItemBaseControl.h"
#include "control/EditFocusGroup.h"
#include "control/LayoutControl.h"
#include "control/RectControl.h"
#include "control/TextControl.h"
#include "window/ControlArea.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect

namespace Component {

class SettingComponent;

// The selected flag of a panel and the process-wide selected effect (the
// one selected panel's, or none).
class EffectSettingSelect {
public:
    bool selected = false;
    static Effect::EffectBase* selectedEffect;
};

class EffectSetting : public EffectSettingSelect, public Window::WindowControlRenderTarget {
public:
    // A panel for a filter or control effect.
    EffectSetting(SettingComponent& window, Window::ControlArea& area, std::shared_ptr<Effect::EffectBase> effect);
    // The input panel, also carrying the output effect.
    EffectSetting(SettingComponent& window, Window::ControlArea& area, std::shared_ptr<Effect::EffectBase> input,
                  std::shared_ptr<Effect::EffectBase> output);
    ~EffectSetting() override;

    // Drops the item controls; unless the effect is folded, makes one for
    // each item that shows one: the output's items first on the input panel.
    void createItemControls();
    // The control showing item, or null.
    EffectItemBaseControl* findItemControl(const Effect::EffectItem* item) const;
    // The title row's height, SettingItemHeight + 4.
    std::int32_t getHeaderHeight() const { return headerHeight; }
    // Takes the effect's enable and lock states into the title row.
    void updateHeaderState();
    // The edit focus group of the panel being built: the edit fields of the
    // item controls made in one createItemControls make it on first use and
    // join it, so that Tab cycles through one panel's fields only. Empty
    // outside a build.
    static std::shared_ptr<Control::EditFocusGroup::Members>& buildFocusGroup();

    void procPaint() override;
    void procMove() override;

    SettingComponent* settingWindow;
    std::shared_ptr<Effect::EffectBase> effect;
    std::shared_ptr<Effect::EffectBase> output;
    std::int32_t headerHeight;
    // The panel's own controls: the body (the whole panel, the parent of
    // the item controls) and the title row.
    Window::ControlArea panelArea;
    Control::LayoutControl body;
    Control::LayoutControl titleRow;
    Control::RectControl separator;
    Control::TextControl title;
    std::vector<std::shared_ptr<EffectItemBaseControl>> itemControls;

private:
    void build();
};

} // namespace Component
