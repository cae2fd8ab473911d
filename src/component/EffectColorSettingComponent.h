#pragma once

// The colour editor "色設定" (section "Window.setting.color"): it edits one
// colour item (kind 7 or 14) of one object, its target, and writes every
// change at once into the item, and on request into the same item of the
// other selected objects, inside an edit scope with undo.
//
// It binds explicitly through setTarget (the colour item control's
// "色を編集", the header's target menu) and, while shown, implicitly to the
// first colour item of the focused object's first effect whenever the focus
// or the current scene changes.
//
// The colour is kept as float RGBA; hue, saturation and value are kept
// beside it and follow it only where they are defined (setColor), so a grey
// keeps the hue and a black the hue and saturation the user chose.
//
// Children, in painting order: the header, a "Background" separator band,
// the preview, the RGB rows, the hue circle, the HSV rows and the palette.
//
// The group "Window.setting.color" keeps "ColorCircleAngle" (default 60)
// and "SelectPalette" (default empty): read when the pane is made, written
// when it goes. One exists at a time (start-up makes it); current() reaches
// it. Main thread only.

#include "component/EffectColorCircleControl.h"
#include "component/EffectColorInputHSVControl.h"
#include "component/EffectColorInputRGBControl.h"
#include "component/EffectColorPaletteControl.h"
#include "component/EffectColorPreviewControl.h"
#include "component/EffectColorSettingHeader.h"
#include "control/RectControl.h"
#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "media/ColorHelper.h"
#include "system/Config.h"
#include "undo/UndoInstance.h"
#include "window/ControlArea.h"
#include "window/WindowClientRenderTarget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
class EffectItemColor;
} // namespace Effect
namespace Window {
class PopupMenu;
}

namespace Component {

class EffectColorSettingComponent : public Window::WindowClientRenderTarget,
                                    public Edit::EditInstance,
                                    public Event::EventInstance,
                                    public Undo::UndoInstance {
public:
    // The item being edited; empty while item is null.
    struct Target {
        std::shared_ptr<Edit::Object> object;
        std::shared_ptr<Effect::EffectBase> effect;
        Effect::EffectItemColor* item = nullptr;
        // Effects of the other selected objects that take the same edit.
        std::vector<std::shared_ptr<Effect::EffectBase>> sameEffects;
    };

    // Reads the style's "SettingItemHeight" and "SettingItemMarginWidth"
    // (a missing value throws the setting error; without a setting service
    // 22 and 4), loads the group, builds the children, registers the focus
    // and scene listeners and selects the palette "SelectPalette" names.
    EffectColorSettingComponent();
    // Writes the group back.
    ~EffectColorSettingComponent() override;
    EffectColorSettingComponent(const EffectColorSettingComponent&) = delete;
    EffectColorSettingComponent& operator=(const EffectColorSettingComponent&) = delete;

    // The colour editor that exists now, or null.
    static EffectColorSettingComponent* current();

    // Binds to item of object (with the selection's same effects when
    // sameEffects), sets the old colour and the colour to the item's, and
    // shows the pane when hidden. An item in none of object's effects
    // changes nothing.
    void setTarget(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemColor* item, bool sameEffects);
    // While shown: binds to the first colour item of object's first effect;
    // otherwise (hidden, no object, no such item) unbinds, keeping the
    // colours.
    void updateFocusObject(const std::shared_ptr<Edit::Object>& object);
    // Reloads the colour from the bound item (the old colour stays) and
    // refreshes the rows and the views.
    void updateColor();
    // Stores color unless its bytes equal the present ones; then value, and
    // saturation where value > 0, and hue where saturation > 0 as well.
    void setColor(const Media::ColorF& newColor);
    // Writes the colour's bytes into the bound item(s) in one edit scope;
    // without a bound item only repaints.
    void applyColor();
    // The title: the target's name in "Text", or "色設定" in "TextDisable".
    void updateHeader();
    // The popup of the focused object's colour items (radio entries), or a
    // 3-second tip when there is no focused object or no colour item.
    void showTargetMenu();
    // Repaints the preview, the circle and both row panels in one pass.
    void redrawColor();
    // "<effect> [<item>]", with " (複数)" for several objects.
    std::wstring getTargetName(const Target& record) const;
    // An effect undo item for the target's effect and each same effect.
    void pushTargetUndo(const Target& record);

    // The bracket of a continuous change (slider, circle drag, preview
    // exchange): with a bound item, opens an undo group and pushes the
    // target's effects; the end commits it.
    void beginColorChange();
    void endColorChange();
    // The undo record's write-back: both colours as recorded; hue,
    // saturation and value follow the colour as setColor would.
    void restoreColors(const Media::ColorF& newColor, const Media::ColorF& newOldColor);
    // "カラーサークルの基準角度": on OK stores the angle and marks the circle
    // image stale.
    void showAngleDialog();

    void procPaint() override;
    void procMove() override;
    // "オプション" with the angle dialog, then the pane's own items.
    void createMenu(Window::PopupMenu& menu) override;

    Media::ColorF color{0.0f, 0.0f, 0.0f, 1.0f};
    Media::ColorF oldColor{0.0f, 0.0f, 0.0f, 1.0f};
    // The palette's private copy buffer.
    Media::ColorF copiedColor{0.0f, 0.0f, 0.0f, 1.0f};
    float hue = 0.0f;
    float saturation = 0.0f;
    float value = 0.0f;
    // The item being edited (its render target is the pane's "target").
    Target colorTarget;
    // Degrees: the hue shown at the top of the circle.
    std::int32_t colorCircleAngle = 60;
    std::wstring selectPalette;
    std::int32_t margin = 4;
    std::int32_t itemHeight = 22;
    // The header's title and whether it shows a bound target.
    std::wstring title;
    bool titleEnabled = false;

private:
    void registerListeners();
    // Lets the children draw where the pane draws (for panes without a
    // window service, as in tools and tests).
    void bindDrawing();
    // Rows and views after the colour changed.
    void refreshInputs();

    ::System::Config config_{"Window.setting.color"};
    ::System::Config::Int angleParameter_{config_, "ColorCircleAngle", &colorCircleAngle, 60};
    ::System::Config::String paletteParameter_{config_, "SelectPalette", &selectPalette, L""};
    std::unique_ptr<::System::Config::Binding> binding_;
    // Listeners hold it weakly: the hub has no removal.
    std::shared_ptr<EffectColorSettingComponent*> self_;

public:
    Window::ControlArea area{&rect, &rect};
    EffectColorSettingHeader header;
    Control::RectControl separator;
    EffectColorPreviewControl preview;
    EffectColorInputRGBControl rgbInput;
    EffectColorCircleControl circle;
    EffectColorInputHSVControl hsvInput;
    EffectColorPaletteControl palette;
};

} // namespace Component
