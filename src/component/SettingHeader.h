#pragma once

// The fixed row above the effect panels of the object setting window,
// filled with "Grouping". With h its height and q = h / 4 (integer
// division) it holds:
// - the section gauge (Control::SettingHeaderGaugeControl) from x 0 to
//   h - (3q)/2 pixels short of the right edge, full height;
// - in the h - (3q)/2 pixels at the right, from y q down to q above the
//   bottom, a layout cell holding the add-filter button (h - 2q wide, the
//   add icon, tooltip "フィルタ効果を追加"), disabled while no object is
//   shown; a click opens the filter-add menu for the shown object.
// For h = 32: q = 8, the gauge ends 20 pixels before the right edge and the
// button is 16 wide from y 8 to 24.
//
// The wheel over the row moves the cursor one frame within the shown
// object; its context menu holds the section commands for the shown object
// (the setting window's own menu while none is shown). Main thread only.

#include "component/SettingHeaderGaugeControl.h"
#include "control/IconButtonControl.h"
#include "control/LayoutControl.h"
#include "window/ControlArea.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>

namespace Window {
class PopupMenu;
}

namespace Component {

class SettingComponent;

class SettingHeader : public Window::WindowControlRenderTarget {
public:
    SettingHeader(SettingComponent& window, Window::ControlArea& area, std::int32_t x, std::int32_t y,
                  std::int32_t width, std::int32_t height);

    // Fills the row, then the gauge and the button paint.
    void procPaint() override;
    void procMove() override;
    // One frame back for a positive delta, forward otherwise, within the
    // shown object.
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    // The section menu (below) at the cursor.
    void procContextMenu(std::int32_t x, std::int32_t y) override;

    // Takes the state of the shown object (the setting window calls it
    // after every change of what it shows): the gauge takes the object, the
    // button is enabled exactly while one is shown.
    void update();
    // The section commands for the shown object: "カーソル位置に中間点を追加",
    // "中間点を削除", a separator, "中間点を均等配置", "選択区間の長さを変更";
    // the setting window's own menu while no object is shown.
    void createMenu(Window::PopupMenu& menu);
    // The filter-add menu of the shown object (nothing without one).
    void createAddMenu(Window::PopupMenu& menu);

    SettingComponent* window;
    // Updates since the header was made.
    std::int32_t updateCount = 0;
    Window::ControlArea controlArea;
    Control::SettingHeaderGaugeControl gauge;
    Control::LayoutControl buttonCell;
    Control::IconButtonControl addButton;
};

} // namespace Component
