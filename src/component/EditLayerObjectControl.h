#pragma once

// The object area of the timeline, right of the layer names and below the
// ruler: every layer row shows its objects as bars. This part turns pointer
// and key input into selection, focus, hover and drag state: hit testing,
// the press and release rules, the rubber band, dragging the cursor frame,
// panning with the right button and the wheel. x and y are pixels relative
// to the area's top-left; presses forwarded by the ruler arrive with y < 0.
//
// The selection is short-lived: a press builds it, it lives while the button
// is down or while Ctrl is held (the area then holds the mouse service's key
// capture on Ctrl), and the press's end without Ctrl releases it. So a plain
// click acts on the clicked object (with its group) and Ctrl+clicks add up.
//
// The object drag modes (move, resizing an edge, moving a section point)
// start and end here; their steps are the drag operations' own. Painting is
// EditLayerObjectPaint.cpp's: rows one at a time, and the playback cursor and
// the insert marker as overlays over a saved strip. Main thread only.

#include "edit/EditInstance.h"
#include "edit/ObjectBlock.h"
#include "event/EventInstance.h"
#include "media/RenderTarget.h"
#include "resource/FontResource.h"
#include "undo/UndoInstance.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Edit {
class Object;
}
namespace Window {
class PopupMenu;
}

namespace Component {

class EditComponent;

class EditLayerObjectControl : public Edit::EditInstance,
                               public Undo::UndoInstance,
                               public Event::EventInstance,
                               public Window::WindowControlRenderTarget,
                               public Resource::FontResource {
public:
    // Which part of an object's bar a point lies on.
    enum class HitPart : std::int32_t { Body = 0, Start = 1, End = 2, Section = 3 };
    // What the current press does; 1 to 4 drag objects.
    enum class DragMode : std::int32_t {
        None = 0,
        Move = 1,
        ResizeStart = 2,
        ResizeEnd = 3,
        Section = 4,
        Cursor = 5,
        Band = 6,
        Pan = 7
    };

    // The object under the pointer with its hit part and section point, and
    // how its row is repainted.
    struct HoverTarget {
        std::shared_ptr<Edit::Object> object;
        HitPart part = HitPart::Body;
        std::int32_t section = -1;
        std::function<void(std::int32_t layer)> repaint;
    };
    // The scene's focus object as last seen.
    struct FocusTarget {
        std::shared_ptr<Edit::Object> object;
        std::function<void(std::int32_t layer)> repaint;
    };
    // The view and the pointer's layer and frame when the drag began, and
    // where its steps got to.
    struct DragState {
        DragMode mode = DragMode::None;
        std::int32_t sectionSide = 0;
        std::int32_t scrollLayer = 0;
        std::int32_t scrollFrame = 0;
        std::int32_t startLayer = 0;
        std::int32_t startFrame = 0;
        std::int32_t currentLayer = 0;
        std::int32_t currentFrame = 0;
    };
    // The rubber band: press point, size (both 0: no band) and the
    // normalised rectangle, in area pixels.
    struct Band {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
    };

    // Takes the right button and the wheel; follows the focus object, scene
    // switches, waveforms and the selection through the event hub.
    EditLayerObjectControl(EditComponent& owner, Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                           std::int32_t width, std::int32_t height);
    ~EditLayerObjectControl() override;

    void procMouseMove(std::int32_t x, std::int32_t y) override;
    void procMouseDrag(std::int32_t x, std::int32_t y) override;
    bool procKeyDrag(std::int32_t virtualKey) override;
    void procKeyRelease() override;
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procRButtonDown(std::int32_t x, std::int32_t y) override;
    void procMouseLeave() override;
    void procMouseRelease() override;
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    // Every visible row, then the rubber band.
    void procPaint() override;

    // ---- painting ----
    // Paints one row in its own drawing pass (nothing for a layer out of
    // view) and drops the saved strip.
    void drawLayerRow(std::int32_t layer);
    // The playback frame as an overlay: the strip under it is saved first.
    void drawPlayerCursor();
    // Puts back the strip under the last overlay, then draws a guide line in
    // the middle of frame's column over a newly saved strip.
    void drawInsertMarker(std::int32_t frame);
    // Puts back the saved strip, if any, erasing the overlay drawn over it.
    void restoreStrip();
    bool hasSavedStrip() const { return stripSaved_; }

    // ---- the context menu (EditLayerObjectMenu.cpp) ----
    // The place under the pointer with the object there (none with Ctrl,
    // which then leaves the selection as it is), which the menu acts on.
    struct MenuPlace {
        std::int32_t layer = 0;
        std::int32_t frame = 0;       // snapped
        std::int32_t insertFrame = 0; // splitting and section points
        std::shared_ptr<Edit::Object> object;
        std::int32_t section = -1;
    };
    // Selects the object under the pointer, marks the frame, shows the menu
    // and puts the strip back when it closes.
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    MenuPlace prepareMenu(std::int32_t x, std::int32_t y);
    // The empty-place menu without a selection, else the object menu.
    void buildMenu(Window::PopupMenu& menu, const MenuPlace& place);

    // ---- drops and hover text (EditLayerObjectDrop.cpp) ----
    // A first path of an object alias or an input file is taken: the guide
    // line marks the drop frame and a tip says so.
    bool procDragOver(std::int32_t x, std::int32_t y, Window::DropRecord& record) override;
    // The i-th path becomes an object on layer L + i at the snapped frame,
    // each its own undo step; an unsupported file stops the drop.
    bool procDrop(std::int32_t x, std::int32_t y, Window::DropRecord& record) override;
    void procDragLeave() override;
    // Names the hover object until the next mouse move.
    void procMouseHover() override;
    // "<effect name> : <display name>", or the name when both are the same;
    // empty without a hover object on a layer.
    std::wstring getHoverText() const;
    // The frame under x snapped to the object edges (of unselected objects),
    // the tempo grid and the cursor within 8 pixels.
    std::int32_t getPlaceFrame(std::int32_t x) const;

    // ---- hit testing ----
    // The object whose start or end lies nearest the pointer within ±8
    // pixels on the row under y; empty outside the scene's layers.
    std::shared_ptr<Edit::Object> hitTest(std::int32_t x, std::int32_t y) const;
    // The section point (1..n) within ±8 pixels of x, or -1.
    std::int32_t findSectionPoint(const Edit::Object& object, std::int32_t x) const;
    // The part of the object's bar at x, with the section point for
    // Section (else -1). The outer 8 pixels at each end resize; an edge
    // wins over a section point only when strictly nearer. Objects of a
    // locked layer are all body.
    std::pair<HitPart, std::int32_t> classifyHit(const Edit::Object& object, std::int32_t x) const;

    // ---- drags ----
    // Stores the mode and the view and pointer position it starts from.
    void setDragMode(DragMode mode, std::int32_t x, std::int32_t y);
    // Starts an object drag (modes 1 to 4) over the selection.
    void beginDrag(DragMode mode, std::int32_t x, std::int32_t y);
    // Ends the press's effects: the band, a click's pending object, and with
    // release the selection (kept while Ctrl is held or an edit field has
    // the focus).
    void endDrag(bool release);
    // Ends an object drag; the mode becomes None.
    void finishDrag();
    // The steps of the object drags. Every step edits in an edit scope of
    // its own; the deltas come back as applied (moveSelection's in place).
    // A move step scrolls the view when the pointer leaves the area.
    void moveStep(std::int32_t x, std::int32_t y);
    // Limits the deltas to the layers and frame 0, then moves the selection
    // to the free place nearest to the wanted frames (fewer layers when it
    // fits nowhere); when it fits nowhere at all nothing moves.
    void moveSelection(std::int32_t& layers, std::int32_t& frames);
    // Pulls the delta onto a boundary of an unselected object, the tempo
    // grid or the cursor within 8 pixels of the dragged edge.
    std::int32_t snapDelta(std::int32_t delta);
    // Each selected object moves its edge only as far as its neighbours
    // and its sections allow.
    std::int32_t resizeStart(std::int32_t delta);
    std::int32_t resizeEnd(std::int32_t delta);
    std::int32_t moveSectionPoint(std::int32_t delta);
    // One object drag is one undo group: opened as it begins, committed as
    // it ends. Before the commit, inputs hear of trimmed edges; while an
    // edge or section point moves, a tip shows the time.
    void openDragUndo();
    void commitDragUndo();
    void notifyTrim();
    void showMoveTimeTip();

    // ---- selection ----
    // An edge press: with nothing selected, the object and the members of
    // its group on the same edge (every member with Shift).
    void selectGroupEdges(const std::shared_ptr<Edit::Object>& object, HitPart part, bool shift);
    // Adds the objects inside the band (clipped to the area); the band only
    // adds.
    void selectInBand();
    // Menu commands: every unlocked object, those starting at or after the
    // cursor, those ending at or before it.
    void selectAll();
    void selectFromCursor();
    void selectUntilCursor();

    const HoverTarget& getHoverTarget() const { return hover_; }
    const FocusTarget& getFocusTarget() const { return focus_; }
    const DragState& getDragState() const { return drag_; }
    const Band& getBand() const { return band_; }

    EditComponent* owner;

private:
    void clearHover();
    // Points the hover target at what lies under (x, y); false when nothing
    // does (the target is then cleared).
    bool updateHover(std::int32_t x, std::int32_t y);
    // resizeStart (start) or resizeEnd.
    std::int32_t resizeEdge(std::int32_t delta, bool start);
    void repaintLayer(std::int32_t layer);
    void takeFocusObject(const std::shared_ptr<Edit::Object>& object);
    // Ctrl+double-click: the objects of the layer left of, right of, or
    // around the object.
    void selectLayerPart(const std::shared_ptr<Edit::Object>& object, HitPart part);
    void selectByPredicate(const std::function<bool(const Edit::Object&)>& predicate);
    void keyCaptureOnCtrl();
    void notifySelection();

    HoverTarget hover_;
    FocusTarget focus_;
    DragState drag_;
    Band band_;
    // The edge frames of the selected objects when an edge drag began.
    std::vector<std::int32_t> edgeFrames_;
    // The layers and frames the selection covered when the drag began.
    Edit::ObjectListRange dragRange_;
    // Whether the move-time tip is ours to hide.
    bool timeTipShown_ = false;
    // The strip under the last overlay, in window pixels of the area.
    Media::WindowTemporaryImage strip_;
    Media::WindowTemporaryImage::ControlRect stripRect_;
    bool stripSaved_ = false;
    // Saves the strip [x, x + width) of the area's full height.
    void saveStrip(std::int32_t x, std::int32_t width);
    // Paints the row of layer with its top at y in the area (a pass is open).
    void paintRow(std::int32_t layer, std::int32_t width);
    void paintObjects(std::int32_t layer, std::int32_t width, std::int32_t lo, std::int32_t hi);
    void paintHighlights(std::int32_t layer, std::int32_t lo, std::int32_t hi);
    // The waveform of a sound object's input inside [xs, xe) of a row width
    // wide; true when the name is to be left out (EditLayerObjectWaveform.cpp).
    bool drawWaveform(Edit::Object& object, std::int32_t xs, std::int32_t xe, std::int32_t width);
    // While the area lives its hub listeners reach it through this.
    std::shared_ptr<EditLayerObjectControl*> self_;
};

} // namespace Component
