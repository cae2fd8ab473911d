#include "component/EffectColorCircleControl.h"

namespace Component {

EffectColorCircleControl::EffectColorCircleControl(EffectColorSettingComponent& pane, Window::ControlArea& area)
    : WindowControlRenderTarget(area, 0, 0, 0, 0), owner(&pane)
{
}

void EffectColorCircleControl::procPaint() {}

} // namespace Component
