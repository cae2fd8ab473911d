#pragma once

// The colour editor (section "Window.setting.color"). So far it takes its
// place among the panes; the editor follows with the setting window.

#include "window/WindowClient.h"

namespace Component {

class EffectColorSettingComponent : public Window::WindowClient {
public:
    // Enters the pane in the window service's pane list.
    EffectColorSettingComponent();
    ~EffectColorSettingComponent() override;
};

} // namespace Component
