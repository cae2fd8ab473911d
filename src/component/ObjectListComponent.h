#pragma once

// The object list (section "Window.object.list"). So far it takes its place
// among the panes; the list follows with the main window panes.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "window/WindowClient.h"

namespace Component {

class ObjectListComponent : public Window::WindowClient, public Edit::EditInstance, public Event::EventInstance {
public:
    // Enters the pane in the window service's pane list.
    ObjectListComponent();
    ~ObjectListComponent() override;
};

} // namespace Component
