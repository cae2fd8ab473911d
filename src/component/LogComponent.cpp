#include "component/LogComponent.h"

#include "component/PaneTitle.h"

namespace Component {

LogComponent::LogComponent()
    : Window::WindowClientRenderTarget(L"ログ表示", "Window.log", Window::defaultLayouts[Window::Layout::Log])
{
    contextMenu = true;
}

LogComponent::~LogComponent() = default;

void LogComponent::procPaint()
{
    paintPaneTitle(*this);
}

} // namespace Component
