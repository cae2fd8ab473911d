#include "component/ExplorerComponent.h"

#include "component/PaneTitle.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Component {

ExplorerComponent::ExplorerComponent(std::int32_t index)
    : Window::WindowClientRenderTarget(
          fmt::format(L"メディアエクスプローラー:{}", index + 1), fmt::format("Window.explorer:{}", index + 1),
          Window::defaultLayouts[index == 0 ? Window::Layout::FirstExplorer : Window::Layout::FurtherExplorer]),
      index_(index)
{
    contextMenu = true;
}

ExplorerComponent::~ExplorerComponent() = default;

void ExplorerComponent::procPaint()
{
    paintPaneTitle(*this);
}

} // namespace Component
