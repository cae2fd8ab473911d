#pragma once

// The timeline pane (section "Window.edit"): layer headers, the object area
// and the time gauge. So far it docks in the window and shows its title; its drawing
// and editing follow with the main window panes.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "window/WindowClientRenderTarget.h"

namespace Component {

class EditComponent : public Edit::EditInstance, public Event::EventInstance, public Window::WindowClientRenderTarget {
public:
    // Enters the pane in the window service's pane list.
    EditComponent();
    ~EditComponent() override;
    // Until the pane's own drawing: "Background" with the title at the top left.
    void procPaint() override;
};

} // namespace Component
