/*
 * Paints a label in layers: optional background, text, then optional frame. The text is measured
 * on each paint and placed by the alignment mode, with an inset when a frame brush is set. The
 * full constructors also take the control out of mouse targeting, and the short ones delegate to
 * them.
 */
#include "control/TextControl.h"

#include "control/ControlPaint.h"
#include "resource/DrawingResource.h"
#include "window/StyleBrushList.h"

#include <algorithm>
#include <cmath>

namespace Control {

namespace {

// Without a list the format is null; otherwise it points into the list, whose first entry must
// outlive its use here.
Resource::TextFormat* textControlFormat(Resource::TextFormatList* list)
{
    return list ? &(*list)[0] : nullptr;
}

} // namespace

TextControl::TextControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, std::wstring labelText, std::int32_t mode)
    : WindowControlRenderTarget(area, x, y, width, height),
      text(std::move(labelText)),
      alignmentMode(mode),
      textFormat(textControlFormat(textFormatList))
{
    // Not a mouse target: presses fall through to what lies beneath.
    leaveTargetList();
}

TextControl::TextControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, std::wstring labelText, std::int32_t mode)
    : WindowControlRenderTarget(parent, x, y, width, height),
      text(std::move(labelText)),
      alignmentMode(mode),
      textFormat(textControlFormat(textFormatList))
{
    // Not a mouse target: presses fall through to what lies beneath.
    leaveTargetList();
}

// Delegating also runs the other constructor's body, so this label leaves the target list too.
TextControl::TextControl(Window::ControlArea& area, std::int32_t x, std::int32_t width, std::wstring labelText)
    : TextControl(area, x, 0, width, 0, std::move(labelText), Left)
{
}

TextControl::TextControl(Window::WindowControl& parent, std::int32_t x, std::int32_t width, std::wstring labelText)
    : TextControl(parent, x, 0, width, 0, std::move(labelText), Left)
{
}

void TextControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;

    Platform::TextFormat* format = textFormat->get();
    Resource::TextLayout layout;
    layout.resource = Resource::TextLayout::create(format, text.c_str(), text.size());
    const Platform::TextMetrics metrics = layout.getMetrics();
    const auto textW = static_cast<std::int32_t>(std::ceil(metrics.width));
    const auto textH = static_cast<std::int32_t>(std::ceil(metrics.height));

    // Matches the frame's thickness of 2. The inset is added after centring: h 24 and textH 16
    // give a dy of 4, or 6 with a frame.
    const std::int32_t inset = frameBrush != nullptr ? 2 : 0;
    std::int32_t dx = inset;
    std::int32_t dy = inset;
    std::int32_t boxWidth = 0; // 0: the layout reaches to the control's right edge
    switch (alignmentMode) {
    case Left:
        dy = inset + (h - textH) / 2;
        break;
    case Centre:
        // No minimum applies here: without a frame, w 50 and textW 80 give -15, so a wide text
        // begins left of the control.
        dx = inset + (w - textW) / 2;
        dy = inset + (h - textH) / 2;
        break;
    case LeftEllipsis:
        layout.setTrimming(w - 4, textFormat->getTrimmingSign());
        // A width of 0 means no box to the drawing call, so a control too narrow for one has to
        // skip the drawing below instead of passing 0.
        boxWidth = std::max(w - 4, 0);
        dy = inset + (h - textH) / 2;
        break;
    default:
        break;
    }

    if (backgroundBrush != nullptr)
        fillRect(0, 0, w, h, backgroundBrush);
    // The style brush is looked up on each paint, and a brush set by the owner takes precedence
    // over it.
    Platform::Brush* brush = textBrush ? textBrush : styleBrush(*this, Window::StyleBrushList::Text);
    const std::wstring shown = layout.resource->displayText();
    // Mode 2 clips to its layout box, w - 4 wide: nothing fits in a control
    // narrower than 5.
    if (alignmentMode != LeftEllipsis || boxWidth > 0)
        drawText(shown.c_str(), format, brush, dx, dy, boxWidth, 0);
    // Drawn last so that the frame lies over the background and any text reaching the edge.
    if (frameBrush != nullptr)
        drawRect(0, 0, w, h, frameBrush, 2, nullptr);
}

} // namespace Control
