#pragma once

// The scene list (section "Window.scene.list", title "シーンリスト"). So far it
// takes its place among the panes; the list follows with the main window
// panes.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "window/WindowClient.h"

namespace Component {

class SceneListComponent : public Window::WindowClient, public Edit::EditInstance, public Event::EventInstance {
public:
    // Enters the pane in the window service's pane list.
    SceneListComponent();
    ~SceneListComponent() override;
};

} // namespace Component
