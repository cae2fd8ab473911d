#pragma once

// Pane painting shared by the panes. What a pane shows until it draws its
// own contents: its rectangle filled with "Background" and its title at
// (4, 4) in "Text", in the "Control" text format, so that the panes can be
// told apart. A pane made of controls paints them in one draw scope over
// its rectangle.

namespace Window {
class ControlArea;
class WindowClientRenderTarget;
} // namespace Window

namespace Component {

void paintPaneTitle(Window::WindowClientRenderTarget& pane);

// Paints every control of the pane's control area, in their order, unless
// the pane is hidden or has no target yet; with fillBackground the pane's
// rectangle is filled with "Background" first (for panes whose controls
// leave parts of it uncovered).
void paintPaneControls(Window::WindowClientRenderTarget& pane, Window::ControlArea& area, bool fillBackground = false);

} // namespace Component
