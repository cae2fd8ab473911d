#pragma once

// The time-curve editor (section "Window.setting.time"). So far it docks in the
// window and shows its title; the editor follows with the setting window.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "window/WindowClientRenderTarget.h"

namespace Component {

class EffectTimeSettingComponent : public Window::WindowClientRenderTarget,
                                   public Edit::EditInstance,
                                   public Event::EventInstance {
public:
    // Enters the pane in the window service's pane list.
    EffectTimeSettingComponent();
    ~EffectTimeSettingComponent() override;
    // Until the pane's own drawing: "Background" with the title at the top left.
    void procPaint() override;
};

} // namespace Component
