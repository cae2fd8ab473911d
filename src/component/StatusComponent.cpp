#include "component/StatusComponent.h"

namespace Component {

StatusComponent::StatusComponent() = default;

StatusComponent::~StatusComponent() = default;

} // namespace Component
