/*
 * Keeps the value at the press as the base for the whole drag, so each move sets an absolute
 * result rather than adding to the last.
 */
#include "component/SliderButtonControl.h"

#include "window/ToolTips.h"
#include "window/WindowMouseService.h"

namespace Component {

void SliderButtonControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Window::WindowMouseService::Cursor143);
    else
        pressed = true;
    procPaint();
    Window::ToolTips::showAtControl(*this, getText());
    pressValue = getValue();
}

void SliderButtonControl::procMouseDrag(std::int32_t, std::int32_t dy)
{
    // Division truncates toward zero: dy = -7 gives +3, dy = 1 gives 0.
    setValue(pressValue, -(dy / 2));
    Window::ToolTips::showAtControl(*this, getText());
}

void SliderButtonControl::procMouseRelease()
{
    BitmapButtonControl::procMouseRelease();
    Window::ToolTips::hide();
}

} // namespace Component
