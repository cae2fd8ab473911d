#include "component/ObjectListComponent.h"

namespace Component {

ObjectListComponent::ObjectListComponent() : Window::WindowClient("Window.object.list", L"") {}

ObjectListComponent::~ObjectListComponent() = default;

} // namespace Component
