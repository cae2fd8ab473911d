#pragma once

// The object setting window (section "Window.setting"): the focused object's
// effect chain, item by item. So far it takes its place among the panes; the
// editing follows with the setting window.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "window/WindowClient.h"

namespace Component {

class SettingComponent : public Edit::EditInstance, public Event::EventInstance, public Window::WindowClient {
public:
    // Enters the pane in the window service's pane list.
    SettingComponent();
    ~SettingComponent() override;
};

} // namespace Component
