/*
 * Supplies the shared behaviour of buttons: mouse events trigger a repaint through the virtual
 * procPaint, and the click callback runs on the press itself. Colours are chosen in two steps,
 * from state to a style list entry and from there to a brush, so derived buttons paint the same
 * states alike.
 */
#include "control/ButtonControl.h"

#include "control/ControlPaint.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/WindowMouseService.h"

namespace Control {

using Window::StyleBrushList;

// The order sets the priority: disabled hides pressed, and pressed hides hover, so a button both
// pressed and hovered gets the press colour.
std::size_t stateBodyColor(bool enabled, bool pressed, bool hover)
{
    if (!enabled)
        return StyleBrushList::ButtonBodyDisable;
    if (pressed)
        return StyleBrushList::ButtonBodyPress;
    if (hover)
        return StyleBrushList::ButtonBodyHover;
    return StyleBrushList::ButtonBody;
}

std::size_t textColor(bool enabled)
{
    return enabled ? StyleBrushList::Text : StyleBrushList::TextDisable;
}

ButtonControl::ButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height)
    : WindowControlRenderTarget(area, x, y, width, height)
{
}

ButtonControl::ButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height)
    : WindowControlRenderTarget(parent, x, y, width, height)
{
}

void ButtonControl::procMouseDown(std::int32_t, std::int32_t)
{
    // A button never drags: the press target holds the press and the drag
    // counts as started without a drag, so that the release reaches it as
    // procMouseUp and procMouseRelease however far the mouse moved meanwhile.
    if (Window::WindowMouseService* service = Window::WindowMouseService::current())
        if (Window::WindowMouse* press = service->getPress()) {
            press->pressed = true;
            service->dragStarted = true;
        }
    // Repainting comes before the callback so that the press is painted before the callback
    // starts, however long it runs. Nothing touches the button after the callback returns.
    procPaint();
    if (clickCallback)
        clickCallback(*this);
}

// The hover flag is not changed here; the repaint only lets stateBodyBrush read the current flags
// again.
void ButtonControl::procMouseEnter()
{
    procPaint();
}

void ButtonControl::procMouseLeave()
{
    procPaint();
}

void ButtonControl::procMouseRelease()
{
    procPaint();
}

void ButtonControl::procMouseHover()
{
    // An empty text means the button has no tooltip.
    if (!toolTipText.empty())
        Window::ToolTips::showAtCursor(toolTipText, -1);
}

Platform::Brush* ButtonControl::brush(std::size_t entry)
{
    return styleBrush(*this, entry);
}

// Reads the flags at the moment of the call, so it must be asked again on each paint and not kept.
Platform::Brush* ButtonControl::stateBodyBrush()
{
    return brush(stateBodyColor(enabled, pressed, hover));
}

Platform::Brush* ButtonControl::textBrush()
{
    return brush(textColor(enabled));
}

void ButtonControl::drawFrame()
{
    drawRect(0, 0, unclippedRect.width, unclippedRect.height, brush(StyleBrushList::Border), 2, nullptr);
}

} // namespace Control
