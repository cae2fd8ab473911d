#pragma once

// The preview pane (section "Window.preview"): the rendered frame with its
// anchors, the player controls and the level meter. So far it docks in the window
// and shows its title; the preview follows with the main window panes.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "render/RenderInstance.h"
#include "window/WindowClientRenderTarget.h"

namespace Component {

class PreviewEditComponent : public Window::WindowClientRenderTarget,
                             public Edit::EditInstance,
                             public Event::EventInstance,
                             public Render::RenderInstance {
public:
    // Enters the pane in the window service's pane list.
    PreviewEditComponent();
    ~PreviewEditComponent() override;
    // Until the pane's own drawing: "Background" with the title at the top left.
    void procPaint() override;
};

} // namespace Component
