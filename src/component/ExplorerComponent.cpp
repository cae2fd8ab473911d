#include "component/ExplorerComponent.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Component {

ExplorerComponent::ExplorerComponent(std::int32_t index)
    : Window::WindowClient(fmt::format("Window.explorer:{}", index + 1),
                           fmt::format(L"メディアエクスプローラー:{}", index + 1)),
      index_(index)
{
}

ExplorerComponent::~ExplorerComponent() = default;

} // namespace Component
