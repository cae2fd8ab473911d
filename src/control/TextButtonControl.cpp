/*
 * Paints a text button by measuring the text anew on each paint, placing it by the alignment mode
 * and drawing it between the body fill and the frame. The constructors differ in the rectangle,
 * text and mode they set. Each takes the text format once, and painting later reads it through
 * that stored pointer.
 */
#include "control/TextButtonControl.h"

#include "control/ControlPaint.h"
#include "resource/DrawingResource.h"
#include "window/StyleBrushList.h"

#include <algorithm>
#include <cmath>

namespace Control {

namespace {

// A null list gives a null format. Otherwise the address of the list's first entry is kept, so
// that entry must stay in place while the button uses it.
Resource::TextFormat* controlFormat(Resource::TextFormatList* list)
{
    return list ? &(*list)[0] : nullptr;
}

} // namespace

TextButtonControl::TextButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                                     std::int32_t height, std::int32_t mode)
    : ButtonControl(area, x, y, width, height), textFormat(controlFormat(textFormatList)), alignmentMode(mode)
{
}

TextButtonControl::TextButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                                     std::int32_t height, std::int32_t mode)
    : ButtonControl(parent, x, y, width, height), textFormat(controlFormat(textFormatList)), alignmentMode(mode)
{
}

TextButtonControl::TextButtonControl(Window::ControlArea& area, std::int32_t width, std::wstring buttonText)
    : ButtonControl(area, 0, 0, width, 0), textFormat(controlFormat(textFormatList)), text(std::move(buttonText))
{
}

TextButtonControl::TextButtonControl(Window::WindowControl& parent, std::int32_t width, std::wstring buttonText)
    : ButtonControl(parent, 0, 0, width, 0), textFormat(controlFormat(textFormatList)), text(std::move(buttonText))
{
}

TextButtonControl::TextButtonControl(Window::ControlArea& area)
    : ButtonControl(area, 0, 0, 0, 0), textFormat(controlFormat(textFormatList))
{
}

TextButtonControl::TextButtonControl(Window::WindowControl& parent)
    : ButtonControl(parent, 0, 0, 0, 0), textFormat(controlFormat(textFormatList))
{
}

void TextButtonControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    fillRect(0, 0, w, h, stateBodyBrush());

    Platform::TextFormat* format = textFormat->get();
    Resource::TextLayout layout;
    layout.resource = Resource::TextLayout::create(format, text.c_str(), text.size());
    const Platform::TextMetrics metrics = layout.getMetrics();
    // Rounded up so that the whole-pixel size is never smaller than the text: 40.2 becomes 41.
    const auto textW = static_cast<std::int32_t>(std::ceil(metrics.width));
    const auto textH = static_cast<std::int32_t>(std::ceil(metrics.height));

    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t boxWidth = 0; // 0: the layout reaches past the button
    switch (alignmentMode) {
    case Centre:
        dx = (w - textW) / 2;
        dy = (h - textH) / 2;
        break;
    case LeftWithMark:
        // The left margin grows with the text: a height of 24 gives 4, while heights below 18 fall
        // under the minimum of 3 applied below.
        dx = textH / 6;
        dy = (h - textH) / 2;
        break;
    case CentreEllipsis:
        // Centred by the width measured before the cut.
        layout.setTrimming(w - 4, textFormat->getTrimmingSign());
        boxWidth = std::max(w - 4, 0);
        dx = (w - textW) / 2;
        dy = (h - textH) / 2;
        break;
    default:
        break;
    }
    // A text too wide for centring gives a negative offset: w 50 and textW 80 give -15, raised to
    // 3 so that the beginning of the text stays visible. An unlisted mode arrives with 0, 0 and
    // starts at 3, 3.
    dx = std::max(dx, 3);
    dy = std::max(dy, 3);
    // Read after the switch, because mode 2 sets its trimming on the layout there.
    const std::wstring shown = layout.resource->displayText();
    // Mode 2 clips to its layout box, w - 4 wide (nothing fits in a button
    // narrower than 5); the others clip at the button's own edge (width 0).
    if (alignmentMode != CentreEllipsis || boxWidth > 0)
        drawText(shown.c_str(), format, textBrush(), dx, dy, boxWidth, 0);

    if (alignmentMode == LeftWithMark) {
        // The drop-down mark, always in "Text", disabled or not.
        const float s = static_cast<float>(textH) / 5.0f;
        const float r = static_cast<float>(w) - static_cast<float>(textH) * 0.25f;
        const float m = static_cast<float>(h) * 0.5f;
        // Three corners of a triangle pointing down, 3s wide and 2s high. With w 100, h 24 and
        // textH 20, s is 4, r is 95 and m is 12, giving (95, 8), (83, 8) and (89, 16).
        const float mark[] = {r, m - s, r - 3.0f * s, m - s, r - 1.5f * s, m + s};
        fillPath(mark, brush(Window::StyleBrushList::Text));
    }
    drawFrame();
}

} // namespace Control
