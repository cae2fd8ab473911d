/*
 * Holds the common painting steps of the controls. A procPaint first asks canPaint, then keeps a
 * PaintPass alive while it draws, and takes brushes and text sizes from the two helpers.
 */
#include "control/ControlPaint.h"

#include "resource/DrawingResource.h"
#include "window/StyleBrushList.h"

#include <cmath>

namespace Control {

bool canPaint(const Window::WindowControlRenderTarget& control)
{
    // Tests the clipped rectangle, so a control scrolled wholly out of view is skipped.
    return control.target != nullptr && control.visible && control.clippedRect.width > 0 &&
           control.clippedRect.height > 0;
}

PaintPass::PaintPass(Window::WindowControlRenderTarget& control)
    : scope_(control.beginDraw(control.clippedRect.x, control.clippedRect.y,
                               control.clippedRect.x + control.clippedRect.width,
                               control.clippedRect.y + control.clippedRect.height, true))
{
    // The clip is the visible part; drawing coordinates start at the top-left
    // of the whole control, which may lie outside it.
    control.originX = control.unclippedRect.x;
    control.originY = control.unclippedRect.y;
}

Platform::Brush* styleBrush(Window::WindowControlRenderTarget& control, std::size_t entry)
{
    // The style list must exist by now; it is not checked.
    return control.styleBrushList->get(entry);
}

TextSize measureText(Resource::TextFormat& format, const std::wstring& text)
{
    Resource::TextLayout layout;
    layout.resource = Resource::TextLayout::create(format.get(), text.c_str(), text.size());
    const Platform::TextMetrics metrics = layout.getMetrics();
    // Rounded up, so that 40.2 becomes 41 and the last pixel column of the text is not lost.
    return TextSize{static_cast<std::int32_t>(std::ceil(metrics.width)),
                    static_cast<std::int32_t>(std::ceil(metrics.height))};
}

} // namespace Control
