#pragma once

// The object setting window "オブジェクト設定" (placement in section
// "Window.setting"): the effect chain of one object, the shown object, as a
// vertical list of effect panels (EffectSetting) under a fixed header row
// (SettingHeader), with a scroll bar at the right edge. It follows the focus
// object of the current scene, the cursor frame and every edit:
//
// - hub lists: the cursor frame (setFrame), the focus object (setObject),
//   the current scene (setObject with its focus, then setFrame) and the
//   changed objects (onObjectChanged);
// - an edit scope's closing (refresh): its effect-chain flag drops the
//   panels, which the next object-changed call rebuilds; its section flag
//   marks the section state stale; its value flag reloads the headers and
//   every control's value.
//
// It keeps the options of section "Setting" of the main ini: the section
// display mode and display position flag here, the six slider options in
// the record the slider inputs read (Control::sliderSetting()). They are
// read when the window is made and written when it goes.
//
// Section points of the shown object (start, each boundary, end) are
// numbered 0 .. sectionCount: nearestPoint is the point nearest the cursor,
// shownPoint the one whose values the number controls show.
//
// One exists at a time (start-up makes it); current() reaches it. While it
// exists it installs the item-control factory. Main thread only.

#include "component/EffectItemControlFactory.h"
#include "component/EffectSetting.h"
#include "component/SettingHeader.h"
#include "control/LayoutControl.h"
#include "control/ScrollBarControl.h"
#include "control/SliderSetting.h"
#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "window/ControlArea.h"
#include "window/WindowClientRenderTarget.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <vector>

namespace Edit {
class Object;
class UpdateSection;
} // namespace Edit
namespace Effect {
class EffectBase;
}
namespace Window {
class PopupMenu;
}

namespace Component {

class SettingComponent : public Edit::EditInstance,
                         public Event::EventInstance,
                         public Window::WindowClientRenderTarget {
public:
    // Reads the options and "SettingHeaderHeight" (no default: a missing or
    // malformed value throws the configuration error; without a setting
    // service the shipped 24), builds the header, the strip, the panel area
    // and the scroll bar, and registers the hub listeners.
    SettingComponent();
    // Writes the options back.
    ~SettingComponent() override;
    SettingComponent(const SettingComponent&) = delete;
    SettingComponent& operator=(const SettingComponent&) = delete;

    // The setting window that exists now, or null.
    static SettingComponent* current();

    // Shows object (empty: nothing). The object shown already changes
    // nothing.
    void setObject(const std::shared_ptr<Edit::Object>& object);
    // Follows the cursor frame: section point, item controls, gauge.
    void setFrame(std::int32_t frame);
    // After an edit of object (empty: of any object).
    void onObjectChanged(const std::shared_ptr<Edit::Object>& object);
    // What an edit scope's closing asks of the window (its effect-chain,
    // section and value flags).
    void refresh(const Edit::UpdateSection& scope);

    // sectionCount, nearestPoint and shownPoint for frame; true when that
    // changed the shown point. Nothing without a shown object.
    bool updateSectionPosition(std::int32_t frame);
    // One panel per shown effect, the output in its input's panel.
    void rebuildPanels();
    // Places the panels and their item controls; sets contentHeight.
    void layoutPanels();
    // Clamps position and moves the panels there (no painting).
    void updateScroll(std::int32_t position);
    // updateScroll, then repaints the blank area, the scroll bar and the
    // panels.
    void scrollTo(std::int32_t position);
    // Every item control hears of the section point and is repainted.
    void redrawItems();
    // The header's gauge shows frame.
    void setSectionGauge(std::int32_t frame);
    // Calls the section listeners (hub list 4) with point.
    void notifySectionListeners(std::int32_t point);
    // Opens the slider dialog; on OK stores both values and rebuilds.
    void showSliderDialog();

    void procPaint() override;
    void procMove() override;
    // Right drag: the content follows the pointer.
    void procRButtonDown(std::int32_t x, std::int32_t y) override;
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    // To the scroll bar: a notch moves by its step.
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    // "オプション", then the pane's own items.
    void createMenu(Window::PopupMenu& menu) override;

    // The scroll position (the panel area's vertical origin).
    std::int32_t getScrollPosition() const { return panelArea.originY; }
    // The row pitch of the item list, SettingItemHeight + 2.
    static std::int32_t getItemPitch();

    // The section point shown by the item controls; -1 while none is shown.
    std::int32_t shownPoint = -1;
    std::int32_t nearestPoint = -1;
    // Sections of the shown object; 0 marks the state stale.
    std::int32_t sectionCount = 0;
    // Section "Setting": 0 no section display, 1 only between two points,
    // 2 section display.
    std::int32_t sectionViewMode = 2;
    // Effects that show a play position show it in frames.
    std::int32_t displayPositionByFrame = 0;
    std::shared_ptr<Edit::Object> shownObject;

    // The shown object and section point as the render's threads see them:
    // the main thread owns shownObject and shownPoint and changes them while
    // a render worker draws the shown object's edit handles, so the workers
    // read the copy setObject and updateSectionPosition publish under a lock
    // of its own. The thread that made the pane (the main thread) reads the
    // fields themselves. The object is only compared, never followed.
    struct Shown {
        const Edit::Object* object = nullptr;
        std::int32_t point = -1;
    };
    Shown shownForRender() const;
    // Filled by the panels' cut and copy, read by paste.
    std::vector<std::shared_ptr<Effect::EffectBase>> effectClipboard;
    std::int32_t contentHeight = 0;
    std::int32_t headerHeight;
    std::int32_t grabStart = 0;
    // Times rebuildPanels ran (the window rebuilds only when it must).
    std::int32_t rebuildCount = 0;

private:
    // Copies shownObject and shownPoint for the render's threads.
    void publishShown();
    mutable std::mutex shownMutex_;
    Shown published_;
    const std::thread::id owner_ = std::this_thread::get_id();

    // One drawing pass over the pane; nothing when the pane has no target
    // or is hidden.
    class DrawPass {
    public:
        explicit DrawPass(SettingComponent& pane);
        bool open() const { return scope_.has_value(); }

    private:
        std::optional<Media::RenderTarget::DrawScope> scope_;
    };

    void registerListeners();
    // Takes the panels out of the window; they are freed after the current
    // event (one of them may be running a handler).
    void clearPanels();
    // Repaints the pane's background where no panel covers the strip.
    void fillBlank();
    // What every option command runs afterwards.
    void applyOptions();
    // Lets the controls of area draw where the pane draws (for panes that
    // are not bound to a window service, as in tools and tests).
    void bindDrawing(Window::ControlArea& area);

    ::System::Config config_{"Setting"};
    ::System::Config::Int sectionViewModeParameter_{config_, "SectionViewMode", &sectionViewMode, 2};
    ::System::Config::Int slideMouseHiddenParameter_{config_, "SlideMouseHidden",
                                                     &Control::sliderSetting().slideMouseHidden, 0};
    ::System::Config::Int sliderButtonHiddenParameter_{config_, "SliderButtonHidden",
                                                       &Control::sliderSetting().sliderButtonHidden, 0};
    ::System::Config::Int sliderCursorHiddenParameter_{config_, "SliderCursorHidden",
                                                       &Control::sliderSetting().sliderCursorHidden, 0};
    ::System::Config::Int sliderMoveModeParameter_{config_, "SliderMoveMode", &Control::sliderSetting().sliderMoveMode,
                                                   1};
    ::System::Config::Int sliderMoveRatioParameter_{config_, "SliderMoveRatio",
                                                    &Control::sliderSetting().sliderMoveRatio, 100};
    ::System::Config::Int displayPositionByFrameParameter_{config_, "DisplayPositionByFrame", &displayPositionByFrame,
                                                           0};
    ::System::Config::Int sliderDirectMoveParameter_{config_, "SliderDirectMove",
                                                     &Control::sliderSetting().sliderDirectMove, 0};
    // Reads the group when made, writes it when destroyed.
    std::unique_ptr<::System::Config::Binding> binding_;
    // Listeners hold it weakly: the hub has no removal.
    std::shared_ptr<SettingComponent*> self_;
    EffectItemControlFactory factory_;
    std::vector<std::shared_ptr<std::vector<std::unique_ptr<EffectSetting>>>> retiredPanels_;

public:
    Window::ControlArea paneArea{&rect, &rect};
    // Below the header, left of the scroll bar: the panels' window.
    Control::LayoutControl strip;
    // The panels' area: its vertical origin is the scroll position.
    Window::ControlArea panelArea;
    SettingHeader header;
    Control::ScrollBarControl scrollBar;
    std::vector<std::unique_ptr<EffectSetting>> panels;
};

} // namespace Component
