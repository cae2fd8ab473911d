#include "component/EffectItemIntegerControl.h"

#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "control/SliderSetting.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"

#include <cmath>

namespace Component {

namespace {

// What the layer range shows for 0: every layer below.
const wchar_t* const kAllLayersText = L"---";

} // namespace

EffectItemIntegerControl::EffectItemIntegerControl(Window::WindowControl& parent,
                                                   std::shared_ptr<Effect::EffectBase> owner,
                                                   Effect::EffectItemInteger& integerItem)
    : EffectItemIntegerControl(parent, std::move(owner), integerItem, false)
{
}

EffectItemIntegerControl::EffectItemIntegerControl(Window::WindowControl& parent,
                                                   std::shared_ptr<Effect::EffectBase> owner,
                                                   Effect::EffectItemInteger& integerItem, bool layerRange)
    : EffectItemControl(parent, std::move(owner), integerItem, SettingComponent::getItemPitch()),
      undoService(Undo::UndoService::current()),
      label(content, 0, 0, headerWidth, 0,
            Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, integerItem.name),
            Control::TextControl::Centre),
      slider(content, headerWidth + marginWidth, 0, 0, 0),
      layerRange_(layerRange)
{
    const Control::SliderSetting& options = Control::sliderSetting();
    slider.hideCursorWhileDragging = options.slideMouseHidden != 0;
    slider.hideButtons = options.sliderButtonHidden != 0;
    // The zero text before the range: setting the range formats the value,
    // and the edit's text with it.
    if (layerRange_)
        slider.unsetText = kAllLayersText;
    else if (integerItem.zeroText != nullptr)
        slider.unsetText = integerItem.zeroText;
    slider.setRange(integerItem.defaultValue, integerItem.minValue, integerItem.maxValue, 1.0);
    slider.onValueChanged = [this](Control::SliderInputControl& changed) { applySliderValue(changed.getValue()); };
    slider.onBeginChange = [this](Control::SliderInputControl&) { beginSliderEdit(); };
    slider.onEndChange = [this](Control::SliderInputControl&) { endSliderEdit(); };
    EffectSetting::joinBuildFocusGroup(slider.edit);
    slider.setValue(integerItem.value);
}

EffectItemIntegerControl::~EffectItemIntegerControl()
{
    slider.onValueChanged = nullptr;
    slider.onBeginChange = nullptr;
    slider.onEndChange = nullptr;
}

void EffectItemIntegerControl::updateValue()
{
    slider.setValue(item->value);
}

void EffectItemIntegerControl::beginSliderEdit()
{
    if (undoService == nullptr)
        return;
    undoService->beginUndo();
    if (!layerRange_) {
        undoService->pushEffectUpdate(owner);
        return;
    }
    if (settingWindow != nullptr && settingWindow->shownObject)
        undoService->pushObjectLayerRange(settingWindow->shownObject);
}

void EffectItemIntegerControl::applySliderValue(double value)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    const std::shared_ptr<Edit::Object> shown = settingWindow != nullptr ? settingWindow->shownObject : nullptr;
    // Halves away from zero.
    const auto rounded = static_cast<std::int32_t>(std::lround(value));
    Edit::UpdateSection scope(*edit);
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.object = shown;
    item->value = rounded;
    // The layer's ranges are read again when the scope closes, so the
    // timeline and the renderer see the new range at once; the layer
    // rebuild also drops a focus object that left the timeline.
    if (layerRange_ && shown && shown->layerIndex >= 0) {
        scope.updateLayer = true;
        scope.scene->getLayerSlot(shown->layerIndex).rangesNeeded = 1;
    }
}

void EffectItemIntegerControl::endSliderEdit()
{
    // Only items whose state changed are kept: a drag back to the start
    // value leaves no step.
    if (undoService != nullptr)
        undoService->commitUndo();
}

EffectItemLayerRangeControl::EffectItemLayerRangeControl(Window::WindowControl& parent,
                                                         std::shared_ptr<Effect::EffectBase> owner,
                                                         Effect::EffectItemInteger& rangeItem)
    : EffectItemIntegerControl(parent, std::move(owner), rangeItem, true)
{
}

} // namespace Component
