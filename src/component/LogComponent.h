#pragma once

// The log pane (section "Window.log"): shows the logger's view buffer. So far
// it docks in the window and shows its title; showing the lines follows with the main
// window panes.

#include "window/WindowClientRenderTarget.h"

namespace Component {

class LogComponent : public Window::WindowClientRenderTarget {
public:
    // Enters the pane in the window service's pane list.
    LogComponent();
    ~LogComponent() override;
    // Until the pane's own drawing: "Background" with the title at the top left.
    void procPaint() override;
};

} // namespace Component
