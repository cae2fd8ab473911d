/*
 * Shows a zoom level as a row of cells and turns presses, held moves and wheel steps into requests
 * for another level. These all end in setZoom, which hands a differing value to changeCallback and
 * does not store it itself. procMove computes the cell layout that painting and the pointer
 * calculation share, so it must have run for the current size before either.
 */
#include "control/ZoomGaugeControl.h"

#include "control/ControlPaint.h"
#include "system/StaticTables.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/WindowMouseService.h"

#include <algorithm>

namespace Control {

using Window::StyleBrushList;

namespace {

// The four cell colours: lit or not, hovered or not.
std::size_t zoomCellColor(bool lit, bool hover)
{
    // The lookups by name run once, on the first call, and later calls reuse the results.
    static const std::size_t on = StyleBrushList::findSolid("ZoomGauge");
    static const std::size_t onHover = StyleBrushList::findSolid("ZoomGaugeHover");
    static const std::size_t off = StyleBrushList::findSolid("ZoomGaugeOff");
    static const std::size_t offHover = StyleBrushList::findSolid("ZoomGaugeOffHover");
    if (lit)
        return hover ? onHover : on;
    return hover ? offHover : off;
}

constexpr std::int32_t zoomCellCount()
{
    // One cell fewer than table entries, because the first entry lights no cell: 5 entries give 4
    // cells and the indexes 0 to 4.
    return static_cast<std::int32_t>(System::frameZoomTable.size()) - 1;
}

} // namespace

ZoomGaugeControl::ZoomGaugeControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                                   std::int32_t height)
    : WindowControlRenderTarget(area, x, y, width, height), cellCount(zoomCellCount())
{
    wheel = true;
}

ZoomGaugeControl::ZoomGaugeControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                                   std::int32_t height)
    : WindowControlRenderTarget(parent, x, y, width, height), cellCount(zoomCellCount())
{
    wheel = true;
}

void ZoomGaugeControl::setZoom(const Edit::FrameZoom& wanted)
{
    if (wanted.get() == zoom.get())
        return;
    Edit::FrameZoom copy = wanted;
    changeCallback(*this, copy);
}

// With leftMargin 5 and cellWidth 10, x 27 gives index 3, x 0 gives 1, and x -5 or less gives 0,
// so the first entry is reached only a full cell left of the row.
void ZoomGaugeControl::setZoomAt(std::int32_t x)
{
    // Cut toward zero, as the cell under a point just left of the first
    // cell counts as the first.
    const std::int32_t index = std::clamp((x - leftMargin) / cellWidth + 1, 0, cellCount);
    Edit::FrameZoom wanted;
    wanted.set(System::frameZoomTable[static_cast<std::size_t>(index)]);
    setZoom(wanted);
}

void ZoomGaugeControl::procMove()
{
    cellCount = zoomCellCount();
    // A width of 100 with 7 cells gives cells of 14 and a margin of 1. The minimum of 1 keeps the
    // division in setZoomAt from dividing by zero in a very narrow gauge.
    cellWidth = std::max(unclippedRect.width / cellCount, 1);
    leftMargin = (unclippedRect.width - cellWidth * cellCount) / 2;
}

void ZoomGaugeControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    const std::int32_t h = unclippedRect.height;
    fillRect(0, 0, unclippedRect.width, h, styleBrush(*this, StyleBrushList::Background));
    for (std::int32_t i = 0; i < cellCount; ++i) {
        const std::int32_t x = leftMargin + i * cellWidth;
        // The last pixel column of a cell stays background, which separates it from its neighbour.
        fillRect(x, 2, x + cellWidth - 1, h - 2, styleBrush(*this, zoomCellColor(i < litCount, hover)));
    }
}

void ZoomGaugeControl::procMouseDown(std::int32_t x, std::int32_t)
{
    // As a button: the press is held without a drag, so that the moves
    // until the release reach the gauge wherever the pointer goes.
    if (mouseService != nullptr)
        if (Window::WindowMouse* press = mouseService->getPress()) {
            press->pressed = true;
            mouseService->dragStarted = true;
        }
    setZoomAt(x);
}

void ZoomGaugeControl::procMouseMove(std::int32_t x, std::int32_t)
{
    if (pressed)
        setZoomAt(x);
}

void ZoomGaugeControl::procMouseWheel(std::int32_t, std::int32_t, std::int32_t delta)
{
    // A delta of zero or less counts as a step down; setZoom drops a step that leaves the value
    // unchanged.
    setZoom(zoom.step(delta >= 1 ? 1 : -1));
}

void ZoomGaugeControl::procMouseEnter()
{
    // The cell colours depend on hover, so entering and leaving both need a repaint.
    procPaint();
}

void ZoomGaugeControl::procMouseLeave()
{
    procPaint();
}

void ZoomGaugeControl::procMouseHover()
{
    Window::ToolTips::showAtCursor(kToolTip, -1);
}

} // namespace Control
