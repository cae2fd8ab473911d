#pragma once

// The object setting window (section "Window.setting"): the focused object's
// effect chain, item by item. So far it takes its place among the panes and
// holds the section state the preview's anchors are coloured by: the section
// point it shows and its "SectionViewMode" (section "Window.setting" of the
// main ini: 0 no section display, 1 only between two points, 2 section
// display). The editing follows with the setting window.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "window/WindowClient.h"

#include <cstdint>
#include <memory>

namespace Component {

class SettingComponent : public Edit::EditInstance, public Event::EventInstance, public Window::WindowClient {
public:
    // Enters the pane in the window service's pane list and reads its
    // configuration from the main ini (when a setting service exists).
    SettingComponent();
    // Writes the configuration back.
    ~SettingComponent() override;

    // The section point shown: 0 the object's start, then each boundary, then
    // its end; -1 when none is shown.
    std::int32_t shownPoint = -1;
    std::int32_t sectionViewMode = 2;

private:
    ::System::Config config_{"Window.setting"};
    ::System::Config::Int sectionViewModeParameter_{config_, "SectionViewMode", &sectionViewMode, 2};
    // Declared last: reads the group when made, writes it when destroyed.
    std::unique_ptr<::System::Config::Binding> binding_;
};

} // namespace Component
