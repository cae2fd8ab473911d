/*
 * Shows the colour's red, green and blue as whole levels from 0 to 255 and writes a moved slider
 * back as a fraction. It does not touch the owner's hue, saturation or value itself but passes the
 * new colour to setColor before applying it.
 */
#include "component/EffectColorInputRGBControl.h"

#include "component/EffectColorSettingComponent.h"

#include <cmath>

namespace Component {

EffectColorInputRGBControl::EffectColorInputRGBControl(EffectColorSettingComponent& pane, Window::ControlArea& area,
                                                       std::int32_t height, std::int32_t marginWidth)
    : EffectColorInputBase(pane, area, height, marginWidth)
{
    const Media::ColorRgb8 bytes = Media::ColorHelper::toRGB8(pane.color);
    const std::uint8_t values[3] = {bytes.r, bytes.g, bytes.b};
    const wchar_t* letters[3] = {L"R", L"G", L"B"};
    for (std::size_t channel = 0; channel < 3; ++channel) {
        labels[channel].text = letters[channel];
        sliders[channel].setRange(values[channel], 0.0, 255.0, 1.0);
    }
    connect();
}

void EffectColorInputRGBControl::updateInput()
{
    const Media::ColorRgb8 bytes = Media::ColorHelper::toRGB8(owner->color);
    sliders[0].setValue(bytes.r);
    sliders[1].setValue(bytes.g);
    sliders[2].setValue(bytes.b);
    applySliderSetting();
}

void EffectColorInputRGBControl::onChannel(std::size_t channel, double sliderValue)
{
    // Working on a copy keeps the other two channels at their exact values instead of the rounded
    // levels their sliders show.
    Media::ColorF changed = owner->color;
    // Drops any decimals first, so 127.9 counts as 127 and gives about 0.498.
    const float level = static_cast<float>(std::trunc(sliderValue)) / 255.0f;
    float* channels[3] = {&changed.r, &changed.g, &changed.b};
    *channels[channel] = level;
    owner->setColor(changed);
    owner->applyColor();
}

} // namespace Component
