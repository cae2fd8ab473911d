#pragma once

// The timeline pane (section "Window.edit"): layer headers, the object area
// and the time gauge. So far it takes its place among the panes; its drawing
// and editing follow with the main window panes.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "window/WindowClient.h"

namespace Component {

class EditComponent : public Edit::EditInstance, public Event::EventInstance, public Window::WindowClient {
public:
    // Enters the pane in the window service's pane list.
    EditComponent();
    ~EditComponent() override;
};

} // namespace Component
