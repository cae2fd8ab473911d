#include "component/EffectColorPaletteControl.h"

namespace Component {

EffectColorPaletteControl::EffectColorPaletteControl(EffectColorSettingComponent& pane, Window::ControlArea& area)
    : WindowControlRenderTarget(area, 0, 0, 0, 0), owner(&pane)
{
}

void EffectColorPaletteControl::procPaint() {}

void EffectColorPaletteControl::setPalette(const std::wstring&) {}

void EffectColorPaletteControl::selectPalette() {}

} // namespace Component
