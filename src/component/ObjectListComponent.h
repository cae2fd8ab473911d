#pragma once

// The object list (section "Window.object.list"). So far it takes its place
// among the panes; the list follows with the main window panes.

#include "window/WindowClient.h"

namespace Component {

class ObjectListComponent : public Window::WindowClient {
public:
    // Enters the pane in the window service's pane list.
    ObjectListComponent();
    ~ObjectListComponent() override;
};

} // namespace Component
