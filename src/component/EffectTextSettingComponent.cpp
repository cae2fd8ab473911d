#include "component/EffectTextSettingComponent.h"

namespace Component {

EffectTextSettingComponent::EffectTextSettingComponent() : Window::WindowClient("Window.setting.text", L"") {}

EffectTextSettingComponent::~EffectTextSettingComponent() = default;

} // namespace Component
