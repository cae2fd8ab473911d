#include "component/SettingComponent.h"

#include "setting/SettingService.h"

namespace Component {

SettingComponent::SettingComponent()
    : Window::WindowClient("Window.setting", L""),
      binding_(std::make_unique<::System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni()))
{
}

SettingComponent::~SettingComponent() = default;

} // namespace Component
