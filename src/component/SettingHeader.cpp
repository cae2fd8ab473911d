#include "component/SettingHeader.h"

#include "control/ControlPaint.h"
#include "window/StyleBrushList.h"

namespace Component {

SettingHeader::SettingHeader(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height)
    : Window::WindowControlRenderTarget(area, x, y, width, height)
{
}

void SettingHeader::procPaint()
{
    if (target == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    Control::PaintPass pass(*this);
    fillRect(0, 0, unclippedRect.width, unclippedRect.height,
             Control::styleBrush(*this, Window::StyleBrushList::Background));
}

void SettingHeader::update()
{
    ++updateCount;
}

} // namespace Component
