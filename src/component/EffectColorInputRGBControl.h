#pragma once

// The colour editor's R, G, B rows: the bytes of the editor's colour, 0 to
// 255 in steps of 1; a change sets the channel to trunc(value) / 255
// through the editor's setColor, then applies.

#include "component/EffectColorInputBase.h"

namespace Component {

class EffectColorInputRGBControl : public EffectColorInputBase {
public:
    EffectColorInputRGBControl(EffectColorSettingComponent& owner, Window::ControlArea& area, std::int32_t itemHeight,
                               std::int32_t margin);
    void updateInput() override;

protected:
    void onChannel(std::size_t channel, double sliderValue) override;
};

} // namespace Component
