#include "component/PreviewEditComponent.h"

#include "component/PaneTitle.h"

namespace Component {

PreviewEditComponent::PreviewEditComponent()
    : Window::WindowClientRenderTarget(L"プレビュー編集", "Window.preview",
                                       Window::defaultLayouts[Window::Layout::Preview])
{
    contextMenu = true;
}

PreviewEditComponent::~PreviewEditComponent() = default;

void PreviewEditComponent::procPaint()
{
    paintPaneTitle(*this);
}

} // namespace Component
