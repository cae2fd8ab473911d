#pragma once

// The object list (section "Window.object.list"). So far it docks in the window
// and shows its title; the list follows with the main window panes.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "window/WindowClientRenderTarget.h"

namespace Component {

class ObjectListComponent : public Window::WindowClientRenderTarget,
                            public Edit::EditInstance,
                            public Event::EventInstance {
public:
    // Enters the pane in the window service's pane list.
    ObjectListComponent();
    ~ObjectListComponent() override;
    // Until the pane's own drawing: "Background" with the title at the top left.
    void procPaint() override;
};

} // namespace Component
