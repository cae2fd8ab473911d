#include "component/PreviewEditComponent.h"

namespace Component {

PreviewEditComponent::PreviewEditComponent() : Window::WindowClient("Window.preview", L"") {}

PreviewEditComponent::~PreviewEditComponent() = default;

} // namespace Component
