#pragma once

// The title row of one effect panel, below the panel's 2-pixel separator:
// SettingItemHeight + 2 high, with at its left the fold button (the open or
// the folded icon) and the effect's name, and at its right the panel's
// buttons, added right to left by the panel (EffectSetting::buildHeader):
// the enable check, the lock button (not for audio effects), the switch
// button, and on an input panel whose output draws video other than the
// basic output the clipping and camera buttons.
//
// A press on the row (not on a button) is the panel's: the filter drag
// starts from here as from the panel, and its moves and release follow.
//
// Background: "GroupingSelect" inset 2 while the panel's effect is the
// selected effect, else "GroupingHover" under the mouse, else "Grouping";
// the buttons take the same colour. Main thread only.

#include "control/BitmapButtonControl.h"
#include "control/CheckBitmapButtonControl.h"
#include "control/CheckButtonControl.h"
#include "control/IconButtonControl.h"
#include "control/LayoutControl.h"
#include "control/TextControl.h"
#include "window/ControlArea.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Component {

class EffectSetting;

class EffectSettingHeader : public Window::WindowControlRenderTarget {
public:
    // In parent (the panel's title row) at y 2, full width.
    EffectSettingHeader(EffectSetting& panel, Window::WindowControl& parent, std::int32_t buttonSize,
                        std::wstring titleText);

    // Hands the press to the panel; its drag and release follow it there.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    void procMouseRelease() override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procPaint() override;
    void procMove() override;

    // Places a new button at the right end of the row: buttonCount grows,
    // the button takes x = -(buttonCount × buttonSize) and is buttonSize - 6
    // wide; the title then ends buttonCount × buttonSize short of the right
    // edge.
    void placeButton(Window::WindowControl& button);
    // The bitmaps of the window's list on the buttons: lock closed / open,
    // clipping white / grey, camera white / grey, switch the repeat arrows.
    void updateBitmaps();
    // The colour the row and its buttons are filled with now (null without
    // style brushes).
    Platform::Brush* backgroundBrush();

    EffectSetting* panel;
    std::int32_t buttonSize;
    std::int32_t buttonCount = 0;
    Window::ControlArea controlArea;
    // The row (SettingItemHeight high) holds the fold button, the title and
    // the button row, whose buttons are buttonSize - 6 high from y 4.
    Control::LayoutControl row;
    Control::IconButtonControl foldButton;
    Control::TextControl title;
    Control::LayoutControl buttonRow;
    Control::CheckButtonControl enableCheck;
    // Present only where the panel's effect has them (see above).
    std::unique_ptr<Control::CheckBitmapButtonControl> lockButton;
    std::unique_ptr<Control::BitmapButtonControl> switchButton;
    std::unique_ptr<Control::CheckBitmapButtonControl> clippingButton;
    std::unique_ptr<Control::CheckBitmapButtonControl> cameraButton;
};

} // namespace Component
