#include "component/LogComponent.h"

namespace Component {

LogComponent::LogComponent() : Window::WindowClient("Window.log", L"") {}

LogComponent::~LogComponent() = default;

} // namespace Component
