#pragma once

// The colour editor's palette of 64 cells. So far an empty control at its
// rectangle: choosing and selecting palettes do nothing yet.

#include "window/WindowControlRenderTarget.h"

#include <string>

namespace Component {

class EffectColorSettingComponent;

class EffectColorPaletteControl : public Window::WindowControlRenderTarget {
public:
    EffectColorPaletteControl(EffectColorSettingComponent& owner, Window::ControlArea& area);

    void procPaint() override;
    // Shows the palette named name (nothing yet).
    void setPalette(const std::wstring& name);
    // The menu of palettes (nothing yet).
    void selectPalette();

    EffectColorSettingComponent* owner;
};

} // namespace Component
