/*
 * Maps three sliders to the hue, saturation and value that the owner keeps as fractions, and back.
 * The owner's triple is the source for reloading, and each change writes the triple and the colour
 * together so that they agree.
 */
#include "component/EffectColorInputHSVControl.h"

#include "component/EffectColorSettingComponent.h"

#include <algorithm>

namespace Component {

EffectColorInputHSVControl::EffectColorInputHSVControl(EffectColorSettingComponent& pane, Window::ControlArea& area,
                                                       std::int32_t height, std::int32_t marginWidth)
    : EffectColorInputBase(pane, area, height, marginWidth)
{
    // The start values are worked out from the colour; updateInput later replaces them with the
    // owner's triple.
    const Media::ColorHsv hsv = Media::ColorHelper::rgbToHsv(pane.color);
    labels[0].text = L"H";
    labels[1].text = L"S";
    labels[2].text = L"V";
    sliders[0].setRange(hsv.h * 360.0, 0.0, 360.0, 0.1);
    sliders[1].setRange(hsv.s * 100.0, 0.0, 100.0, 0.1);
    sliders[2].setRange(hsv.v * 100.0, 0.0, 100.0, 0.1);
    connect();
}

void EffectColorInputHSVControl::updateInput()
{
    sliders[0].setValue(owner->hue * 360.0);
    sliders[1].setValue(owner->saturation * 100.0);
    sliders[2].setValue(owner->value * 100.0);
    applySliderSetting();
}

void EffectColorInputHSVControl::onChannel(std::size_t channel, double sliderValue)
{
    float triple[3] = {owner->hue, owner->saturation, owner->value};
    const double scale = channel == 0 ? 360.0 : 100.0;
    // Only the moved channel is replaced: a hue of 180 becomes 0.5, a saturation of 25 becomes
    // 0.25. A hue of 360 is kept as 1 and does not wrap to 0.
    triple[channel] = std::clamp(static_cast<float>(sliderValue / scale), 0.0f, 1.0f);
    owner->hue = triple[0];
    owner->saturation = triple[1];
    owner->value = triple[2];
    owner->color = Media::ColorHelper::hsvToRgb(Media::ColorHsv{triple[0], triple[1], triple[2]});
    owner->color.a = 1.0f;
    owner->applyColor();
}

} // namespace Component
