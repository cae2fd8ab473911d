/*
 * Paints a button in three layers, background, then icon, then frame, so that the frame ends up on
 * top. The brushes are chosen afresh on every paint from the framed flag, the two optional brushes
 * and the hover and pressed state.
 */
#include "control/IconButtonControl.h"

#include "control/ControlPaint.h"

namespace Control {

IconButtonControl::IconButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                                     std::int32_t height)
    : ButtonControl(area, x, y, width, height)
{
}

IconButtonControl::IconButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                                     std::int32_t height)
    : ButtonControl(parent, x, y, width, height)
{
}

void IconButtonControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;

    Platform::Brush* background = nullptr;
    // A flat button must not be filled with the state body brush: its icon is drawn in that brush
    // and would vanish against it.
    if (!framed && !iconBrush)
        background = backgroundBrush;
    else if (backgroundBrush && iconBrush && !hover && !pressed)
        background = backgroundBrush;
    else
        background = stateBodyBrush();
    // Null only for a flat button without a background brush, or when the state brush is null.
    if (background)
        fillRect(0, 0, w, h, background);

    if (icon) {
        Platform::Brush* iconColor = iconBrush ? iconBrush : framed ? textBrush() : stateBodyBrush();
        drawIcon(*icon, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), iconColor);
    }
    if (framed)
        drawFrame();
}

} // namespace Control
