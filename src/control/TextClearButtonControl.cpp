/*
 * Draws a text with an optional background and runs a clear mark through two flags. Entering
 * decides whether the mark shows, moving tracks whether the pointer is over it, and a press acts
 * only when it is.
 */
#include "control/TextClearButtonControl.h"

#include "control/ControlPaint.h"
#include "control/VectorIcon.h"
#include "resource/DrawingResource.h"
#include "window/StyleBrushList.h"

namespace Control {

using Window::StyleBrushList;

TextClearButtonControl::TextClearButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y,
                                               std::int32_t width, std::int32_t height)
    : WindowControlRenderTarget(area, x, y, width, height), textFormat(textFormatList ? &(*textFormatList)[0] : nullptr)
{
}

TextClearButtonControl::TextClearButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                                               std::int32_t width, std::int32_t height)
    : WindowControlRenderTarget(parent, x, y, width, height),
      textFormat(textFormatList ? &(*textFormatList)[0] : nullptr)
{
}

void TextClearButtonControl::procMouseEnter()
{
    // The predicate is asked only on entering, so a change in its answer during the hover takes
    // effect at the next enter.
    if (clearCallback)
        showClear = !canClearPredicate || canClearPredicate();
    procPaint();
}

void TextClearButtonControl::procMouseLeave()
{
    if (clearCallback) {
        showClear = false;
        overClear = false;
        procPaint();
    }
}

void TextClearButtonControl::procMouseMove(std::int32_t x, std::int32_t)
{
    if (!showClear)
        return;
    // With width 200 and height 24 the limit is 178, two pixels left of the painted mark, which
    // starts at 180. The y position plays no part.
    const bool over = x >= unclippedRect.width - unclippedRect.height + 2;
    if (over != overClear) {
        overClear = over;
        procPaint();
    }
}

void TextClearButtonControl::procMouseDown(std::int32_t, std::int32_t)
{
    if (!overClear)
        return;
    // Both flags fall before the callback, so a repaint it causes already omits the mark, which
    // stays hidden until the next enter. The callback is called untested because the mark shows
    // only if one was set on entering; the owner must keep it set until then, and it must leave
    // this control alive for the repaint.
    showClear = false;
    overClear = false;
    clearCallback();
    procPaint();
}

void TextClearButtonControl::procMouseHover()
{
    if (hoverCallback)
        hoverCallback();
}

void TextClearButtonControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    // A provider may return null, which leaves the background unfilled.
    if (backgroundProvider)
        if (Platform::Brush* background = backgroundProvider())
            fillRect(0, 0, w, h, background);

    Platform::Brush* textColor = styleBrush(*this, StyleBrushList::Text);
    const TextSize size = measureText(*textFormat, text);
    drawText(text.c_str(), textFormat->get(), textColor, 0, (h - size.height) / 2, 0, 0);

    if (showClear) {
        // Painted after the text, so the mark covers the end of a long one. It is a square of side
        // h - 4: width 200 and height 24 give x 180 to 200 and y 2 to 22.
        const std::int32_t left = w - h + 4;
        fillRect(left, 2, w, h - 2,
                 styleBrush(*this, overClear ? StyleBrushList::ButtonBodyHover : StyleBrushList::ButtonBody));
        const float side = static_cast<float>(h - 4);
        drawIcon(IconClose, static_cast<float>(left), 2.0f, side, side, textColor);
        drawRect(left, 2, w, h - 2, styleBrush(*this, StyleBrushList::Border), 1, nullptr);
    }
}

} // namespace Control
