#pragma once

// The time-curve editor (section "Window.setting.time"). So far it takes its
// place among the panes; the editor follows with the setting window.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "window/WindowClient.h"

namespace Component {

class EffectTimeSettingComponent : public Window::WindowClient, public Edit::EditInstance, public Event::EventInstance {
public:
    // Enters the pane in the window service's pane list.
    EffectTimeSettingComponent();
    ~EffectTimeSettingComponent() override;
};

} // namespace Component
