/*
 * Keeps an on/off state, flips it on a click and paints it. The click path runs through
 * clickCallback, which setCheckCallback fills with a handler that inverts the state. procPaint
 * chooses one background brush, fills the body and then calls the virtual drawContent, so a
 * derived button replaces the mark and keeps the rest.
 */
#include "control/CheckButtonControl.h"

#include "control/ControlPaint.h"
#include "window/StyleBrushList.h"

#include <algorithm>

namespace Control {

using Window::StyleBrushList;

CheckButtonControl::CheckButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                                       std::int32_t height)
    : ButtonControl(area, x, y, width, height)
{
    takeDefaultBackground();
}

CheckButtonControl::CheckButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                                       std::int32_t width, std::int32_t height)
    : ButtonControl(parent, x, y, width, height)
{
    takeDefaultBackground();
}

void CheckButtonControl::takeDefaultBackground()
{
    if (styleBrushList)
        defaultBackground = styleBrushList->get(StyleBrushList::Grouping);
}

void CheckButtonControl::setCheckCallback(CheckCallback callback)
{
    checkCallback = std::move(callback);
    // Replaces a click callback set earlier. The handler reads checkCallback from the field at
    // each click, so assigning that field later takes effect too.
    clickCallback = [this](ButtonControl&) {
        checked = !checked;
        if (checkCallback)
            checkCallback(*this);
    };
}

void CheckButtonControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    Platform::Brush* background = nullptr;
    // Hover and press win over the provider; being on counts just for a framed button.
    if (hover || pressed || (framed && checked))
        background = stateBodyBrush();
    else if (backgroundProvider)
        background = backgroundProvider();
    else {
        if (!defaultBackground)
            defaultBackground = brush(StyleBrushList::Grouping);
        background = defaultBackground;
    }
    // A provider may return null: nothing is filled then.
    if (background)
        fillRect(0, 0, w, h, background);
    drawContent();
    if (framed)
        drawFrame();
}

void CheckButtonControl::drawContent()
{
    if (!checked)
        return;
    // A button of 40 by 20 gives s = 20: the mark runs from (4, 10) over (8, 15) to (16, 5), 2.2
    // thick.
    const float s = static_cast<float>(std::min(unclippedRect.width, unclippedRect.height));
    // The target takes absolute coordinates here, so the origin set by the PaintPass of procPaint
    // is added by hand.
    const float ox = static_cast<float>(originX);
    const float oy = static_cast<float>(originY);
    const Platform::PointF start{ox + 0.2f * s, oy + 0.5f * s};
    const Platform::PointF corner{ox + 0.4f * s, oy + 0.75f * s};
    const Platform::PointF end{ox + 0.8f * s, oy + 0.25f * s};
    const Platform::Brush& text = *brush(StyleBrushList::Text);
    target->drawLine(start, corner, text, 0.11f * s, nullptr);
    target->drawLine(corner, end, text, 0.11f * s, nullptr);
}

} // namespace Control
