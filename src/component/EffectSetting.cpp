#include "component/EffectSetting.h"

#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "window/StyleBrushList.h"

namespace Component {

Effect::EffectBase* EffectSettingSelect::selectedEffect = nullptr;

namespace {

// The title row: SettingItemHeight + 4.
std::int32_t titleRowHeight()
{
    return SettingComponent::getItemPitch() + 2;
}

std::wstring panelTitle(Effect::EffectBase& effect, Effect::EffectBase* output)
{
    if (output == nullptr)
        return effect.getDisplayName();
    return effect.getDisplayName() + L" [" + output->getDisplayName() + L"]";
}

} // namespace

EffectSetting::EffectSetting(SettingComponent& window, Window::ControlArea& area,
                             std::shared_ptr<Effect::EffectBase> effect)
    : EffectSetting(window, area, std::move(effect), nullptr)
{
}

EffectSetting::EffectSetting(SettingComponent& window, Window::ControlArea& area,
                             std::shared_ptr<Effect::EffectBase> input,
                             std::shared_ptr<Effect::EffectBase> outputEffect)
    : Window::WindowControlRenderTarget(area, 0, 0, 0, titleRowHeight()),
      settingWindow(&window),
      effect(std::move(input)),
      output(std::move(outputEffect)),
      headerHeight(titleRowHeight()),
      panelArea(&unclippedRect, &clippedRect, depth),
      body(panelArea, 0, 0, 0, 0),
      titleRow(body, 0, 0, 0, headerHeight),
      separator(titleRow, 0, 0, 0, 2),
      title(titleRow, 0, 2, 0, 0, panelTitle(*effect, this->output.get()), Control::TextControl::LeftEllipsis)
{
    build();
}

EffectSetting::~EffectSetting()
{
    itemControls.clear();
    if (selected && selectedEffect == effect.get())
        selectedEffect = nullptr;
}

void EffectSetting::build()
{
    // The title starts after the room the fold button will take.
    title.relativeRect.x = headerHeight - 2;
    effect->updateItemVisibility();
    createItemControls();
    effect->setupSetting(*this);
}

void EffectSetting::createItemControls()
{
    itemControls.clear();
    if (effect->hide)
        return;
    buildFocusGroup().reset();
    auto append = [this](const std::shared_ptr<Effect::EffectBase>& owner) {
        for (Effect::EffectItem* item : owner->items) {
            if (item == nullptr)
                continue;
            if (std::shared_ptr<EffectItemBaseControl> control = item->createControl(&body, owner))
                itemControls.push_back(std::move(control));
        }
    };
    if (output)
        append(output);
    append(effect);
    buildFocusGroup().reset();
}

std::shared_ptr<Control::EditFocusGroup::Members>& EffectSetting::buildFocusGroup()
{
    static std::shared_ptr<Control::EditFocusGroup::Members> group;
    return group;
}

EffectItemBaseControl* EffectSetting::findItemControl(const Effect::EffectItem* item) const
{
    for (const std::shared_ptr<EffectItemBaseControl>& control : itemControls) {
        if (control->getItem() == item)
            return control.get();
    }
    return nullptr;
}

void EffectSetting::updateHeaderState()
{
    // The title shows a disabled effect in the disabled text colour.
    title.textBrush = (effect->disable && styleBrushList != nullptr)
                          ? styleBrushList->get(Window::StyleBrushList::TextDisable)
                          : nullptr;
}

void EffectSetting::procPaint()
{
    if (target == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    separator.fillBrush = styleBrushList->get(Window::StyleBrushList::Background);
    Control::PaintPass pass(*this);
    fillRect(0, 0, unclippedRect.width, unclippedRect.height,
             Control::styleBrush(*this,
                                 selected ? Window::StyleBrushList::GroupingSelect : Window::StyleBrushList::Grouping));
    for (Window::WindowControl* control : panelArea.controls)
        control->procPaint();
}

void EffectSetting::procMove()
{
    panelArea.updateLayout();
}

} // namespace Component
