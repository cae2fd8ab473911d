#pragma once

// The colour editor's hue circle. So far an empty control at its rectangle
// that keeps the hue its image was made for (-1: the image is stale, as
// after a change of the circle's angle); the ring and the square follow.

#include "window/WindowControlRenderTarget.h"

namespace Component {

class EffectColorSettingComponent;

class EffectColorCircleControl : public Window::WindowControlRenderTarget {
public:
    EffectColorCircleControl(EffectColorSettingComponent& owner, Window::ControlArea& area);

    // Nothing to draw yet: the pane's "Grouping" shows through.
    void procPaint() override;

    EffectColorSettingComponent* owner;
    // The hue the image was made for; -1 marks it stale.
    float imageHue = -1.0f;
};

} // namespace Component
