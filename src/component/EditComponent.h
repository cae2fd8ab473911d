#pragma once

// The timeline pane "レイヤー編集" (section "Window.edit"): the time ruler
// above the layer names and the object area, a strip with the zoom gauge and
// the horizontal scroll bar, and a vertical scroll bar on the right.
//
// The pane owns the timeline's view: which frames and layers show, the
// zoom, the cursor as drawn, and the coordinate model (TimelineAxis) every
// child turns pixels into frames and rows with. The view itself lives in
// the current scene (scroll frame and layer, zoom, cursor, frame range), so
// each scene keeps its own; the ranges of the scroll bars (L layers, R
// frames) are the pane's and only grow until a forced re-range (resize,
// scene switch, edits).
//
// It keeps the nine display options of section "Edit", builds the options
// menu, runs the tempo grid dialog and follows the edit service through the
// event hub, repainting only the children a change concerns. One exists;
// current() reaches it. Main thread only.

#include "component/EditLayerHeaderControl.h"
#include "component/EditLayerObjectControl.h"
#include "component/TimeGaugeControl.h"
#include "component/TimelineAxis.h"
#include "control/LayoutControl.h"
#include "control/RectControl.h"
#include "control/ScrollBarControl.h"
#include "control/TextButtonControl.h"
#include "control/ZoomGaugeControl.h"
#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "menu/DisplayMenu.h"
#include "system/Config.h"
#include "window/ControlArea.h"
#include "window/WindowClientRenderTarget.h"

#include <cstdint>
#include <memory>

namespace Edit {
class FrameZoom;
class Scene;
} // namespace Edit

namespace Window {
class BaseMenu;
}

namespace Component {

class EditComponent : public Edit::EditInstance,
                      public Event::EventInstance,
                      public Window::WindowClientRenderTarget,
                      public Menu::DisplayMenu::TimelineView {
public:
    // The button with the current scene's name: a click lists the scenes,
    // the right button opens the scene's own menu, resting shows the scene's
    // information.
    class SceneButtonControl : public Control::TextButtonControl {
    public:
        SceneButtonControl(EditComponent& owner, Window::WindowControl& parent);
        // The popup of one radio item per scene, the current one checked;
        // choosing one switches to it.
        void showSceneMenu();
        void procContextMenu(std::int32_t x, std::int32_t y) override;
        void procMouseHover() override;

        EditComponent* owner;
    };

    // The nine options of section "Edit" (non-zero: on).
    struct Options {
        std::int32_t displayLayerRange = 1;
        std::int32_t tempoGrid = 0;
        std::int32_t showMoveObjectTime = 1;
        std::int32_t layerWheelMode = 0;
        std::int32_t displayObjectNameFromHead = 0;
        std::int32_t displayWaveform = 1;
        std::int32_t hideObjectNameWaveform = 0;
        std::int32_t displayAbsoluteWaveform = 0;
        std::int32_t displayScrollBarUp = 0;
    };

    // Reads the style sizes (throwing the configuration error when one is
    // missing or not an integer), builds the children, registers the hub
    // listeners, installs the geometry source and the option hook of the
    // edit commands, and lays out.
    EditComponent();
    // Removes the geometry source and the option hook; the options are
    // written back to the main ini.
    ~EditComponent() override;
    EditComponent(const EditComponent&) = delete;
    EditComponent& operator=(const EditComponent&) = delete;

    // The pane that exists now, or null.
    static EditComponent* current();

    void procPaint() override;
    void procMove() override;
    // The options menu, then the standard pane items.
    void createMenu(Window::PopupMenu& menu) override;
    // The options menu alone (the ruler's context menu appends it too).
    void insertOptionsMenu(Window::BaseMenu& menu);

    // ---- the coordinate model ----
    // The scene's scroll frame, zoom and scroll layer with the row height.
    TimelineAxis getAxis() const;
    std::int32_t frameToX(std::int32_t frame) const { return getAxis().x(frame); }
    std::int32_t xToFrame(std::int32_t x) const { return getAxis().frame(x); }
    std::int32_t layerToY(std::int32_t layer) const { return getAxis().y(layer); }
    std::int32_t yToLayer(std::int32_t y) const { return getAxis().layer(y); }

    // ---- view operations ----
    // Re-ranges without force, clamps the cursor to the scene, and redraws
    // what changed.
    void setScroll(std::int32_t layer, std::int32_t frame, std::int32_t cursor);
    // Applies the zoom keeping the anchor frame's pixel offset.
    void setZoom(const Edit::FrameZoom& zoom, std::int32_t anchor);
    // The Display menu's view of the pane: the two options and setZoom.
    bool isTempoGridShown() const override { return options_.tempoGrid != 0; }
    bool isWaveformShown() const override { return options_.displayWaveform != 0; }
    void setTimelineZoom(const Edit::FrameZoom& zoom, std::int32_t anchor) override { setZoom(zoom, anchor); }
    // Moves the cursor to the frame under x (object-area pixels), scrolling
    // when x lies outside the area.
    void dragCursor(std::int32_t x);
    // Forced re-range, cursor clamp and redraw (row of the object area, or
    // -1 for all).
    void refresh(std::int32_t row);
    // True when the scroll position or the range changed.
    bool updateLayerScroll(std::int32_t scrollLayer, bool force);
    bool updateFrameScroll(std::int32_t scrollFrame, bool force);
    void applyZoom(const Edit::FrameZoom& zoom);
    // With "MoveFrameSelectRangeMode" and Shift held extends the frame range
    // selection to frame, else makes frame the range anchor.
    void updateFrameSelect(std::int32_t frame);

    // ---- options ----
    Options& getOptions() { return options_; }
    // Stores one option of the edit commands and repaints the pane.
    void setTempoGrid(bool enable);
    void setWaveform(bool enable);
    // Re-applies the strip's place after "displayScrollBarUp" changed.
    void applyScrollBarPlace();
    // The tempo grid dialog; on OK the scene's tempo and the project
    // defaults take the values in one edit scope.
    void showTempoGridDialog();

    // The scene the pane shows: the edit service's current one.
    Edit::Scene& getScene() const;

    // ---- state read by the children and tests ----
    std::int32_t getVisibleRows() const { return visibleRows_; }     // N
    std::int32_t getLayerRange() const { return layerRange_; }       // L
    std::int32_t getVisibleFrames() const { return visibleFrames_; } // V
    std::int32_t getFrameRange() const { return frameRange_; }       // R
    std::int32_t getZoomIndex() const { return zoomIndex_; }
    std::int32_t getLayerHeight() const { return layerHeight_; }
    std::int32_t getTimeGaugeHeight() const { return timeGaugeHeight_; }
    std::int32_t getLayerHeaderWidth() const { return layerHeaderWidth_; }
    std::int32_t getScrollBarSize() const { return scrollBarSize_; }
    std::int32_t getLayerTextOffset() const { return layerTextOffset_; }
    std::int32_t getObjectTextOffset() const { return objectTextOffset_; }

    // Last mouse position over the pane (client pixels), for pasting where
    // the mouse points; the object area and the ruler update it.
    std::int32_t mouseX = -1;
    std::int32_t mouseY = -1;

    // Repaints the children in one drawing pass (nothing while the pane is
    // hidden or has no target).
    void paintControls(std::initializer_list<Window::WindowControl*> controls);
    // A layer's row in the layer header and in the object area, in one pass
    // (the whole area until it draws single rows).
    void repaintLayerRow(std::int32_t layer);

private:
    // The redraw rule, inside one drawing pass.
    void redraw(bool full, bool layersChanged, bool framesChanged, bool cursorChanged, std::int32_t row);
    void paintAll();
    void registerListeners();
    void onCursorFrame(std::int32_t frame);
    void onSceneSwitched();
    void onPlaybackFrame(std::int32_t kind, std::int32_t frame);

    // Sizes of the style file's "Layout" section.
    std::int32_t timeGaugeHeight_;
    std::int32_t layerHeaderWidth_;
    std::int32_t layerHeight_;
    std::int32_t scrollBarSize_;

    std::int32_t visibleRows_ = 0;
    std::int32_t layerRange_ = 0;
    std::int32_t visibleFrames_ = 0;
    std::int32_t frameRange_ = 0;
    std::int32_t lastDrawnCursor_ = -1;
    std::int32_t layerTextOffset_ = 0;
    std::int32_t objectTextOffset_ = 0;
    std::int32_t zoomIndex_ = -1;

    Options options_;
    System::Config config_{"Edit"};
    System::Config::Int displayLayerRangeParameter_{config_, "DisplayLayerRange", &options_.displayLayerRange, 1};
    System::Config::Int tempoGridParameter_{config_, "TempoGrid", &options_.tempoGrid, 0};
    System::Config::Int showMoveObjectTimeParameter_{config_, "ShowMoveObjectTime", &options_.showMoveObjectTime, 1};
    System::Config::Int layerWheelModeParameter_{config_, "LayerWheelMode", &options_.layerWheelMode, 0};
    System::Config::Int displayObjectNameFromHeadParameter_{config_, "DisplayObjectNameFromHead",
                                                            &options_.displayObjectNameFromHead, 0};
    System::Config::Int displayWaveformParameter_{config_, "DisplayWaveform", &options_.displayWaveform, 1};
    System::Config::Int hideObjectNameWaveformParameter_{config_, "HideObjectNameWaveform",
                                                         &options_.hideObjectNameWaveform, 0};
    System::Config::Int displayAbsoluteWaveformParameter_{config_, "DisplayAbsoluteWaveform",
                                                          &options_.displayAbsoluteWaveform, 0};
    System::Config::Int displayScrollBarUpParameter_{config_, "displayScrollBarUp", &options_.displayScrollBarUp, 0};
    std::unique_ptr<System::Config::Binding> binding_;

    // While the pane lives the listeners it registered reach it through
    // this; the destructor clears it (the hub has no removal).
    std::shared_ptr<EditComponent*> self_;

public:
    Window::ControlArea controlArea{&rect, &rect};
    // The children in build order.
    Control::LayoutControl mainCell;
    Control::LayoutControl rulerRow;
    Control::LayoutControl body;
    Control::LayoutControl bottomStrip;
    Control::ScrollBarControl verticalScrollBar;
    Control::RectControl cornerCell;
    SceneButtonControl sceneButton;
    TimeGaugeControl timeGauge;
    EditLayerHeaderControl layerHeader;
    EditLayerObjectControl layerObject;
    Control::ZoomGaugeControl zoomGauge;
    Control::ScrollBarControl horizontalScrollBar;
};

} // namespace Component
