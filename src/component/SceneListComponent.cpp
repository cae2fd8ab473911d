#include "component/SceneListComponent.h"

#include "component/PaneTitle.h"

namespace Component {

SceneListComponent::SceneListComponent()
    : Window::WindowClientRenderTarget(L"シーンリスト", "Window.scene.list",
                                       Window::defaultLayouts[Window::Layout::SceneList])
{
    contextMenu = true;
}

SceneListComponent::~SceneListComponent() = default;

void SceneListComponent::procPaint()
{
    paintPaneTitle(*this);
}

} // namespace Component
