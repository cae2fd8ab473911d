#include "component/EditComponent.h"

namespace Component {

EditComponent::EditComponent() : Window::WindowClient("Window.edit", L"") {}

EditComponent::~EditComponent() = default;

} // namespace Component
