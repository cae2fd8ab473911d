#include "component/EffectColorSettingComponent.h"

#include "component/PaneTitle.h"

namespace Component {

EffectColorSettingComponent::EffectColorSettingComponent()
    : Window::WindowClientRenderTarget(L"色設定", "Window.setting.color",
                                       Window::defaultLayouts[Window::Layout::ColorEditor])
{
    contextMenu = true;
}

EffectColorSettingComponent::~EffectColorSettingComponent() = default;

void EffectColorSettingComponent::procPaint()
{
    paintPaneTitle(*this);
}

} // namespace Component
