#include "component/ObjectListComponent.h"

#include "component/PaneTitle.h"

namespace Component {

ObjectListComponent::ObjectListComponent()
    : Window::WindowClientRenderTarget(L"オブジェクトリスト", "Window.object.list",
                                       Window::defaultLayouts[Window::Layout::ObjectList])
{
    contextMenu = true;
}

ObjectListComponent::~ObjectListComponent() = default;

void ObjectListComponent::procPaint()
{
    paintPaneTitle(*this);
}

} // namespace Component
