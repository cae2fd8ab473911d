#pragma once

// The timeline's zoom control: a row of cells, one per step of the zoom
// table (System::frameZoomTable) after the first, lit up to the current
// zoom. A press, a slide while pressed and the wheel ask the owner for a
// zoom through the change callback; the owner stores the zoom and the lit
// count (the zoom's index in the table, -1 when it is not in it) and
// redraws. The gauge keeps no copy of the table. Main thread only.

#include "edit/Scene.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <functional>

namespace Control {

class ZoomGaugeControl : public Window::WindowControlRenderTarget {
public:
    using ChangeCallback = std::function<void(ZoomGaugeControl&, Edit::FrameZoom&)>;

    // The tooltip shown while the mouse rests on the gauge.
    static constexpr const wchar_t* kToolTip = L"レイヤー表示の拡大率を変更";

    // On a control area or inside a parent control, at the relative
    // rectangle (Window::WindowControl); zoom 10000, nothing lit.
    ZoomGaugeControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height);
    ZoomGaugeControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height);

    // Asks for zoom when it differs from the current zoom.
    void setZoom(const Edit::FrameZoom& zoom);
    // Asks for the table's zoom at the cell under x (pixels of the control):
    // index (x - left margin) / cell width + 1, limited to 0 and the cell
    // count.
    void setZoomAt(std::int32_t x);

    // Cells of the full width / cell count pixels (at least 1), centred.
    void procMove() override;
    // "Background", then each cell inset by 2 at the top and bottom and by
    // 1 at its right: lit below the lit count, in the hover colours while
    // the mouse is over the gauge.
    void procPaint() override;
    // Marks the press on the dispatcher without a drag, then asks for the
    // zoom under the press.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    // While pressed: the zoom under the pointer, so sliding zooms along.
    void procMouseMove(std::int32_t x, std::int32_t y) override;
    // One table step up (delta of 1 or more) or down, kept at the ends.
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    // Redraw, so that the hover colours follow the mouse.
    void procMouseEnter() override;
    void procMouseLeave() override;
    // The tooltip just below the cursor until the next move.
    void procMouseHover() override;

    Edit::FrameZoom zoom;
    std::int32_t cellCount;
    std::int32_t cellWidth = 1;
    std::int32_t leftMargin = 0;
    std::int32_t litCount = 0;
    ChangeCallback changeCallback = [](ZoomGaugeControl&, Edit::FrameZoom&) {};
};

} // namespace Control
