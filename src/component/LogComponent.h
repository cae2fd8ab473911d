#pragma once

// The log pane (section "Window.log"): shows the logger's view buffer. So far
// it takes its place among the panes; showing the lines follows with the main
// window panes.

#include "window/WindowClient.h"

namespace Component {

class LogComponent : public Window::WindowClient {
public:
    // Enters the pane in the window service's pane list.
    LogComponent();
    ~LogComponent() override;
};

} // namespace Component
