#include "component/EditComponent.h"

#include "component/PaneTitle.h"

namespace Component {

EditComponent::EditComponent()
    : Window::WindowClientRenderTarget(L"レイヤー編集", "Window.edit", Window::defaultLayouts[Window::Layout::Timeline])
{
    contextMenu = true;
}

EditComponent::~EditComponent() = default;

void EditComponent::procPaint()
{
    paintPaneTitle(*this);
}

} // namespace Component
