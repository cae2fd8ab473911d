#pragma once

// The colour editor's H, S, V rows: the editor's kept hue × 360 (0 to 360)
// and saturation and value × 100 (0 to 100), one decimal each. They show
// the kept triple, not the colour's, so a grey keeps its hue. A change
// stores the triple (clamped to 0..1), sets the colour from it directly
// (not through setColor) and applies.

#include "component/EffectColorInputBase.h"

namespace Component {

class EffectColorInputHSVControl : public EffectColorInputBase {
public:
    EffectColorInputHSVControl(EffectColorSettingComponent& owner, Window::ControlArea& area, std::int32_t itemHeight,
                               std::int32_t margin);
    void updateInput() override;

protected:
    void onChannel(std::size_t channel, double sliderValue) override;
};

} // namespace Component
