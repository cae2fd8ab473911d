#include "component/LevelMeterControl.h"

#include "window/StyleBrushList.h"

namespace Component {

LevelMeterControl::LevelMeterControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                                     std::int32_t height)
    : Window::WindowControlRenderTarget(area, x, y, width, height)
{
}

void LevelMeterControl::setRecord(const LevelRecord& next)
{
    record = next;
    procPaint();
}

void LevelMeterControl::reset()
{
    record.left = {};
    record.right = {};
    procPaint();
}

void LevelMeterControl::procPaint()
{
    ++paintCount;
    if (!visible || unclippedRect.width < 1 || unclippedRect.height < 1 || target == nullptr)
        return;
    const Media::RenderTarget::DrawScope scope =
        beginDraw(unclippedRect.x, unclippedRect.y, unclippedRect.x + unclippedRect.width,
                  unclippedRect.y + unclippedRect.height, true);
    if (styleBrushList != nullptr)
        fillArea(styleBrushList->get(Window::StyleBrushList::Background));
}

} // namespace Component
