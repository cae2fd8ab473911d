#pragma once

// The common part of the colour editor's two row panels: three rows, each a
// square label with the channel's letter and a slider input from the label
// to the right edge (row pitch item height + 2, the rows 2 pixels down).
// Every value change writes the colour at once through the editor; a press
// on a slider or its step buttons brackets one undo step. The three edits
// share one Tab ring. updateInput reloads the values without callbacks and
// copies the setting window's slider options again.

#include "control/LayoutControl.h"
#include "control/SliderInputControl.h"
#include "control/TextControl.h"
#include "edit/EditInstance.h"
#include "window/ControlArea.h"
#include "window/WindowControlRenderTarget.h"

#include <array>
#include <cstdint>

namespace Component {

class EffectColorSettingComponent;

class EffectColorInputBase : public Window::WindowControlRenderTarget, public Edit::EditInstance {
public:
    EffectColorInputBase(EffectColorSettingComponent& owner, Window::ControlArea& area, std::int32_t itemHeight,
                         std::int32_t margin);

    // "Grouping", then every child, in one pass (only with a positive size).
    void procPaint() override;
    void procMove() override;
    // Reloads the three values from the editor.
    virtual void updateInput() = 0;

    // The slider options of the setting window: the step buttons always
    // show; a slide hides the pointer with "SlideMouseHidden"; the value
    // mark shows unless "SliderCursorHidden".
    void applySliderSetting();

    EffectColorSettingComponent* owner;
    std::int32_t itemHeight;
    std::int32_t margin;
    std::int32_t pitch;
    Window::ControlArea ownArea;
    Control::LayoutControl layout;
    std::array<Control::TextControl, 3> labels;
    std::array<Control::SliderInputControl, 3> sliders;

protected:
    // Connects the sliders: the undo bracket and onChannel for the value.
    void connect();
    virtual void onChannel(std::size_t channel, double sliderValue) = 0;
};

} // namespace Component
