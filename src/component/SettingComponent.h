#pragma once

// The object setting window (section "Window.setting"): the focused object's
// effect chain, item by item. So far it docks in the window and shows its title and
// holds the section state the preview's anchors are coloured by: the section
// point it shows and its "SectionViewMode" (section "Window.setting" of the
// main ini: 0 no section display, 1 only between two points, 2 section
// display), and what a click on a section anchor changes: the object shown,
// the shown section point, the item redraw, the section gauge and the
// section listeners (hub list 4). Its changes only ask for a repaint; the
// window paints them in its next paint pass. The editing follows with the
// setting window. While it exists, current() reaches it.

#include "control/SliderSetting.h"
#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "window/WindowClientRenderTarget.h"

#include <cstdint>
#include <memory>

namespace Edit {
class Object;
}

namespace Component {

class SettingComponent : public Edit::EditInstance,
                         public Event::EventInstance,
                         public Window::WindowClientRenderTarget {
public:
    // Enters the pane in the window service's pane list and reads its
    // configuration from the main ini (when a setting service exists).
    SettingComponent();
    // Writes the configuration back.
    ~SettingComponent() override;
    // Until the pane's own drawing: "Background" with the title at the top left.
    void procPaint() override;

    // The setting window that exists now, or null.
    static SettingComponent* current();

    // Makes the section point of the shown object nearest to frame the shown
    // one (the first of two equally near); true when that changed the shown
    // point. Nothing without a shown object.
    bool updateSectionPosition(std::int32_t frame);
    // The item controls show the shown point's values at the next paint.
    void redrawItems();
    // The section gauge shows frame from the next paint on.
    void setSectionGauge(std::int32_t frame);
    // Calls the section listeners (hub list 4) with the shown point.
    void notifySectionListeners(std::int32_t point);

    // The object whose effects the window shows; empty for none.
    std::shared_ptr<Edit::Object> shownObject;
    std::int32_t sectionGaugeFrame = 0;
    // Set by redrawItems, cleared by the paint that redraws them.
    bool itemsOutdated = false;
    // Repaints asked for since the window was made.
    std::int32_t repaintRequests = 0;

    // The section point shown: 0 the object's start, then each boundary, then
    // its end; -1 when none is shown.
    std::int32_t shownPoint = -1;
    std::int32_t sectionViewMode = 2;

private:
    ::System::Config config_{"Window.setting"};
    ::System::Config::Int sectionViewModeParameter_{config_, "SectionViewMode", &sectionViewMode, 2};
    // The slider options (section "Setting"), kept in the record the slider
    // inputs read.
    ::System::Config settingConfig_{"Setting"};
    ::System::Config::Int slideMouseHiddenParameter_{settingConfig_, "SlideMouseHidden",
                                                     &Control::sliderSetting().slideMouseHidden, 0};
    ::System::Config::Int sliderButtonHiddenParameter_{settingConfig_, "SliderButtonHidden",
                                                       &Control::sliderSetting().sliderButtonHidden, 0};
    ::System::Config::Int sliderCursorHiddenParameter_{settingConfig_, "SliderCursorHidden",
                                                       &Control::sliderSetting().sliderCursorHidden, 0};
    ::System::Config::Int sliderMoveModeParameter_{settingConfig_, "SliderMoveMode",
                                                   &Control::sliderSetting().sliderMoveMode, 1};
    ::System::Config::Int sliderMoveRatioParameter_{settingConfig_, "SliderMoveRatio",
                                                    &Control::sliderSetting().sliderMoveRatio, 100};
    ::System::Config::Int sliderDirectMoveParameter_{settingConfig_, "SliderDirectMove",
                                                     &Control::sliderSetting().sliderDirectMove, 0};
    // Declared last: read their groups when made, write them when destroyed.
    std::unique_ptr<::System::Config::Binding> binding_;
    std::unique_ptr<::System::Config::Binding> settingBinding_;
};

} // namespace Component
