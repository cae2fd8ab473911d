#pragma once

// The text editor (section "Window.setting.text"). So far it takes its place
// among the panes; the editor follows with the setting window.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "window/WindowClient.h"

namespace Component {

class EffectTextSettingComponent : public Window::WindowClient, public Edit::EditInstance, public Event::EventInstance {
public:
    // Enters the pane in the window service's pane list.
    EffectTextSettingComponent();
    ~EffectTextSettingComponent() override;
};

} // namespace Component
