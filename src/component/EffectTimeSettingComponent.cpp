#include "component/EffectTimeSettingComponent.h"

namespace Component {

EffectTimeSettingComponent::EffectTimeSettingComponent() : Window::WindowClient("Window.setting.time", L"") {}

EffectTimeSettingComponent::~EffectTimeSettingComponent() = default;

} // namespace Component
