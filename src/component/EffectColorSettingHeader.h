#pragma once

// The colour editor's header bar: the RGB-circles icon, the title the pane
// sets, and at the right end three buttons: the screen pick ("画面上から色を
// 取得"), the palette choice ("パレットを切替") and the close mark. A press
// elsewhere on the bar opens the pane's target menu. Its background and
// that of its buttons is "GroupingSelect" while the mouse is over it, else
// "Grouping".
//
// The pick shows "マウスクリックで色を取得" as the title and hands the
// pointer to the mouse service's colour pick (crosshair cursor); when the
// pick ends, procPickColor restores the title and, when a colour came,
// sets and applies it. Main thread only.

#include "control/BitmapButtonControl.h"
#include "control/IconButtonControl.h"
#include "control/LayoutControl.h"
#include "control/RectControl.h"
#include "control/TextControl.h"
#include "resource/FontResource.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>

namespace Component {

class EffectColorSettingComponent;

class EffectColorSettingHeader : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    // A button of the header: entering or leaving it repaints the whole
    // header, whose background follows the pointer over any of its parts.
    template <class Button>
    class HeaderButton : public Button {
    public:
        HeaderButton(EffectColorSettingHeader& header, Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                     std::int32_t width, std::int32_t height)
            : Button(parent, x, y, width, height), header_(&header)
        {
        }
        void procMouseEnter() override
        {
            Button::procMouseEnter();
            header_->procPaint();
        }
        void procMouseLeave() override
        {
            Button::procMouseLeave();
            header_->procPaint();
        }

    private:
        EffectColorSettingHeader* header_;
    };

    static constexpr const wchar_t* kPickToolTip = L"画面上から色を取得";
    static constexpr const wchar_t* kPaletteToolTip = L"パレットを切替";
    static constexpr const wchar_t* kPickingTitle = L"マウスクリックで色を取得";

    // On the pane's area at (0, 0, 0, itemHeight).
    EffectColorSettingHeader(EffectColorSettingComponent& owner, Window::ControlArea& area, std::int32_t itemHeight);

    // The target menu.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    // The title back; with a colour, setColor and applyColor.
    void procPickColor(const PickedColor* picked) override;
    void procPaint() override;

    // The pick button's command.
    void beginPick();
    // The close button's command: hides a shown pane.
    void closePane();

    EffectColorSettingComponent* owner;
    std::int32_t itemHeight;
    Control::RectControl icon;
    Control::TextControl titleText;
    Control::LayoutControl buttonArea;
    HeaderButton<Control::BitmapButtonControl> pickButton;
    HeaderButton<Control::BitmapButtonControl> paletteButton;
    HeaderButton<Control::IconButtonControl> closeButton;
};

} // namespace Component
