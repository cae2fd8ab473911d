/*
 * Draws a check button as a text whose brush follows the state, in place of the base class's check
 * mark. The format is looked up once at construction and used at each paint to measure and draw.
 */
#include "control/CheckTextButtonControl.h"

#include "control/ControlPaint.h"
#include "resource/DrawingResource.h"
#include "window/StyleBrushList.h"

#include <algorithm>

namespace Control {

using Window::StyleBrushList;

CheckTextButtonControl::CheckTextButtonControl(Window::ControlArea& area)
    : CheckButtonControl(area, 0, 0, 0, 0), textFormat(textFormatList ? &(*textFormatList)[0] : nullptr)
{
}

CheckTextButtonControl::CheckTextButtonControl(Window::WindowControl& parent)
    : CheckButtonControl(parent, 0, 0, 0, 0), textFormat(textFormatList ? &(*textFormatList)[0] : nullptr)
{
}

void CheckTextButtonControl::drawContent()
{
    const TextSize size = measureText(*textFormat, text);
    // Width 100 and text 40 give an offset of 30. A text of 99 would give 0 and gets 2; a longer
    // one also starts at 2, so its beginning stays visible.
    const std::int32_t dx = std::max((unclippedRect.width - size.width) / 2, 2);
    const std::int32_t dy = std::max((unclippedRect.height - size.height) / 2, 2);
    drawText(text.c_str(), textFormat->get(), brush(checked ? StyleBrushList::Text : StyleBrushList::TextDisable), dx,
             dy, 0, 0);
}

} // namespace Control
