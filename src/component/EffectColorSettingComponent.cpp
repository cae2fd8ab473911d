#include "component/EffectColorSettingComponent.h"

namespace Component {

EffectColorSettingComponent::EffectColorSettingComponent() : Window::WindowClient("Window.setting.color", L"") {}

EffectColorSettingComponent::~EffectColorSettingComponent() = default;

} // namespace Component
