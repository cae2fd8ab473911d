/*
 * Ties three slider rows to the colour editor and leaves the meaning of each row to the derived
 * class. A derived constructor sets its letters and ranges and then calls connect; from then on a
 * slider change goes to onChannel with its row number. Begin and end of a change go straight to
 * the owner, whatever the row.
 */
#include "component/EffectColorInputBase.h"

#include "component/EffectColorSettingComponent.h"
#include "control/ControlPaint.h"
#include "control/SliderSetting.h"
#include "window/StyleBrushList.h"

#include <memory>

namespace Component {

// The initialisers depend on the order in which the members are declared: pitch is needed by the
// rows, ownArea by layout, and layout by the labels and sliders. With height 24 the rows sit at 0,
// 26 and 52 inside the layout.
EffectColorInputBase::EffectColorInputBase(EffectColorSettingComponent& pane, Window::ControlArea& area,
                                           std::int32_t height, std::int32_t marginWidth)
    : WindowControlRenderTarget(area, 0, 0, 0, 0),
      owner(&pane),
      itemHeight(height),
      margin(marginWidth),
      pitch(height + 2),
      ownArea(*this),
      layout(ownArea, 0, 2, 0, 0),
      labels{{Control::TextControl(layout, 0, 0, height, height, L"", Control::TextControl::Centre),
              Control::TextControl(layout, 0, pitch, height, height, L"", Control::TextControl::Centre),
              Control::TextControl(layout, 0, 2 * pitch, height, height, L"", Control::TextControl::Centre)}},
      sliders{{Control::SliderInputControl(layout, height, 0, 0, height),
               Control::SliderInputControl(layout, height, pitch, 0, height),
               Control::SliderInputControl(layout, height, 2 * pitch, 0, height)}}
{
}

// Called after the ranges are set, so the start values cannot reach onChannel. The callbacks hold
// this, so the panel must stay at its address while its sliders live.
void EffectColorInputBase::connect()
{
    auto ring = std::make_shared<Control::EditFocusGroup::Members>();
    for (std::size_t channel = 0; channel < sliders.size(); ++channel) {
        Control::SliderInputControl& slider = sliders[channel];
        slider.edit.setFocusGroup(ring);
        slider.onBeginChange = [this](Control::SliderInputControl&) { owner->beginColorChange(); };
        slider.onEndChange = [this](Control::SliderInputControl&) { owner->endColorChange(); };
        slider.onValueChanged = [this, channel](Control::SliderInputControl& changed) {
            onChannel(channel, changed.getValue());
        };
    }
    applySliderSetting();
}

void EffectColorInputBase::applySliderSetting()
{
    // The options are copied into each slider, so a changed setting shows only after this has run
    // again.
    const Control::SliderSetting& setting = Control::sliderSetting();
    for (Control::SliderInputControl& slider : sliders) {
        slider.alwaysShowButtons = true;
        slider.hideButtons = false;
        slider.hideCursorWhileDragging = setting.slideMouseHidden > 0;
        slider.showSliderCursor = setting.sliderCursorHidden <= 0;
    }
}

void EffectColorInputBase::procMove()
{
    ownArea.updateLayout();
}

void EffectColorInputBase::procPaint()
{
    if (target == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    if (unclippedRect.width <= 0 || unclippedRect.height <= 0)
        return;
    Control::PaintPass pass(*this);
    // Fills the whole area, so it has to come before the children.
    fillRect(0, 0, unclippedRect.width, unclippedRect.height,
             Control::styleBrush(*this, Window::StyleBrushList::Grouping));
    for (Window::WindowControl* control : ownArea.controls)
        control->procPaint();
}

} // namespace Component
