/*
 * Draws a text button whose right end holds a second mouse target, and routes that target's events
 * back to the button. procMove derives the target's rectangle and its enabled and visible flags
 * from iconBitmap, and procPaint reads the same rectangle to place the bitmap. After iconBitmap is
 * set or cleared, procMove has to run again before the hit test agrees with what is painted.
 */
#include "control/TextIconButtonControl.h"

#include "control/ControlPaint.h"
#include "resource/DrawingResource.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"

#include <algorithm>

namespace Control {

using Window::StyleBrushList;

// The base is constructed before rect, so it receives the address of a rectangle that is not yet
// initialised. procMove later moves the square by writing rect in place.
TextIconButtonControl::IconControl::IconControl(TextIconButtonControl& owner)
    : WindowMouse(&rect, kDepth), button(owner)
{
}

void TextIconButtonControl::IconControl::procMouseDown(std::int32_t, std::int32_t)
{
    if (button.iconClickCallback)
        button.iconClickCallback(button);
}

void TextIconButtonControl::IconControl::procMouseEnter()
{
    button.procPaint();
}

void TextIconButtonControl::IconControl::procMouseLeave()
{
    button.procPaint();
}

void TextIconButtonControl::IconControl::procMouseRelease()
{
    button.procPaint();
}

void TextIconButtonControl::IconControl::procMouseHover()
{
    if (!button.iconToolTipText.empty())
        Window::ToolTips::showAtCursor(button.iconToolTipText, -1);
}

TextIconButtonControl::TextIconButtonControl(Window::ControlArea& area, std::int32_t width, std::wstring buttonText)
    : ButtonControl(area, 0, 0, width, 0),
      textFormat(textFormatList ? &(*textFormatList)[0] : nullptr),
      text(std::move(buttonText))
{
    hideIconPart();
}

TextIconButtonControl::TextIconButtonControl(Window::WindowControl& parent, std::int32_t width, std::wstring buttonText)
    : ButtonControl(parent, 0, 0, width, 0),
      textFormat(textFormatList ? &(*textFormatList)[0] : nullptr),
      text(std::move(buttonText))
{
    hideIconPart();
}

void TextIconButtonControl::hideIconPart()
{
    // Nothing to click until the owner sets a bitmap and the button is placed.
    iconPart.enabled = false;
    iconPart.visible = false;
}

void TextIconButtonControl::procMove()
{
    const bool hasIcon = iconBitmap != nullptr;
    iconPart.enabled = hasIcon;
    // Without a bitmap the square belongs to the button: a disabled target
    // would otherwise shield it from the press.
    iconPart.visible = hasIcon;
    // The side is the visible height and the square ends at the visible right edge: a clippedRect
    // at x 10, 100 wide and 20 high, puts it at x 90, 20 by 20.
    iconPart.rect = {clippedRect.x + clippedRect.width - clippedRect.height, clippedRect.y, clippedRect.height,
                     clippedRect.height};
}

void TextIconButtonControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    fillRect(0, 0, w, h, stateBodyBrush());

    const TextSize size = measureText(*textFormat, text);
    // Centred over the whole button, icon square included, but never closer than 3 pixels to the
    // left edge: in a width of 100, a text 60 wide starts at 20 and one 98 wide at 3.
    const std::int32_t dx = std::max((w - size.width) / 2, 3);
    const std::int32_t dy = std::max((h - size.height) / 2, 3);
    drawText(text.c_str(), textFormat->get(), textBrush(), dx, dy, 0, 0);

    if (iconBitmap) {
        // The icon part's rectangle relative to the button.
        const std::int32_t ix = iconPart.rect.x - unclippedRect.x;
        const std::int32_t iy = iconPart.rect.y - unclippedRect.y;
        const std::int32_t iw = iconPart.rect.width;
        const std::int32_t ih = iconPart.rect.height;
        float opacity = 0.7f;
        if (iconPart.hover) {
            // The state colour has to go down before the bitmap, which would otherwise be covered.
            fillRect(ix, iy, ix + iw, iy + ih, brush(stateBodyColor(iconPart.enabled, iconPart.pressed, true)));
            opacity = 1.0f;
        }
        drawBitmap(iconBitmap, ix + 3, iy + 3, ix + iw - 3, iy + ih - 3, opacity);
    }
    drawFrame();
}

} // namespace Control
