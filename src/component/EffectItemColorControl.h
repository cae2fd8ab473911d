#pragma once

// The setting window's row of a colour item: the name button (its menu
// offers the preset colours, its icon "色を編集" opens the colour editor
// on the item for every selected object), a six-digit hexadecimal field,
// the screen pick button, a swatch and the bytes as "r,g,b".
//
// Typing in the field writes the item (and the same item of the other
// selected objects) at every valid text, the whole edit one undo step; an
// empty field unsets a kind-14 item. A screen pick unsets a set kind-14
// item while the user picks (one undo step) and stores the picked colour
// as a second one. Main thread only.

#include "component/EffectItemBaseControl.h"
#include "control/BitmapButtonControl.h"
#include "control/ButtonInputControl.h"
#include "control/RectControl.h"
#include "control/TextControl.h"
#include "control/TextIconButtonControl.h"
#include "effect/EffectItemColor.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Component {

class EffectItemColorControl : public EffectItemControl<Effect::EffectItemColor> {
public:
    using Bytes = std::array<std::uint8_t, 3>;

    static constexpr const wchar_t* kEditToolTip = L"色を編集";
    static constexpr const wchar_t* kPickToolTip = L"画面上から色を取得";
    static constexpr const wchar_t* kPickingStatus = L"マウスクリックで色を取得";
    static constexpr const wchar_t* kUnsetPlaceholder = L"未指定";

    // One row (the setting window's pitch) in parent.
    EffectItemColorControl(Window::WindowControl& parent, const std::shared_ptr<Effect::EffectBase>& owner,
                           Effect::EffectItemColor& item);

    // The field shows the colour (empty when unset) without firing; the
    // status follows.
    void updateValue() override;
    // The pick ended: stores what came.
    void procPickColor(const PickedColor* picked) override;
    // A whole new colour (nothing: only the display), with undo, to the
    // same item of the other selected objects too.
    void setColor(const std::optional<Bytes>& bytes);
    // The pick button's command.
    void beginPick();
    // The name button's preset colour menu.
    void showPresetMenu();
    // The name button's icon: the colour editor on the item.
    void openColorEditor();

    // The field's edit: begin (undo group), a valid text, end (commit).
    void beginFieldEdit();
    void changeField(const std::wstring& text);
    void endFieldEdit();

    // Lets the field's own parts draw where the row draws (rows made
    // without a window service, as in tools and tests), then the base.
    void procPaint() override;

    // The status text: the pick prompt while picking, empty when unset,
    // else "r,g,b".
    std::wstring statusText() const;
    // The outline grey of the swatch.
    static float outlineGrey(const Effect::EffectItemColor& item);

    bool picking = false;
    Control::TextIconButtonControl header;
    Control::ButtonInputControl field;
    Control::BitmapButtonControl pickButton;
    Control::RectControl swatch;
    Control::TextControl status;

private:
    std::shared_ptr<Edit::Object> shownObject() const;
    void paintSwatch(Control::RectControl& rect);
};

} // namespace Component
