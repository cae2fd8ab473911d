#include "component/SceneListComponent.h"

namespace Component {

SceneListComponent::SceneListComponent() : Window::WindowClient("Window.scene.list", L"シーンリスト") {}

SceneListComponent::~SceneListComponent() = default;

} // namespace Component
