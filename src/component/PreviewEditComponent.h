#pragma once

// The preview pane (section "Window.preview"): the rendered frame with its
// anchors, the player controls and the level meter. So far it takes its place
// among the panes; the preview follows with the main window panes.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "render/RenderInstance.h"
#include "window/WindowClient.h"

namespace Component {

class PreviewEditComponent : public Window::WindowClient,
                             public Edit::EditInstance,
                             public Event::EventInstance,
                             public Render::RenderInstance {
public:
    // Enters the pane in the window service's pane list.
    PreviewEditComponent();
    ~PreviewEditComponent() override;
};

} // namespace Component
