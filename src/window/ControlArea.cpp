#include "window/ControlArea.h"

#include "window/WindowControl.h"

namespace Window {

ControlArea::ControlArea(const Rect* sourceRect, const Rect* clipRect, std::int32_t areaDepth)
    : depth(areaDepth), clip(clipRect), source(sourceRect)
{
    updateRect();
}

ControlArea::ControlArea(const WindowControl& ownerControl)
    : ControlArea(&ownerControl.unclippedRect, &ownerControl.clippedRect, ownerControl.depth)
{
    owner = &ownerControl;
}

void ControlArea::updateRect()
{
    if (source == nullptr)
        return;
    rect = Rect{source->x - originX, source->y - originY, source->width, source->height};
}

void ControlArea::updateLayout()
{
    updateRect();
    // By index and re-reading the size: a procMove may make or destroy
    // controls of this area, which would leave an iterator dangling.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        WindowControl* control = controls[i];
        control->updatePosition();
        control->procMove();
    }
}

} // namespace Window
