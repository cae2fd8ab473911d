/*
 * Runs the timeline pane: it turns the current scene's scroll position, zoom and cursor into
 * ranges for the scroll bars and repaints the controls that show them. Input from the scroll bars,
 * the zoom gauge and cursor dragging ends in setScroll or setZoom, which go through
 * updateLayerScroll and updateFrameScroll to clamp the values, store them in the scene and sync
 * the bars; events from the hub use the same two functions. The scene owns the position, while the
 * pane keeps what it derives from it, such as the visible counts and the total ranges. Hooks and
 * listeners reach the pane through a shared handle that the destructor sets to null.
 */
#include "component/EditComponent.h"

#include "component/PaneTitle.h"

#include "dialog/GridTempDialog.h"
#include "edit/EditCommand.h"
#include "edit/Project.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "platform/KeyState.h"
#include "resource/DrawingResource.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "system/StaticTables.h"
#include "window/BaseMenu.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/TimelineGeometry.h"

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

// Set at the end of the constructor and cleared by the destructor, but only if it still names the
// pane being destroyed.
EditComponent* currentPane = nullptr;

constexpr std::size_t kLayerObjectFormat = 3;

// A size of the style file's "Layout" section: required, an integer.
std::int32_t layoutSize(const char* key, std::int32_t fallback)
{
    // The fallback serves only when there is no settings service; otherwise the key is looked up
    // without it.
    Setting::SettingService* settings = Setting::SettingService::current();
    if (settings == nullptr)
        return fallback;
    return settings->layout.findValue(key).toInt();
}

float lineHeight(std::size_t format)
{
    // With no resource service the height counts as 0, so the text offsets computed from it put
    // the top of the text at the middle of the row.
    Resource::ResourceService* resources = Resource::ResourceService::current();
    if (resources == nullptr)
        return 0.0f;
    return resources->textFormatList[format].getHeight();
}

// Clamps in 64 bits and then narrows, so both bounds must fit 32 bits. When high lies below low,
// low wins: clampTo(5, 0, -3) gives 0. Without the inner max, std::clamp would have undefined
// behaviour there, for instance when a range is smaller than the visible part.
std::int32_t clampTo(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return static_cast<std::int32_t>(std::clamp(value, low, std::max(low, high)));
}

// The zoom validator the pane installs: a zoom outside the table becomes
// 10000, so no zoom of 0 ever reaches the coordinate model.
void validateZoom(std::int32_t& zoom)
{
    zoom = System::validateFrameZoom(zoom);
}

// Gives -1 for a zoom that is not exactly a table entry; applyZoom hands that value on to the
// gauge as its lit count.
std::int32_t zoomTableIndex(std::int32_t zoom)
{
    const auto found = std::find(System::frameZoomTable.begin(), System::frameZoomTable.end(), zoom);
    return found == System::frameZoomTable.end() ? -1
                                                 : static_cast<std::int32_t>(found - System::frameZoomTable.begin());
}

} // namespace

// ---- scene button ----

EditComponent::SceneButtonControl::SceneButtonControl(EditComponent& owner, Window::WindowControl& parent)
    : TextButtonControl(parent, 0, 2, -3, -4, Centre), owner(&owner)
{
    contextMenu = true;
    clickCallback = [this](Control::ButtonControl&) { showSceneMenu(); };
}

void EditComponent::SceneButtonControl::showSceneMenu()
{
    Edit::EditService* edit = owner->getEditService();
    if (edit == nullptr)
        return;
    Window::PopupMenu menu;
    const std::int32_t current = edit->getCurrentSceneId();
    for (const std::shared_ptr<Edit::Scene>& scene : edit->getProject().getSceneList()) {
        // The entry keeps the id rather than the scene, and the radio mark goes to the entry whose
        // id equals the current one.
        const std::int32_t id = scene->getId();
        menu.insertItem(scene->getName(), [edit, id] { edit->updateScene(id); }).setRadio().setChecked(id == current);
    }
    menu.show({});
}

void EditComponent::SceneButtonControl::procContextMenu(std::int32_t, std::int32_t)
{
    Window::PopupMenu menu;
    owner->getScene().insertSceneMenu(menu);
    menu.show({});
}

void EditComponent::SceneButtonControl::procMouseHover()
{
    owner->getScene().showInformationToolTip();
}

// ---- the pane ----

EditComponent::EditComponent()
    : Window::WindowClientRenderTarget(L"レイヤー編集", "Window.edit",
                                       Window::defaultLayouts[Window::Layout::Timeline]),
      timeGaugeHeight_(layoutSize("TimeGaugeHeight", 32)),
      layerHeaderWidth_(layoutSize("LayerHeaderWidth", 100)),
      layerHeight_(std::max(1, layoutSize("LayerHeight", 24))),
      scrollBarSize_(Setting::ScrollBarSize.get() > 0 ? Setting::ScrollBarSize.get() : 20),
      self_(std::make_shared<EditComponent*>(this)),
      mainCell(controlArea, 0, 0, -scrollBarSize_, -scrollBarSize_),
      rulerRow(mainCell, 0, 0, 0, timeGaugeHeight_),
      body(mainCell, 0, timeGaugeHeight_, 0, 0),
      bottomStrip(controlArea, 0, -scrollBarSize_, -scrollBarSize_, 0),
      verticalScrollBar(controlArea, -scrollBarSize_, 0, scrollBarSize_),
      cornerCell(rulerRow, 0, 0, layerHeaderWidth_, 0),
      sceneButton(*this, cornerCell),
      timeGauge(*this, rulerRow, layerHeaderWidth_, 0, 0, 0),
      layerHeader(*this, body, 0, 0, layerHeaderWidth_, 0),
      layerObject(*this, body, layerHeaderWidth_, 0, 0, 0),
      zoomGauge(bottomStrip, 0, 0, layerHeaderWidth_, 0),
      horizontalScrollBar(bottomStrip, layerHeaderWidth_, -scrollBarSize_, 0, scrollBarSize_)
{
    contextMenu = true;
    binding_ = std::make_unique<System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni());

    if (styleBrushList != nullptr)
        cornerCell.fillBrush = styleBrushList->get(Window::StyleBrushList::Background);
    timeGauge.objectArea = &layerObject;

    // A zoom of 10000 shows one frame per pixel, since frames = pixels × 10000 / zoom; at 20000 a
    // frame is two pixels wide.
    Edit::FrameZoom zoom;
    zoom.set(10000);
    zoom.setListener(validateZoom);
    zoomGauge.zoom = zoom;
    // The cursor frame is the anchor, so zooming with the gauge keeps the cursor at its place on
    // screen as far as the scroll range allows.
    zoomGauge.changeCallback = [this](Control::ZoomGaugeControl&, Edit::FrameZoom& next) {
        setZoom(next, getScene().cursorFrame);
    };
    // The frame and cursor are handed back as they stand, so the layer is the only new value. With
    // a range of 49 layers and 19 visible rows the last possible first layer is 30.
    verticalScrollBar.changeCallback = [this](Control::ScrollBarControl&, int position) {
        const Edit::Scene& scene = getScene();
        setScroll(clampTo(position, 0, std::int64_t{layerRange_} - visibleRows_), scene.displayFrame,
                  scene.cursorFrame);
    };
    horizontalScrollBar.changeCallback = [this](Control::ScrollBarControl&, int position) {
        const Edit::Scene& scene = getScene();
        setScroll(scene.displayLayer, clampTo(position, 0, std::int64_t{frameRange_} - visibleFrames_),
                  scene.cursorFrame);
    };
    horizontalScrollBar.step = 100;
    sceneButton.text = getScene().getName();

    // The layer names are drawn in the "LayerObject" font.
    layerTextOffset_ = static_cast<std::int32_t>((layerHeight_ - lineHeight(kLayerObjectFormat)) * 0.5);
    // Centres the text in the part of the row below its first 6 pixels. With a row of 24 and a
    // line of 14, (24 - 6 - 14) × -0.5 is -2 and the offset is 8, while the layer name's offset is
    // 5.
    objectTextOffset_ = 6 - static_cast<std::int32_t>((layerHeight_ - 6 - lineHeight(kLayerObjectFormat)) * -0.5);

    layerHeader.rowHeight = layerHeight_;
    layerHeader.textOffset = layerTextOffset_;
    layerHeader.hoverCallback = [this](std::int32_t layer) { repaintLayerRow(layer); };

    registerListeners();

    // The callbacks below are held outside the pane, so they keep only a weak handle. Both an
    // expired handle and one holding null mean that the pane is gone, and the source then reports
    // false.
    std::weak_ptr<EditComponent*> weak = self_;
    Window::TimelineGeometry::setSource([weak](Window::TimelineGeometry& geometry) {
        const std::shared_ptr<EditComponent*> pane = weak.lock();
        if (!pane || *pane == nullptr)
            return false;
        const EditComponent& self = **pane;
        const Window::WindowMouse::Rect& area = self.layerObject.unclippedRect;
        const Edit::Scene& scene = self.getScene();
        geometry.left = area.x;
        geometry.top = area.y;
        geometry.width = area.width;
        geometry.height = area.height;
        geometry.originX = area.x;
        geometry.originY = area.y;
        geometry.layerHeight = self.layerHeight_;
        geometry.firstLayer = scene.displayLayer;
        geometry.firstFrame = scene.displayFrame;
        geometry.zoom = scene.zoom.get();
        geometry.mouseX = self.mouseX;
        geometry.mouseY = self.mouseY;
        return true;
    });
    Edit::EditCommand::setTimelineOptionHook([weak](Edit::EditCommand::TimelineOption option, bool enable) {
        const std::shared_ptr<EditComponent*> pane = weak.lock();
        if (!pane || *pane == nullptr)
            return;
        // An option other than TempoGrid is taken as the waveform switch.
        if (option == Edit::EditCommand::TimelineOption::TempoGrid)
            (*pane)->setTempoGrid(enable);
        else
            (*pane)->setWaveform(enable);
    });

    currentPane = this;
    // Runs last because it computes the ranges, syncs the scroll bars and paints, which relies on
    // the callbacks, offsets and listeners set up above.
    applyScrollBarPlace();
}

// The handle is nulled first, so a callback that still runs finds no pane and does nothing. The
// hub listeners are not removed here and depend on this; the two global hooks are replaced by
// empty ones.
EditComponent::~EditComponent()
{
    *self_ = nullptr;
    if (currentPane == this)
        currentPane = nullptr;
    Window::TimelineGeometry::setSource({});
    Edit::EditCommand::setTimelineOptionHook({});
    // Released in the body, while the other members still exist, instead of at its turn in member
    // destruction.
    binding_.reset();
}

EditComponent* EditComponent::current()
{
    return currentPane;
}

// Needs an edit service with a current scene. The reference belongs to the scene that is current
// at the call, so fetch it anew for each operation and do not keep it across a scene switch.
Edit::Scene& EditComponent::getScene() const
{
    return *getEditService()->getCurrentScene();
}

// A snapshot: an axis already taken does not follow later scrolling or zooming.
TimelineAxis EditComponent::getAxis() const
{
    const Edit::Scene& scene = getScene();
    return TimelineAxis{scene.displayFrame, scene.zoom.get(), scene.displayLayer, layerHeight_};
}

void EditComponent::registerListeners()
{
    Event::EventService* hub = getEventService();
    if (hub == nullptr)
        return;
    std::weak_ptr<EditComponent*> weak = self_;
    // Resolves the handle at the time of the event, not of the registration, so the listeners
    // below need only a null test.
    auto pane = [weak]() -> EditComponent* {
        const std::shared_ptr<EditComponent*> held = weak.lock();
        return held ? *held : nullptr;
    };
    hub->add<Event::EventService::CursorFrame>([pane](std::int32_t frame) {
        if (EditComponent* self = pane())
            self->onCursorFrame(frame);
    });
    // The changed object itself is not used: the last layer or the last end frame may have moved,
    // so the ranges are computed afresh.
    hub->add<Event::EventService::ObjectsChanged>([pane](const std::shared_ptr<Edit::Object>&) {
        if (EditComponent* self = pane())
            self->refresh(-1);
    });
    hub->add<Event::EventService::CurrentScene>([pane](std::int32_t) {
        if (EditComponent* self = pane())
            self->onSceneSwitched();
    });
    hub->add<Event::EventService::VideoFrameReady>([pane](Render::RenderTaskType kind, std::int32_t frame) {
        if (EditComponent* self = pane())
            self->onPlaybackFrame(static_cast<std::int32_t>(kind), frame);
    });
    hub->add<Event::EventService::PlaybackChanged>([pane](bool playing) {
        // Only the end of playback matters here: the saved strip goes back over the player's
        // cursor, then the object area is painted again.
        if (EditComponent* self = pane(); self != nullptr && !playing) {
            self->layerObject.restoreStrip();
            self->paintControls({&self->layerObject});
        }
    });
    // The layer header follows the layer list.
    hub->add<Event::EventService::LayersChanged>([pane]() {
        if (EditComponent* self = pane())
            self->paintControls({&self->layerHeader});
    });
}

// ---- painting ----

void EditComponent::paintControls(std::initializer_list<Window::WindowControl*> controls)
{
    // Without a render target, or while hidden, nothing is drawn; callers rely on this and do not
    // test it themselves.
    if (target == nullptr || isHidden())
        return;
    // The scope has to stay alive until the loop ends, as the controls draw inside it. They paint
    // in list order, so a later one covers an earlier one where they overlap.
    const Media::RenderTarget::DrawScope scope =
        beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
    for (Window::WindowControl* control : controls)
        control->procPaint();
}

void EditComponent::repaintLayerRow(std::int32_t layer)
{
    if (target == nullptr || isHidden())
        return;
    const Media::RenderTarget::DrawScope scope =
        beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
    // The header is painted whole, but only the one row of the object area, both within a single
    // draw scope.
    layerHeader.procPaint();
    layerObject.drawLayerRow(layer);
}

void EditComponent::paintAll()
{
    // The corner below the vertical scroll bar belongs to no child.
    paintPaneControls(*this, controlArea, true);
}

void EditComponent::procPaint()
{
    paintAll();
}

void EditComponent::procMove()
{
    // The ranges depend on the pane's rect and not on the child controls, so they can be computed
    // ahead of the layout pass. They are forced because a new size may shrink them as well as
    // enlarge them.
    const Edit::Scene& scene = getScene();
    updateLayerScroll(scene.displayLayer, true);
    updateFrameScroll(scene.displayFrame, true);
    applyZoom(getScene().zoom);
    controlArea.updateLayout();
}

void EditComponent::redraw(bool full, bool layersChanged, bool framesChanged, bool cursorChanged, std::int32_t)
{
    if (target != nullptr && !isHidden()) {
        const Media::RenderTarget::DrawScope scope =
            beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
        // Scrolled layers shift the rows, so the object area has to follow; setting full ensures
        // that when neither the frames nor the cursor changed.
        if (layersChanged) {
            verticalScrollBar.procPaint();
            layerHeader.procPaint();
            full = true;
        }
        // The object area repaints whole until it draws single rows.
        if (framesChanged || cursorChanged) {
            horizontalScrollBar.procPaint();
            timeGauge.procPaint();
            layerObject.procPaint();
        } else if (full) {
            layerObject.procPaint();
        }
    }
    // Recorded even if nothing was drawn, so onCursorFrame skips a report of a frame this call has
    // already dealt with.
    lastDrawnCursor_ = getScene().cursorFrame;
}

// ---- ranges ----

bool EditComponent::updateLayerScroll(std::int32_t scrollLayer, bool force)
{
    Edit::Scene& scene = getScene();
    // The extra 1 counts the row cut off at the bottom. With a height of 500, a gauge of 32, a bar
    // of 20 and rows of 24, 448 / 24 is 18, which makes 19 visible rows.
    const std::int64_t rows = (std::int64_t{rect.height} - timeGaugeHeight_ - scrollBarSize_) / layerHeight_ + 1;
    visibleRows_ = clampTo(rows, 0, INT32_MAX);
    // Leaves half a view of empty layers below the last used one: with 19 visible rows and last
    // layer 40 the range is 40 + 9 = 49.
    const std::int64_t candidate =
        std::max<std::int64_t>(visibleRows_, std::int64_t{scene.getLastUsedLayer()} + visibleRows_ / 2);
    // Unless forced, the range only grows, so plain scrolling does not shorten the bar under the
    // user's hand.
    if (layerRange_ < candidate || force)
        layerRange_ = clampTo(candidate, 0, INT32_MAX);
    scene.displayLayer = clampTo(scrollLayer, 0, std::int64_t{layerRange_} - visibleRows_);
    // Compares with what the bar last showed, not with the scene's former value, so a position
    // changed elsewhere is still noticed. True tells the caller to repaint the bar.
    if (scene.displayLayer == verticalScrollBar.start && layerRange_ == verticalScrollBar.max)
        return false;
    verticalScrollBar.min = std::min(layerRange_, 0);
    verticalScrollBar.max = std::max(layerRange_, 0);
    verticalScrollBar.setPosition(scene.displayLayer, scene.displayLayer + visibleRows_);
    return true;
}

bool EditComponent::updateFrameScroll(std::int32_t scrollFrame, bool force)
{
    Edit::Scene& scene = getScene();
    // Guards the division below against a zoom of 0 or less.
    const std::int32_t zoom = scene.zoom.get() > 0 ? scene.zoom.get() : 10000;
    // The same scheme as for the rows: a pane 1120 wide with a header of 100 and a bar of 20
    // leaves 1000 pixels, which at zoom 20000 are 500 + 1 = 501 frames.
    const std::int64_t frames = (std::int64_t{rect.width} - layerHeaderWidth_ - scrollBarSize_) * 10000 / zoom + 1;
    visibleFrames_ = clampTo(frames, 0, INT32_MAX);
    // With 501 visible frames and the last object ending at 2000 the range is 2250, so the view
    // can start at frame 1749 at the latest.
    const std::int64_t candidate =
        std::max<std::int64_t>(visibleFrames_, std::int64_t{scene.getLastEndFrame()} + visibleFrames_ / 2);
    if (frameRange_ <= candidate || force)
        frameRange_ = clampTo(candidate, 0, INT32_MAX);
    const std::int32_t first = clampTo(scrollFrame, 0, std::int64_t{frameRange_} - visibleFrames_);
    const bool changed = first != scene.displayFrame || visibleFrames_ != scene.displayFrameCount;
    scene.displayFrame = first;
    scene.displayFrameCount = visibleFrames_;
    // Fired only for a real change, and after the scene has been updated, so a listener that reads
    // the scene sees the same values it is given.
    if (changed)
        if (Event::EventService* hub = getEventService())
            hub->fire<Event::EventService::ViewRange>(first, visibleFrames_);
    if (first == horizontalScrollBar.start && frameRange_ == horizontalScrollBar.max)
        return false;
    horizontalScrollBar.min = std::min(frameRange_, 0);
    horizontalScrollBar.max = std::max(frameRange_, 0);
    horizontalScrollBar.setPosition(first, clampTo(std::int64_t{first} + visibleFrames_, 0, INT32_MAX));
    horizontalScrollBar.step = 100;
    return true;
}

void EditComponent::applyZoom(const Edit::FrameZoom& zoom)
{
    Edit::Scene& scene = getScene();
    // procMove and onSceneSwitched pass in the scene's own zoom, so this may be a self-assignment;
    // the call then serves to bring the gauge and the frame range in line.
    scene.zoom = zoom;
    // Installed again after the assignment, so the scene's zoom has this validator whatever
    // listener the assigned zoom carried.
    scene.zoom.setListener(validateZoom);
    zoomGauge.zoom = scene.zoom;
    zoomIndex_ = zoomTableIndex(scene.zoom.get());
    zoomGauge.litCount = zoomIndex_;
    // The number of visible frames depends on the zoom, so the first frame has to be clamped
    // again.
    updateFrameScroll(scene.displayFrame, false);
}

// ---- view operations ----

void EditComponent::setScroll(std::int32_t layer, std::int32_t frame, std::int32_t cursor)
{
    // Both results are stored before they are tested, so the frame update runs even if the layers
    // have changed already.
    const bool layers = updateLayerScroll(layer, false);
    const bool frames = updateFrameScroll(frame, false);
    Edit::Scene& scene = getScene();
    // The cursor stays between 0 and the last end frame; the inner max keeps the bounds in order
    // if that end is negative.
    const std::int32_t clamped = std::clamp(cursor, 0, std::max(0, scene.getLastEndFrame()));
    bool cursorChanged = false;
    if (clamped != scene.cursorFrame) {
        scene.cursorFrame = clamped;
        updateFrameSelect(clamped);
        cursorChanged = true;
    }
    if (!layers && !frames && !cursorChanged)
        return;
    redraw(false, layers, frames, cursorChanged, -1);
}

void EditComponent::setZoom(const Edit::FrameZoom& zoom, std::int32_t anchor)
{
    Edit::Scene& scene = getScene();
    // The anchor's distance from the left edge in pixels, rounded by the added 5000. It must be
    // taken before applyZoom overwrites the zoom and possibly the first frame.
    const std::int64_t offset = ((std::int64_t{anchor} - scene.displayFrame) * scene.zoom.get() + 5000) / 10000;
    applyZoom(zoom);
    // Read back from the scene, not from the argument, so the value used is the one the scene
    // really holds.
    const std::int32_t newZoom = scene.zoom.get();
    // Puts the anchor back at its pixel. With first frame 100, anchor 300 and zoom 10000 the
    // offset is 200; at 20000 that is 100 frames, so the view starts at 200. Near the ends of the
    // range the clamping wins and the anchor shifts.
    updateFrameScroll(clampTo(std::int64_t{anchor} - offset * 10000 / newZoom, INT32_MIN, INT32_MAX), false);
    paintControls({&zoomGauge, &horizontalScrollBar, &timeGauge, &layerObject});
}

void EditComponent::dragCursor(std::int32_t x)
{
    Edit::Scene& scene = getScene();
    const std::int64_t zoom = scene.zoom.get();
    const std::int32_t width = layerObject.unclippedRect.width;
    // x counts from the left edge of the object area and may lie outside it. With first frame 100
    // and zoom 20000, x = 50 gives frame 125.
    const std::int32_t frame = clampTo(scene.displayFrame + std::int64_t{x} * 10000 / zoom, INT32_MIN, INT32_MAX);
    std::int64_t scroll = scene.displayFrame;
    // Beyond an edge the view scrolls by the overshoot: at zoom 10000 and first frame 100, x = -30
    // starts the view at 70. On the right, with a width of 1000, x = 1009 moves it on by 10
    // frames, up to the end of the range.
    if (x < 0) {
        scroll = scene.displayFrame - std::int64_t{-x} * 10000 / zoom;
        if (scroll < 1)
            scroll = 0;
    } else if (x >= width) {
        scroll = std::min<std::int64_t>(std::int64_t{frameRange_} - visibleFrames_,
                                        scene.displayFrame + (std::int64_t{x} - width + 1) * 10000 / zoom);
    }
    if (frame == scene.cursorFrame)
        return;
    setScroll(scene.displayLayer, clampTo(scroll, 0, INT32_MAX), frame);
    // The dragged frame may have been negative or past the end, so the service gets the cursor
    // that setScroll has clamped.
    if (Edit::EditService* edit = getEditService())
        edit->setFrame(scene.cursorFrame);
}

void EditComponent::refresh(std::int32_t row)
{
    Edit::Scene& scene = getScene();
    // Forced, so the ranges also shrink after objects were removed or shortened.
    const bool layers = updateLayerScroll(scene.displayLayer, true);
    const bool frames = updateFrameScroll(scene.displayFrame, true);
    bool cursorChanged = false;
    // Pulls back a cursor left behind the end: at 900 with the last object now ending at 600, it
    // moves to 600.
    if (scene.cursorFrame < 0 || scene.cursorFrame > scene.getLastEndFrame()) {
        scene.cursorFrame = std::clamp(scene.cursorFrame, 0, std::max(0, scene.getLastEndFrame()));
        updateFrameSelect(scene.cursorFrame);
        cursorChanged = true;
    }
    redraw(true, layers, frames, cursorChanged, row);
}

void EditComponent::updateFrameSelect(std::int32_t frame)
{
    Edit::Scene& scene = getScene();
    Edit::EditService* edit = getEditService();
    // With the option on and Shift held, the anchor stays and the range spans from it to the
    // cursor: from anchor 50, moving to 80 selects 50 to 80, and going on to 30 selects 30 to 50.
    // Otherwise the anchor follows the cursor.
    if (edit != nullptr && edit->getOptions().moveFrameSelectRangeMode != 0 &&
        Platform::KeyState::isDown(Platform::KeyState::kShift)) {
        Edit::EditCommand::setFrameRange(scene, std::min(scene.frameRangeAnchor, frame),
                                         std::max(scene.frameRangeAnchor, frame));
        return;
    }
    scene.frameRangeAnchor = frame;
}

// ---- hub listeners ----

void EditComponent::onCursorFrame(std::int32_t frame)
{
    if (frame == lastDrawnCursor_)
        return;
    updateFrameSelect(frame);
    const Edit::Scene& scene = getScene();
    // A cursor outside the view is brought to its middle: for frame 1000 with 501 visible frames
    // the view starts at 750, if the range permits.
    if (frame < scene.displayFrame || std::int64_t{frame} > std::int64_t{scene.displayFrame} + visibleFrames_)
        updateFrameScroll(clampTo(std::int64_t{frame} - visibleFrames_ / 2, INT32_MIN, INT32_MAX), false);
    paintControls({&horizontalScrollBar, &timeGauge, &layerObject});
    lastDrawnCursor_ = frame;
}

void EditComponent::onSceneSwitched()
{
    Edit::Scene& scene = getScene();
    // The zoom comes first because the frame range is computed from it. The forced updates that
    // follow discard the ranges of the scene shown before, which could otherwise only grow.
    applyZoom(scene.zoom);
    updateLayerScroll(scene.displayLayer, true);
    updateFrameScroll(scene.displayFrame, true);
    sceneButton.text = scene.getName();
    // A later Shift selection starts from this scene's cursor, not from an anchor set earlier.
    scene.frameRangeAnchor = scene.cursorFrame;
    paintAll();
    lastDrawnCursor_ = scene.cursorFrame;
}

void EditComponent::onPlaybackFrame(std::int32_t kind, std::int32_t frame)
{
    // Only the player's frames (kind 2) move the view.
    if (kind != 2)
        return;
    const Edit::Scene& scene = getScene();
    // Unlike onCursorFrame, this turns the page: the frame becomes the first one shown, which
    // leaves a full view ahead of the player. The scene's own cursor is not touched.
    if (frame < scene.displayFrame || std::int64_t{frame} > std::int64_t{scene.displayFrame} + visibleFrames_) {
        updateFrameScroll(frame, false);
        paintControls({&horizontalScrollBar, &timeGauge, &layerObject});
    } else if (layerObject.hasSavedStrip()) {
        // Only the last cursor goes: the rows stay as they are.
        layerObject.restoreStrip();
    } else {
        // With no saved strip to put back, the whole object area has to be painted.
        paintControls({&layerObject});
    }
    // Drawn last, on top of the rows. The former player cursor must be gone by now, or both would
    // show.
    if (target != nullptr && !isHidden())
        layerObject.drawPlayerCursor();
}

// ---- options ----

void EditComponent::setTempoGrid(bool enable)
{
    options_.tempoGrid = enable ? 1 : 0;
    paintAll();
}

void EditComponent::setWaveform(bool enable)
{
    options_.displayWaveform = enable ? 1 : 0;
    paintAll();
}

void EditComponent::applyScrollBarPlace()
{
    const std::int32_t size = scrollBarSize_;
    // In the upper position mainCell starts one bar size further down and bottomStrip, despite its
    // name, takes the top edge.
    if (options_.displayScrollBarUp != 0) {
        mainCell.relativeRect = {0, size, -size, 0};
        bottomStrip.relativeRect = {0, 0, -size, size};
    } else {
        mainCell.relativeRect = {0, 0, -size, -size};
        bottomStrip.relativeRect = {0, -size, -size, 0};
    }
    // The rectangles take effect through the layout, so it comes before the ranges and the
    // painting.
    controlArea.updateLayout();
    procMove();
    procPaint();
}

void EditComponent::showTempoGridDialog()
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    Dialog::GridTempDialog dialog;
    {
        // The block ends the scene reference before the dialog runs; the result is written through
        // the update section's scene instead.
        const Edit::Scene& scene = getScene();
        dialog.tempo = scene.tempoBeatPerMinute;
        dialog.beat = scene.tempoBeatTime;
        dialog.offset = scene.tempoOffsetTime;
    }
    if (!dialog.show())
        return;
    // Opened only after the dialog was confirmed, so the section is not held while the user types
    // and cancelling changes nothing.
    Edit::UpdateSection scope(*edit);
    scope.notifyObject = true;
    Edit::Scene& scene = *scope.scene;
    scene.tempoBeatPerMinute = dialog.tempo;
    scene.tempoBeatTime = dialog.beat;
    scene.tempoOffsetTime = dialog.offset;
    // The settings receive the same three values as the scene.
    if (Setting::SettingService* settings = Setting::SettingService::current()) {
        settings->tempoBeatPerMinute = dialog.tempo;
        settings->tempoBeatTime = dialog.beat;
        settings->tempoOffsetTime = dialog.offset;
    }
}

void EditComponent::insertOptionsMenu(Window::BaseMenu& menu)
{
    Edit::EditService* edit = getEditService();
    menu.insertItem(L"グリッド(BPM)の表示", [this] { Edit::EditCommand::setTempoGrid(options_.tempoGrid == 0); })
        .setChecked(options_.tempoGrid != 0);
    menu.insertItem(L"音声波形の表示", [this] { Edit::EditCommand::setWaveform(options_.displayWaveform == 0); })
        .setChecked(options_.displayWaveform != 0);
    menu.insertSeparator();
    Window::BaseMenu options(menu, L"オプション");
    options.insertItem(L"グリッド(BPM)の設定", [this] { showTempoGridDialog(); });
    options.insertSeparator();
    // The check mark shows the flag as the menu is built, while the click flips it through the
    // pointer and then runs the follow-up, if there is one. The flag must therefore outlive this
    // function.
    auto toggle = [&options](const wchar_t* text, std::int32_t* flag, std::function<void()> after) {
        options
            .insertItem(text,
                        [flag, after = std::move(after)] {
                            *flag = *flag != 0 ? 0 : 1;
                            if (after)
                                after();
                        })
            .setChecked(*flag != 0);
    };
    // Stands in for the flags when there is no edit service. It is static because the menu entries
    // keep its address after this function returns.
    static std::int32_t noOption = 0;
    Edit::EditService::Options* editOptions = edit != nullptr ? &edit->getOptions() : nullptr;
    auto editFlag = [&](std::int32_t Edit::EditService::Options::*member) {
        return editOptions != nullptr ? &(editOptions->*member) : &noOption;
    };
    auto repaint = [this] { paintAll(); };
    toggle(L"選択オブジェクトの追従", editFlag(&Edit::EditService::Options::moveFrameFollowFocusObject), {});
    toggle(L"シングルクリックでオブジェクトをフォーカス(レイヤー)",
           editFlag(&Edit::EditService::Options::singleClickFocusLayerObject), {});
    toggle(L"クリック時にオブジェクトのグループを選択(レイヤー)",
           editFlag(&Edit::EditService::Options::clickLayerObjectSelectGroup), {});
    toggle(L"オブジェクトのスナップ(レイヤー)", editFlag(&Edit::EditService::Options::layerObjectMoveSnap), {});
    toggle(L"マウスホイールで縦スクロール(レイヤー)", &options_.layerWheelMode, {});
    toggle(L"中間点追加・分割を現在のフレームで行う",
           editFlag(&Edit::EditService::Options::addSectionSplitByCursorFrame), {});
    toggle(L"音声波形を絶対値で表示", &options_.displayAbsoluteWaveform, repaint);
    toggle(L"音声波形表示時はオブジェクト名を非表示", &options_.hideObjectNameWaveform, repaint);
    toggle(L"オブジェクト名を常に先頭から表示", &options_.displayObjectNameFromHead, {});
    toggle(L"オブジェクトの区間変更時に時間を表示", &options_.showMoveObjectTime, {});
    toggle(L"対象レイヤー範囲を表示", &options_.displayLayerRange, repaint);
    // Repainting is not enough for this one, as the strip and the main cell change places.
    toggle(L"スクロールバーを上側に表示", &options_.displayScrollBarUp, [this] { applyScrollBarPlace(); });
}

void EditComponent::createMenu(Window::PopupMenu& menu)
{
    insertOptionsMenu(menu);
    Window::WindowClient::createMenu(menu);
}

} // namespace Component
