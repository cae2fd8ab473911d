#include "component/SettingComponent.h"

namespace Component {

SettingComponent::SettingComponent() : Window::WindowClient("Window.setting", L"") {}

SettingComponent::~SettingComponent() = default;

} // namespace Component
