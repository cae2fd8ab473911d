#pragma once

// The colour editor (section "Window.setting.color"). So far it takes its
// place among the panes; the editor follows with the setting window.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "undo/UndoInstance.h"
#include "window/WindowClient.h"

namespace Component {

class EffectColorSettingComponent : public Window::WindowClient,
                                    public Edit::EditInstance,
                                    public Event::EventInstance,
                                    public Undo::UndoInstance {
public:
    // Enters the pane in the window service's pane list.
    EffectColorSettingComponent();
    ~EffectColorSettingComponent() override;
};

} // namespace Component
