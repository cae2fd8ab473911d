#pragma once

// What a pane shows until it draws its own contents: its rectangle filled
// with "Background" and its title at (4, 4) in "Text", in the "Control"
// text format, so that the panes can be told apart.

namespace Window {
class WindowClientRenderTarget;
}

namespace Component {

void paintPaneTitle(Window::WindowClientRenderTarget& pane);

} // namespace Component
