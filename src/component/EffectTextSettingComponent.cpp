#include "component/EffectTextSettingComponent.h"

#include "component/PaneTitle.h"

namespace Component {

EffectTextSettingComponent::EffectTextSettingComponent()
    : Window::WindowClientRenderTarget(L"テキスト編集", "Window.setting.text",
                                       Window::defaultLayouts[Window::Layout::TextEditor])
{
    contextMenu = true;
}

EffectTextSettingComponent::~EffectTextSettingComponent() = default;

void EffectTextSettingComponent::procPaint()
{
    paintPaneTitle(*this);
}

} // namespace Component
