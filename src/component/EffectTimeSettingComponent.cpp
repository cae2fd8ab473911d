#include "component/EffectTimeSettingComponent.h"

#include "component/PaneTitle.h"

namespace Component {

EffectTimeSettingComponent::EffectTimeSettingComponent()
    : Window::WindowClientRenderTarget(L"時間制御編集", "Window.setting.time",
                                       Window::defaultLayouts[Window::Layout::TimeEditor])
{
    contextMenu = true;
}

EffectTimeSettingComponent::~EffectTimeSettingComponent() = default;

void EffectTimeSettingComponent::procPaint()
{
    paintPaneTitle(*this);
}

} // namespace Component
