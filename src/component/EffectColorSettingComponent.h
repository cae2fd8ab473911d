#pragma once

// The colour editor (section "Window.setting.color"). So far it docks in the
// window and shows its title; the editor follows with the setting window.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "undo/UndoInstance.h"
#include "window/WindowClientRenderTarget.h"

namespace Component {

class EffectColorSettingComponent : public Window::WindowClientRenderTarget,
                                    public Edit::EditInstance,
                                    public Event::EventInstance,
                                    public Undo::UndoInstance {
public:
    // Enters the pane in the window service's pane list.
    EffectColorSettingComponent();
    ~EffectColorSettingComponent() override;
    // Until the pane's own drawing: "Background" with the title at the top left.
    void procPaint() override;
};

} // namespace Component
