#pragma once

// The text editor (section "Window.setting.text"). So far it docks in the window
// and shows its title; the editor follows with the setting window.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "window/WindowClientRenderTarget.h"

namespace Component {

class EffectTextSettingComponent : public Window::WindowClientRenderTarget,
                                   public Edit::EditInstance,
                                   public Event::EventInstance {
public:
    // Enters the pane in the window service's pane list.
    EffectTextSettingComponent();
    ~EffectTextSettingComponent() override;
    // Until the pane's own drawing: "Background" with the title at the top left.
    void procPaint() override;
};

} // namespace Component
