/*
 * Turns presses, drags, arrow keys and the wheel over the timeline's object area into selection,
 * focus, scrolling and edits of objects. A press stores the object and the part of it under the
 * pointer in hover_, settles the selection, and only then starts a drag, because the undo items,
 * the drag's range and the edge frames are all taken from the selected objects. Each step of an
 * object drag works out a wanted delta, limits it by the neighbours, applies it in its own edit
 * scope and adds to drag_ only what was applied. One undo group spans the whole drag; finishDrag
 * sends the trim events and then commits it.
 */
#include "component/EditLayerObjectControl.h"

#include "component/EditComponent.h"
#include "component/TimelineSnap.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "event/EventService.h"
#include "platform/MainWindow.h"
#include "system/StringHelper.h"
#include "undo/UndoService.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

namespace Component {

namespace {

using Cursor = Window::WindowMouseService::CursorIndex;

// Windows virtual-key codes, the values of VK_LEFT, VK_RIGHT and VK_CONTROL.
constexpr std::int32_t kAreaKeyLeft = 37;
constexpr std::int32_t kAreaKeyRight = 39;
constexpr std::int32_t kAreaCtrlKey = 17;
// Pixels around the pointer that still hit an object's edge or section
// point.
constexpr std::int32_t kAreaHitRange = 8;

// The low bound wins when the range is empty, as when the view shows more than there is to scroll:
// clampToRange(5, 0, -3) gives 0, not a negative position. Raising high to low also keeps the
// precondition of std::clamp, which is undefined for high below low.
std::int32_t clampToRange(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return static_cast<std::int32_t>(std::clamp(value, low, std::max(low, high)));
}

// These are the modes started through beginDrag, which opens an undo group. endDrag and finishDrag
// use this test to know that there is a group to commit, so a new mode that edits objects must be
// listed here; Cursor, Band and Pan open none.
bool isObjectDragMode(EditLayerObjectControl::DragMode mode)
{
    using Mode = EditLayerObjectControl::DragMode;
    return mode == Mode::Move || mode == Mode::ResizeStart || mode == Mode::ResizeEnd || mode == Mode::Section;
}

} // namespace

EditLayerObjectControl::EditLayerObjectControl(EditComponent& owner, Window::WindowControl& parent, std::int32_t x,
                                               std::int32_t y, std::int32_t width, std::int32_t height)
    : WindowControlRenderTarget(parent, x, y, width, height),
      owner(&owner),
      self_(std::make_shared<EditLayerObjectControl*>(this))
{
    // The context menu and file drops are taken once their handlers exist;
    // until then they reach the pane (its options menu).
    rightButton = true;
    wheel = true;
    drop = true;
    contextMenu = true;
    // Both callbacks are stored in the control's own members, so capturing this is enough here.
    // The hub's listeners below need the weak handle instead.
    hover_.repaint = [this](std::int32_t layer) { repaintLayer(layer); };
    focus_.repaint = [this](std::int32_t layer) { repaintLayer(layer); };

    Event::EventService* hub = getEventService();
    if (hub == nullptr)
        return;
    // Nothing here removes the listeners from the hub, so they must not hold the control itself.
    // Each call goes through area(), which gives null once self_ is gone or has been cleared by
    // the destructor, and the listener then does nothing.
    std::weak_ptr<EditLayerObjectControl*> weak = self_;
    auto area = [weak]() -> EditLayerObjectControl* {
        const std::shared_ptr<EditLayerObjectControl*> held = weak.lock();
        return held ? *held : nullptr;
    };
    hub->add<Event::EventService::FocusObject>([area](const std::shared_ptr<Edit::Object>& object) {
        if (EditLayerObjectControl* self = area())
            self->takeFocusObject(object);
    });
    hub->add<Event::EventService::CurrentScene>([area](std::int32_t) {
        if (EditLayerObjectControl* self = area()) {
            // The old scene's object is dropped first. Otherwise takeFocusObject would compare its
            // layer with that of the new scene's object and repaint a row on behalf of a scene
            // that is no longer displayed.
            self->focus_.object.reset();
            self->takeFocusObject(self->owner->getScene().getFocusObject());
        }
    });
    hub->add<Event::EventService::WaveformReady>([area]() {
        if (EditLayerObjectControl* self = area())
            self->owner->paintControls({self});
    });
    hub->add<Event::EventService::SelectionChanged>([area]() {
        if (EditLayerObjectControl* self = area())
            self->owner->paintControls({self});
    });
}

// From here on area() yields null, even in the time before self_ itself is destroyed with the
// other members.
EditLayerObjectControl::~EditLayerObjectControl()
{
    *self_ = nullptr;
}

void EditLayerObjectControl::repaintLayer(std::int32_t layer)
{
    owner->repaintLayerRow(layer);
}

// ---- hit testing ----

std::shared_ptr<Edit::Object> EditLayerObjectControl::hitTest(std::int32_t x, std::int32_t y) const
{
    const Edit::Scene& scene = owner->getScene();
    const TimelineAxis axis = owner->getAxis();
    // Scrolled rows plus the row under the pointer: with scrollLayer 3, layerHeight 20 and y 45
    // this is 3 + 2 = 5. The division truncates toward zero, so a y just above the area would
    // still count as its first row; procMouseDown therefore does not come here with negative
    // coordinates.
    const std::int64_t layer = std::int64_t{axis.scrollLayer} + y / axis.layerHeight;
    if (layer < 0 || layer >= static_cast<std::int64_t>(scene.getLayers().size()))
        return nullptr;
    // The window reaches kAreaHitRange pixels to both sides, so an object is also hit from just
    // outside its edges. That is what lets classifyHit see a pointer slightly before the start or
    // after the end.
    const std::int32_t a = axis.frame(x - kAreaHitRange);
    const std::int32_t b = axis.frame(x + kAreaHitRange);
    return scene.getLayer(static_cast<std::int32_t>(layer)).findNearestObject(a, b);
}

// Gives the 1-based number of the section point near x, or -1. Point i has its offset at
// sectionOffsets[i - 1], and every user of hover_.section relies on this shift by one.
std::int32_t EditLayerObjectControl::findSectionPoint(const Edit::Object& object, std::int32_t x) const
{
    const auto count = static_cast<std::int32_t>(object.sectionOffsets.size());
    if (count < 1)
        return -1;
    const TimelineAxis axis = owner->getAxis();
    // P0 = start, Pi = start + offset(i - 1), Pn+1 = end + 1; only P1..Pn
    // are section points.
    const auto point = [&](std::int32_t i) -> std::int64_t {
        if (i <= 0)
            return object.start;
        if (i > count)
            return std::int64_t{object.end} + 1;
        return std::int64_t{object.start} + object.sectionOffsets[static_cast<std::size_t>(i - 1)];
    };
    const std::int64_t frame = axis.frame(x);
    const std::int32_t k = object.getSectionIndex(static_cast<std::int32_t>(frame));
    // When the section index is 0 the only neighbouring point is the first one, so that is the
    // candidate without any comparison.
    std::int32_t candidate = 1;
    if (k > 0) {
        candidate = k;
        // Takes the nearer of the two points around the pointer; a tie keeps the left one. With
        // start 100, offsets 30 and 60 and the pointer at frame 150 in section 1, the points are
        // 130 and 160, so point 2 is chosen (10 frames against 20). The test k < count keeps the
        // object's end from becoming a candidate.
        if (k < count && std::abs(point(k + 1) - frame) < std::abs(frame - point(k)))
            candidate = k + 1;
    }
    const std::int64_t at = point(candidate);
    // The nearest point still counts only within the hit range. The comparison is made in frames,
    // so at a low zoom, where a pixel covers many frames, the tolerance grows along with them.
    if (axis.frame(x - kAreaHitRange) <= at && at <= axis.frame(x + kAreaHitRange))
        return candidate;
    return -1;
}

std::pair<EditLayerObjectControl::HitPart, std::int32_t> EditLayerObjectControl::classifyHit(const Edit::Object& object,
                                                                                             std::int32_t x) const
{
    const Edit::Scene& scene = owner->getScene();
    // On a locked layer an object reports only its body, so neither an edge drag nor a section
    // drag can start from it and the resize cursor is not shown.
    if (scene.getLayer(object.layerIndex).layer->lock)
        return {HitPart::Body, -1};
    const TimelineAxis axis = owner->getAxis();
    const std::int32_t section = findSectionPoint(object, x);
    // Pixels from the start to the pointer and from the pointer to the end, negative outside the
    // object. For an object drawn from x 100 to 160 and a pointer at 95, left is -5 and right is
    // 65, which makes it a hit on the start. The end edge is at end + 1 because end is the last
    // frame the object covers.
    const std::int32_t left = x - axis.x(object.start);
    const std::int32_t right = axis.x(std::int64_t{object.end} + 1) - x;
    if (left > kAreaHitRange && right > kAreaHitRange)
        return section != -1 ? std::pair{HitPart::Section, section} : std::pair{HitPart::Body, -1};
    // On an object so narrow that both edges are in range the nearer edge is taken, and the end on
    // a tie. A pointer 6 pixels after the start and 4 before the end gives End.
    if (section == -1)
        return {left >= right ? HitPart::End : HitPart::Start, -1};
    const std::int64_t at =
        section > static_cast<std::int32_t>(object.sectionOffsets.size())
            ? std::int64_t{object.end} + 1
            : std::int64_t{object.start} + object.sectionOffsets[static_cast<std::size_t>(section - 1)];
    // The distance is measured in pixels so that it compares directly with left and right. A point
    // lying exactly as far away as the edge is the one that gets dragged.
    const std::int32_t distance = std::abs(axis.x(at) - x);
    // An edge wins over a section point only when strictly nearer.
    if (left >= right)
        return right < distance ? std::pair{HitPart::End, -1} : std::pair{HitPart::Section, section};
    return left < distance ? std::pair{HitPart::Start, -1} : std::pair{HitPart::Section, section};
}

// ---- hover ----

void EditLayerObjectControl::procMouseMove(std::int32_t x, std::int32_t y)
{
    // x and y are relative to this control, while the owner's position is shared by its controls,
    // so the control's own origin is added.
    owner->mouseX = unclippedRect.x + x;
    owner->mouseY = unclippedRect.y + y;
    // updateHover has to run first, since hover_.part would otherwise describe the previous
    // position. With Ctrl held the resize cursor is left out because a press then moves the object
    // whatever part it hits.
    if (updateHover(x, y) && hover_.part != HitPart::Body && !ctrlKey && mouseService != nullptr)
        mouseService->currentCursor = mouseService->getCursor(Window::WindowMouseService::CursorSizeWestEast);
}

bool EditLayerObjectControl::updateHover(std::int32_t x, std::int32_t y)
{
    const std::shared_ptr<Edit::Object> object = hitTest(x, y);
    if (!object) {
        clearHover();
        return false;
    }
    const auto [part, section] = classifyHit(*object, x);
    // Repaints only on a change of object, part or section point, so a pointer moving along one
    // body costs nothing.
    if (hover_.object != object || hover_.part != part || hover_.section != section) {
        // When the pointer jumps straight to an object on another layer, clearHover repaints the
        // row it left. On the same layer the single repaint below covers both objects.
        if (hover_.object && hover_.object->layerIndex != object->layerIndex)
            clearHover();
        hover_.object = object;
        hover_.part = part;
        hover_.section = section;
        if (hover_.repaint)
            hover_.repaint(object->layerIndex);
        trackMouseLeave();
    }
    return true;
}

void EditLayerObjectControl::procMouseLeave()
{
    clearHover();
}

void EditLayerObjectControl::clearHover()
{
    // The object is moved out before the repaint, so the callback already meets the cleared state
    // while the layer index can still be read from the local copy.
    const std::shared_ptr<Edit::Object> object = std::move(hover_.object);
    hover_.object.reset();
    hover_.part = HitPart::Body;
    hover_.section = -1;
    // An object with a negative layer index has no row that could be repainted.
    if (object && object->layerIndex >= 0 && hover_.repaint)
        hover_.repaint(object->layerIndex);
}

void EditLayerObjectControl::takeFocusObject(const std::shared_ptr<Edit::Object>& object)
{
    const std::shared_ptr<Edit::Object> old = focus_.object;
    // The row left behind needs its own repaint only when the focus goes to another layer; on the
    // same layer the repaint after the change covers both objects.
    if (old && object && old->layerIndex != object->layerIndex && focus_.repaint)
        focus_.repaint(old->layerIndex);
    focus_.object = object;
    if (object && focus_.repaint)
        focus_.repaint(object->layerIndex);
}

// ---- presses ----

void EditLayerObjectControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    Edit::Scene& scene = owner->getScene();
    // The objects may have changed under a pointer at rest (a delete, an
    // undo), which sends no move: the press acts on what lies under it now.
    // A press the ruler forwards (above the area) is on no object.
    if (x >= 0 && y >= 0)
        updateHover(x, y);
    else
        clearHover();
    // This copy of the shared pointer keeps the object alive through the calls below, even if one
    // of them changes hover_.
    const std::shared_ptr<Edit::Object> object = hover_.object;
    const HitPart part = hover_.part;
    const bool doubleClick = isDoubleClick();

    // On empty ground the press has one of three outcomes: Ctrl starts a selection band, a plain
    // double click on the ruler clears the frame range if there is one, and everything else moves
    // the cursor.
    if (!object) {
        if (ctrlKey) {
            keyCaptureOnCtrl();
            setDragMode(DragMode::Band, x, y);
            // The press point stays as the band's anchor and the rectangle starts with no extent;
            // the Band steps in procMouseDrag widen it from there.
            band_ = Band{x, y, 0, 0, x, y, x, y};
            if (mouseService != nullptr)
                mouseService->beginDrag(0, 0, Cursor::CursorArrow);
        } else if (y < 0 && scene.frameRangeStart >= 0 && scene.frameRangeEnd >= 0 && doubleClick && !shiftKey) {
            // A double click on the ruler ends the frame range selection.
            Edit::EditCommand::clearFrameRange(scene, [this] { owner->paintControls({&owner->timeGauge}); });
        } else {
            setDragMode(DragMode::Cursor, x, y);
            if (mouseService != nullptr)
                mouseService->beginDrag(0, 0, Cursor::CursorArrow);
            // The cursor jumps to the pointer on the press itself and does not wait for the first
            // drag step.
            owner->dragCursor(x);
        }
        return;
    }

    const Edit::EditService::Options& options = edit->getOptions();
    // Ctrl with a double click widens the selection along the object's layer. The Ctrl branch
    // further down still runs afterwards and adds the pressed object itself.
    if (ctrlKey && doubleClick) {
        selectLayerPart(object, part);
    } else if (!ctrlKey) {
        if (doubleClick && object == scene.getFocusObject()) {
            // Asked again: the listeners bring the object's settings up.
            if (Event::EventService* hub = getEventService())
                hub->fire<Event::EventService::FocusObject>(scene.getFocusObject());
        } else if ((options.singleClickFocusLayerObject != 0 && !doubleClick) ||
                   (options.singleClickFocusLayerObject == 0 && doubleClick)) {
            // With the option set a single click gives the focus, without it a double click does.
            // The other kind of click leaves the focus where it is.
            edit->setFocusObject(object);
        }
    }

    // With Ctrl an edge or a section point is treated like the body, so a Ctrl press always
    // selects and moves and never resizes.
    if (part == HitPart::Body || ctrlKey) {
        // Without Ctrl the previous press released the selection, so the
        // object (with its group) becomes the whole selection; with Ctrl it
        // joins what is selected.
        edit->selectObject(this, object, options.clickLayerObjectSelectGroup != 0);
        // The selection must be final at this point: beginDrag pushes the selected objects to the
        // undo group and measures their range, and an object selected later would be missing from
        // both.
        beginDrag(DragMode::Move, x, y);
    } else if (part == HitPart::Start || part == HitPart::End) {
        selectGroupEdges(object, part, shiftKey);
        beginDrag(part == HitPart::Start ? DragMode::ResizeStart : DragMode::ResizeEnd, x, y);
    } else {
        // moveSectionPoint acts only while exactly one object is selected; with more of them the
        // drag starts but changes nothing.
        edit->addSelectObject(object, true);
        beginDrag(DragMode::Section, x, y);
        repaintLayer(object->layerIndex);
    }
}

void EditLayerObjectControl::procRButtonDown(std::int32_t x, std::int32_t y)
{
    // The drag origin is the press point: Pan steps are offsets from it.
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Cursor::CursorMove);
    // setDragMode keeps the scroll position of the press. Each Pan step subtracts the pointer's
    // whole offset from that position and not from the last one, so rounding does not add up over
    // a long drag.
    setDragMode(DragMode::Pan, x, y);
}

void EditLayerObjectControl::setDragMode(DragMode mode, std::int32_t x, std::int32_t y)
{
    const Edit::Scene& scene = owner->getScene();
    const TimelineAxis axis = owner->getAxis();
    drag_.mode = mode;
    // Cleared on each press, so that only a section drag begun with Shift in beginDrag gets a
    // side.
    drag_.sectionSide = 0;
    drag_.scrollLayer = scene.displayLayer;
    drag_.scrollFrame = scene.displayFrame;
    drag_.startLayer = axis.layer(y);
    drag_.currentLayer = drag_.startLayer;
    drag_.startFrame = axis.frame(x);
    // Start and current begin equal. From then on their difference is the movement applied so far,
    // which moveSelection adds to dragRange_ to know where the block stands now.
    drag_.currentFrame = drag_.startFrame;
    // Shows the time on the press already, before the first step. It reads hover_, which
    // procMouseDown has just refreshed.
    if (mode == DragMode::ResizeStart || mode == DragMode::ResizeEnd || mode == DragMode::Section)
        showMoveTimeTip();
}

void EditLayerObjectControl::beginDrag(DragMode mode, std::int32_t x, std::int32_t y)
{
    setDragMode(mode, x, y);
    const Edit::Scene& scene = owner->getScene();
    // With Shift a section drag moves the part of the object on the
    // pointer's side of the point.
    if (mode == DragMode::Section && shiftKey && hover_.object && hover_.part == HitPart::Section) {
        const Edit::Object& object = *hover_.object;
        const std::int32_t s = hover_.section;
        // The side decides what follows the point. For a point drawn at x 200, a press at 203
        // gives side 2, which moves the point, the later points and the end; a press at 197 gives
        // side 1, which moves the start and the points up to this one.
        if (s >= 1 && s <= static_cast<std::int32_t>(object.sectionOffsets.size()))
            drag_.sectionSide = owner->getAxis().x(std::int64_t{object.start} +
                                                   object.sectionOffsets[static_cast<std::size_t>(s - 1)]) <= x
                                    ? 2
                                    : 1;
    }
    // Has to come before the first step, so that the undo group receives the objects as they were
    // at the press.
    openDragUndo();
    // Each selected object's edge as the drag began, in selection order.
    edgeFrames_.clear();
    // The list runs parallel to the selection, index by index. notifyTrim later hands each input
    // its own edge frame from here.
    if (mode == DragMode::ResizeStart || mode == DragMode::ResizeEnd)
        for (const std::shared_ptr<Edit::Object>& object : scene.selection.objects)
            edgeFrames_.push_back(mode == DragMode::ResizeStart ? object->start : object->end);
    // Left drags report the pointer relative to the area: the drag origin
    // is its top-left.
    if (mouseService != nullptr)
        mouseService->beginDrag(0, 0, mode == DragMode::Move ? Cursor::CursorArrow : Cursor::CursorSizeWestEast);
}

// ---- drag steps ----

void EditLayerObjectControl::procMouseDrag(std::int32_t x, std::int32_t y)
{
    const TimelineAxis axis = owner->getAxis();
    switch (drag_.mode) {
    case DragMode::Move:
        // The selection can still be empty if selectObject did not take the pressed object. The
        // drag then goes on with the forbidden cursor and moves nothing.
        if (!owner->getScene().selection.objects.empty())
            moveStep(x, y);
        else if (mouseService != nullptr)
            mouseService->currentCursor = mouseService->getCursor(Cursor::CursorForbidden);
        break;
    case DragMode::ResizeStart:
    case DragMode::ResizeEnd:
    case DragMode::Section: {
        const std::int32_t delta = snapDelta(axis.frame(x) - drag_.currentFrame);
        std::int32_t applied = 0;
        if (drag_.mode == DragMode::ResizeStart)
            applied = resizeStart(delta);
        else if (drag_.mode == DragMode::ResizeEnd)
            applied = resizeEnd(delta);
        else
            applied = moveSectionPoint(delta);
        // Only the applied part counts, so the edge and the pointer meet again after a stop. If
        // the edge is at 100, the pointer at 130 and a neighbour allows 10 frames, the current
        // frame becomes 110, and the edge turns back only once the pointer is below 110.
        drag_.currentFrame += applied;
        break;
    }
    case DragMode::Cursor:
        owner->dragCursor(x);
        break;
    case DragMode::Band:
        band_.dx = x - band_.x;
        band_.dy = y - band_.y;
        // Ordered corners, whichever way the pointer went from the anchor; selectInBand needs left
        // and top to be the smaller values.
        band_.left = std::min(x, band_.x);
        band_.top = std::min(y, band_.y);
        band_.right = std::max(x, band_.x);
        band_.bottom = std::max(y, band_.y);
        selectInBand();
        break;
    case DragMode::Pan: {
        const Edit::Scene& scene = owner->getScene();
        // The content follows the pointer, so dragging down shows lower layer numbers. y counts
        // from the press point, as procRButtonDown set the drag origin there.
        const std::int32_t layer = clampToRange(std::int64_t{drag_.scrollLayer} - y / axis.layerHeight, 0,
                                                std::int64_t{owner->getLayerRange()} - owner->getVisibleRows());
        // The zoom is the number of pixels that 10000 frames take. At zoom 20000 a frame is 2
        // pixels wide, so a pointer 100 pixels to the right scrolls back by 50 frames.
        const std::int32_t frame = clampToRange(std::int64_t{drag_.scrollFrame} - std::int64_t{x} * 10000 / axis.zoom,
                                                0, std::int64_t{owner->getFrameRange()} - owner->getVisibleFrames());
        owner->setScroll(layer, frame, scene.cursorFrame);
        break;
    }
    case DragMode::None:
        break;
    }
}

bool EditLayerObjectControl::procKeyDrag(std::int32_t virtualKey)
{
    if (virtualKey != kAreaKeyLeft && virtualKey != kAreaKeyRight)
        return false;
    const std::int32_t delta = virtualKey == kAreaKeyLeft ? -1 : 1;
    // A nudge never snaps; the current frame follows what was applied.
    std::int32_t applied = 0;
    // Key steps use the same routines as the pointer, so the same neighbour limits hold and the
    // nudges fall into the drag's one undo group.
    switch (drag_.mode) {
    case DragMode::Move: {
        std::int32_t layers = 0;
        applied = delta;
        // applied goes in as the wanted frame step and comes back as the step really made, which
        // is 0 when the block cannot move.
        moveSelection(layers, applied);
        drag_.currentLayer += layers;
        break;
    }
    case DragMode::ResizeStart:
        applied = resizeStart(delta);
        break;
    case DragMode::ResizeEnd:
        applied = resizeEnd(delta);
        break;
    case DragMode::Section:
        applied = moveSectionPoint(delta);
        break;
    default:
        // Cursor, Band, Pan and no drag at all leave the arrow key to others.
        return false;
    }
    drag_.currentFrame += applied;
    return true;
}

// ---- object drag steps ----

namespace {

// After an object's frames or layer changed: its layer is sorted again, and
// its control ranges are rebuilt for a control object.
void markObjectChanged(Edit::Scene& scene, const Edit::Object& object)
{
    if (object.layerIndex < 0)
        return;
    Edit::SceneLayer& slot = scene.getLayerSlot(object.layerIndex);
    slot.sortNeeded = 1;
    if (object.layerRange)
        slot.rangesNeeded = 1;
}

// A control object reaches beyond its own row, so the callers refresh with -1 when one is selected
// and not with a single layer.
bool holdsControlObject(const std::vector<std::shared_ptr<Edit::Object>>& objects)
{
    return std::any_of(objects.begin(), objects.end(), [](const auto& object) { return object->layerRange != 0; });
}

// The scene's neighbours of object on its layer, or null.
const Edit::Object* previousObject(const Edit::Scene& scene, const Edit::Object& object)
{
    const Edit::Scene::ObjectPointer* found = scene.findPreviousObject(object);
    return found != nullptr ? found->get() : nullptr;
}

const Edit::Object* nextObject(const Edit::Scene& scene, const Edit::Object& object)
{
    const Edit::Scene::ObjectPointer* found = scene.findNextObject(object);
    return found != nullptr ? found->get() : nullptr;
}

// How far object's start may move by delta: not into the previous object or
// before frame 0, and leaving at least one frame (of the first section).
std::int64_t clampStartDelta(const Edit::Scene& scene, const Edit::Object& object, std::int64_t delta)
{
    if (delta < 0) {
        const Edit::Object* previous = previousObject(scene, object);
        // The distance back to the first free frame. If the previous object ends at 49 and this
        // one starts at 60, low is -10, so a wanted -25 becomes -10. Without a previous object the
        // start can go back to frame 0.
        const std::int64_t low =
            previous ? std::int64_t{previous->end} + 1 - object.start : -std::int64_t{object.start};
        // Capping low at 0 matters when the objects already overlap: a positive bound would
        // otherwise turn a move to the left into one to the right.
        return std::max(delta, std::min<std::int64_t>(low, 0));
    }
    // end is included in the object, so a start equal to end still leaves one frame. With a first
    // offset of 30 the start may move by 29, which leaves one frame before the point.
    const std::int64_t high = object.sectionOffsets.empty() ? std::int64_t{object.end} - object.start
                                                            : std::int64_t{object.sectionOffsets.front()} - 1;
    return std::min(delta, std::max<std::int64_t>(high, 0));
}

// How far object's end may move by delta: not into the next object, and
// leaving at least one frame, or two of the last section.
std::int64_t clampEndDelta(const Edit::Scene& scene, const Edit::Object& object, std::int64_t delta)
{
    if (delta > 0) {
        const Edit::Object* next = nextObject(scene, object);
        // Nothing limits the end on the right without a next object, except the 32-bit range that
        // narrow enforces on the result.
        if (next == nullptr)
            return delta;
        return std::min(delta, std::max<std::int64_t>(std::int64_t{next->start} - object.end - 1, 0));
    }
    // With start 100, end 199 and a last offset of 60 the bound is 60 + 100 - 199 + 1 = -38. The
    // end can go back to 161, and the last section then covers frames 160 and 161.
    const std::int64_t low = object.sectionOffsets.empty()
                                 ? std::int64_t{object.start} - object.end
                                 : std::int64_t{object.sectionOffsets.back()} + object.start - object.end + 1;
    return std::max(delta, std::min<std::int64_t>(low, 0));
}

// Saturates where a plain cast would wrap, so a sum that is too large stays at the limit and does
// not turn into a negative frame.
std::int32_t narrow(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

void EditLayerObjectControl::moveStep(std::int32_t x, std::int32_t y)
{
    Edit::Scene& scene = owner->getScene();
    if (scene.selection.objects.empty())
        return;
    const TimelineAxis axis = owner->getAxis();
    const std::int32_t rowHeight = std::max(axis.layerHeight, 1);
    // Layers still to go: the row under the pointer plus the scroll, less the layer already
    // reached. With rowHeight 20, y 63, scrollLayer 2 and currentLayer 4 this is 3 + 2 - 4 = 1.
    // Only the frames are snapped.
    std::int32_t layers = narrow(std::int64_t{(y - 3) / rowHeight} + axis.scrollLayer - drag_.currentLayer);
    std::int32_t frames = snapDelta(narrow(std::int64_t{axis.frame(x)} - drag_.currentFrame));

    if (shiftKey) {
        // Only the larger of the two movements since the press counts, in
        // pixels.
        const std::int64_t ft = std::int64_t{drag_.currentFrame} - drag_.startFrame + frames;
        const std::int64_t lt = std::int64_t{drag_.currentLayer} - drag_.startLayer + layers;
        // Frames are turned into rounded pixels for the comparison. At zoom 20000, 30 frames are
        // 60 pixels and 4 layers of 20 pixels are 80, so the layers win. The losing direction is
        // not just stopped but taken back to the press position, since the pointer may have led
        // the other way in earlier steps.
        if (std::abs(lt) * rowHeight > (std::abs(ft) * axis.zoom + 5000) / 10000)
            frames = drag_.startFrame - drag_.currentFrame;
        else
            layers = drag_.startLayer - drag_.currentLayer;
    }

    // A pointer outside the area scrolls the view first.
    const std::int32_t width = unclippedRect.width;
    const std::int32_t height = unclippedRect.height;
    const std::int64_t zoom = std::max(axis.zoom, 1);
    // The further outside the pointer is, the faster the view scrolls: with rows of 20 pixels, y
    // -45 goes up two layers. The scene is changed before moveSelection runs because the search
    // for a free place there is given the new displayFrame.
    if (y < 0)
        scene.displayLayer = narrow(std::max<std::int64_t>(0, std::int64_t{scene.displayLayer} + y / rowHeight));
    else if (y >= height - rowHeight)
        scene.displayLayer =
            narrow(std::min<std::int64_t>(std::int64_t{owner->getLayerRange()} - owner->getVisibleRows(),
                                          std::int64_t{scene.displayLayer} + 1 + (y - rowHeight - height) / rowHeight));
    // Pixels beyond the edge become frames: 30 pixels at zoom 20000 scroll by 15 frames.
    if (x < 0)
        scene.displayFrame =
            narrow(std::max<std::int64_t>(0, std::int64_t{scene.displayFrame} - std::int64_t{-x} * 10000 / zoom));
    else if (x >= width)
        scene.displayFrame = narrow(
            std::min<std::int64_t>(std::int64_t{owner->getFrameRange()} - owner->getVisibleFrames(),
                                   std::int64_t{scene.displayFrame} + std::int64_t{x - width + 1} * 10000 / zoom));

    // Both arguments come back as the movement really made, and only that is added to the drag's
    // position below.
    moveSelection(layers, frames);
    drag_.currentLayer += layers;
    drag_.currentFrame += frames;
}

void EditLayerObjectControl::moveSelection(std::int32_t& layers, std::int32_t& frames)
{
    Edit::EditService* edit = getEditService();
    Edit::Scene& scene = owner->getScene();
    const std::vector<std::shared_ptr<Edit::Object>>& selected = scene.selection.objects;
    if (edit == nullptr || selected.empty()) {
        layers = 0;
        frames = 0;
        return;
    }
    // What the drag has moved so far. dragRange_ stays as measured at the press, so the block's
    // present place is the range plus dl and df.
    const std::int64_t dl = std::int64_t{drag_.currentLayer} - drag_.startLayer;
    const std::int64_t df = std::int64_t{drag_.currentFrame} - drag_.startFrame;
    const std::int64_t lastLayer = std::int64_t{owner->getLayerRange()} - 1;
    std::int64_t ld = layers;
    std::int64_t fd = frames;
    // Keeps the block's last layer inside the layer range. With 10 layers, a block that ended on
    // layer 5 at the press and has moved by 2, a wanted step of 4 is cut to 9 - 5 - 2 = 2.
    if (ld > 0 && dragRange_.lastLayer + dl + ld > lastLayer)
        ld = std::max<std::int64_t>(0, lastLayer - dragRange_.lastLayer - dl);
    if (ld < 0 && dragRange_.firstLayer + dl + ld < 0)
        ld = -(dragRange_.firstLayer + dl);
    if (fd < 0 && dragRange_.firstFrame + df + fd < 0)
        fd = -(dragRange_.firstFrame + df);
    // Zero is reported from here on unless an edit is made, so the early returns below tell the
    // caller that nothing moved.
    layers = 0;
    frames = 0;
    if (ld == 0 && fd == 0)
        return;

    // Fewer layers each time the block fits nowhere on the wanted ones.
    std::optional<std::int64_t> offset;
    // ld comes one closer to 0 in each round and the search ends at 0 at the latest, so the loop
    // always stops.
    for (;;) {
        FreeOffsetQuery query;
        query.scene = &scene;
        query.range = &dragRange_;
        // The query describes the movement since the press, not this step alone, to match
        // dragRange_.
        query.layerDelta = narrow(dl + ld);
        query.scrollFrame = scene.displayFrame;
        query.visibleFrames = owner->getVisibleFrames();
        offset = findFreeOffset(query, df + fd);
        if (offset || ld == 0)
            break;
        ld += ld > 0 ? -1 : 1;
    }
    if (!offset) {
        // Only the view follows the pointer.
        owner->setScroll(scene.displayLayer, scene.displayFrame, scene.cursorFrame);
        return;
    }
    // The offset found also counts from the press, so the part already applied is taken off. With
    // df 10 and a free offset of 22 this step moves by 12, even if the pointer asked for 5.
    fd = *offset - df;
    if (ld == 0 && fd == 0) {
        owner->setScroll(scene.displayLayer, scene.displayFrame, scene.cursorFrame);
        return;
    }

    // Taken before the edit, to see afterwards whether the scene's length changed and more than
    // one row has to be refreshed.
    const std::int32_t lastEnd = scene.getLastEndFrame();
    {
        Edit::UpdateSection scope(*edit);
        scope.updateLayer = true;
        // The setting window's section gauge and the time-curve editor follow.
        scope.updateSection = true;
        scope.updateTimeSetting = true;
        for (const std::shared_ptr<Edit::Object>& object : selected) {
            if (ld != 0)
                scope.scene->setObjectLayer(object, narrow(object->layerIndex + ld));
            object->start = narrow(object->start + fd);
            object->end = narrow(object->end + fd);
            // Comes last, so that it flags the layer the object ends up on.
            markObjectChanged(*scope.scene, *object);
        }
    }
    layers = narrow(ld);
    frames = narrow(fd);
    // A single row is enough only if no object changed its layer, the selection lies on one layer,
    // the scene kept its length and no control object is among the objects.
    if (ld == 0 && dragRange_.firstLayer == dragRange_.lastLayer && scene.getLastEndFrame() == lastEnd &&
        !holdsControlObject(selected))
        owner->refresh(selected.front()->layerIndex);
    else
        owner->refresh(-1);
}

std::int32_t EditLayerObjectControl::snapDelta(std::int32_t delta)
{
    Edit::EditService* edit = getEditService();
    const std::shared_ptr<Edit::Object> hover = hover_.object;
    // Snapping follows the object under the pointer, even when several are selected: the others
    // move by the same delta and do not look for snap frames of their own.
    if (edit == nullptr || !hover || edit->getOptions().layerObjectMoveSnap == 0)
        return delta;
    const Edit::Scene& scene = owner->getScene();
    const TimelineAxis axis = owner->getAxis();
    // The frames within 8 pixels.
    const std::int32_t radius = axis.zoom > 0 ? 80000 / axis.zoom : 0;
    // One more than the radius means that nothing was found. At zoom 20000 the radius is 80000 /
    // 20000 = 4 frames, so best starts at 5.
    std::int32_t best = radius + 1;
    const bool grid = owner->getOptions().tempoGrid != 0;
    const auto look = [&](std::int64_t frame) { findSnapFrame(scene, axis, grid, narrow(frame), best); };
    const std::int64_t start = std::int64_t{hover->start} + delta;
    // The end snaps with the frame after the last one, which lets an object close up to the start
    // of another without a gap or an overlap.
    const std::int64_t end = std::int64_t{hover->end} + 1 + delta;
    switch (drag_.mode) {
    case DragMode::Move:
        look(start);
        look(end);
        break;
    case DragMode::ResizeStart:
        look(start);
        break;
    case DragMode::ResizeEnd:
        look(end);
        break;
    case DragMode::Section: {
        const std::int32_t s = hover_.section;
        if (s >= 1 && s <= static_cast<std::int32_t>(hover->sectionOffsets.size()))
            look(std::int64_t{hover->start} + hover->sectionOffsets[static_cast<std::size_t>(s - 1)] + delta);
        break;
    }
    default:
        break;
    }
    // best is the signed correction to the nearest snap frame: a delta of 10 with best -2 becomes
    // 8. If best is still radius + 1, the delta stays as the pointer asked.
    if (std::abs(std::int64_t{best}) < std::int64_t{radius} + 1)
        return narrow(std::int64_t{delta} + best);
    return delta;
}

std::int32_t EditLayerObjectControl::resizeStart(std::int32_t delta)
{
    return resizeEdge(delta, true);
}

std::int32_t EditLayerObjectControl::resizeEnd(std::int32_t delta)
{
    return resizeEdge(delta, false);
}

// Common part of both resizes. The result is the first selected object's movement, which the drag
// takes as its own, although other objects may have moved less.
std::int32_t EditLayerObjectControl::resizeEdge(std::int32_t delta, bool start)
{
    Edit::EditService* edit = getEditService();
    Edit::Scene& scene = owner->getScene();
    const std::vector<std::shared_ptr<Edit::Object>>& selected = scene.selection.objects;
    if (edit == nullptr || selected.empty())
        return 0;
    const auto clamp = [&](const Edit::Object& object, std::int64_t d) {
        return start ? clampStartDelta(scene, object, d) : clampEndDelta(scene, object, d);
    };
    // The first selected object sets the limit for all. If 10 frames are wanted, it allows 6 and a
    // second object allows 4, they move by 6 and 4 and the result is 6.
    const std::int64_t limited = clamp(*selected.front(), delta);
    // A step that is blocked entirely opens no edit scope, yet the time tip is still shown below.
    if (limited != 0) {
        const std::int32_t lastEnd = scene.getLastEndFrame();
        {
            Edit::UpdateSection scope(*edit);
            scope.updateLayer = true;
            // The setting window's section gauge and the time-curve editor follow.
            scope.updateSection = true;
            scope.updateTimeSetting = true;
            for (const std::shared_ptr<Edit::Object>& object : selected) {
                // Every further object only as far as its own neighbours allow.
                const std::int64_t d = clamp(*object, limited);
                if (d == 0)
                    continue;
                if (start) {
                    // Offsets count from the start, so they have to change against it. When a
                    // start of 100 moves by 5, an offset of 30 becomes 25 and the point stays on
                    // frame 130.
                    object->start = narrow(object->start + d);
                    // The section points keep their frames.
                    for (std::int32_t& offset : object->sectionOffsets)
                        offset = narrow(offset - d);
                } else {
                    object->end = narrow(object->end + d);
                }
                markObjectChanged(*scope.scene, *object);
            }
        }
        // Moving a start cannot change where the scene's last object ends, so the length is
        // compared only for an end resize.
        if (selected.size() == 1 && !holdsControlObject(selected) && (start || scene.getLastEndFrame() == lastEnd))
            owner->refresh(selected.front()->layerIndex);
        else
            owner->refresh(-1);
    }
    showMoveTimeTip();
    return narrow(limited);
}

std::int32_t EditLayerObjectControl::moveSectionPoint(std::int32_t delta)
{
    Edit::EditService* edit = getEditService();
    Edit::Scene& scene = owner->getScene();
    const std::vector<std::shared_ptr<Edit::Object>>& selected = scene.selection.objects;
    const std::int32_t s = hover_.section;
    // s comes from the press and counts from 1. With several objects selected it would not be
    // clear whose point is meant, so nothing moves then.
    if (edit == nullptr || selected.size() != 1 || s == -1)
        return 0;
    const std::shared_ptr<Edit::Object> object = selected.front();
    std::vector<std::int32_t>& offsets = object->sectionOffsets;
    const auto n = static_cast<std::int32_t>(offsets.size());
    if (s < 1 || s > n)
        return 0;
    const auto at = [&](std::int32_t i) { return std::int64_t{offsets[static_cast<std::size_t>(i)]}; };
    // The section before keeps at least one frame, the last at least two.
    std::int64_t low =
        s == 1 ? std::min<std::int64_t>(0, 1 - at(0)) : std::min<std::int64_t>(0, at(s - 2) - at(s - 1) + 1);
    // Room up to the next point, or to the end for the last one. With start 100, end 199 and
    // offsets 30 and 60, point 2 can go down by 29 to offset 31 and up by 38 to offset 98, frame
    // 198, where two frames remain.
    const std::int64_t h = s < n ? at(s) - at(s - 1) : std::int64_t{object->end} - object->start - at(n - 1);
    std::int64_t high = std::max<std::int64_t>(0, h - 1);
    const std::int32_t side = drag_.sectionSide;
    // A side replaces only the bound on its outer end. The start may go back to the previous
    // object, but the section after the point still limits the way to the right; for side 2 it is
    // the other way round.
    if (side == 1) {
        const Edit::Object* previous = previousObject(scene, *object);
        low = previous ? std::int64_t{previous->end} + 1 - object->start : -std::int64_t{object->start};
    } else if (side == 2) {
        const Edit::Object* next = nextObject(scene, *object);
        high = next ? std::int64_t{next->start} - object->end - 1 : 2000000000;
    }
    // Forcing the bounds to lie around 0 keeps std::clamp valid and makes sure that an object
    // already out of bounds is never pushed against the wanted direction.
    const std::int64_t d =
        std::clamp<std::int64_t>(delta, std::min<std::int64_t>(low, 0), std::max<std::int64_t>(high, 0));
    if (d != 0) {
        const std::int32_t lastEnd = scene.getLastEndFrame();
        {
            Edit::UpdateSection scope(*edit);
            // The setting window's section gauge and the time-curve editor follow.
            scope.updateSection = true;
            scope.updateTimeSetting = true;
            // A plain point move changes neither start nor end, so the layer needs no new sorting
            // and updateLayer stays unset in this branch.
            if (side == 0) {
                offsets[static_cast<std::size_t>(s - 1)] = narrow(at(s - 1) + d);
            } else if (side == 1) {
                // The start and the points up to s move; later ones stay.
                object->start = narrow(object->start + d);
                // The points after s are held in place by taking the start's movement off their
                // offsets. With start 100, offsets 30 and 60, s 1 and d 5, the start is 105, point
                // 1 moves to 135 and point 2 stays at 160 with offset 55.
                for (std::int32_t k = s; k < n; ++k)
                    offsets[static_cast<std::size_t>(k)] = narrow(at(k) - d);
                markObjectChanged(*scope.scene, *object);
                scope.updateLayer = true;
            } else {
                // The point s, later points and the end move.
                for (std::int32_t k = s - 1; k < n; ++k)
                    offsets[static_cast<std::size_t>(k)] = narrow(at(k) + d);
                // The end moves by the same amount as the points, so the last section keeps its
                // length and the object grows or shrinks only in the section before s.
                object->end = narrow(object->end + d);
                markObjectChanged(*scope.scene, *object);
                scope.updateLayer = true;
            }
        }
        if (scene.getLastEndFrame() == lastEnd && !holdsControlObject(selected))
            owner->refresh(object->layerIndex);
        else
            owner->refresh(-1);
    }
    showMoveTimeTip();
    return narrow(d);
}

void EditLayerObjectControl::openDragUndo()
{
    const Edit::Scene& scene = owner->getScene();
    const std::vector<std::shared_ptr<Edit::Object>>& selected = scene.selection.objects;
    if (Undo::UndoService* undo = getUndoService()) {
        // The steps' own scopes begin no group: this one spans the drag.
        undo->beginUndo();
        // Pushed once for the whole drag and before any change. The selection must therefore stay
        // the same until the group is committed.
        for (const std::shared_ptr<Edit::Object>& object : selected)
            undo->pushObjectUpdate(object);
    }
    // Set even without an undo service, because moveSelection limits each step by this range.
    dragRange_ = Edit::getObjectListRange(selected);
}

void EditLayerObjectControl::commitDragUndo()
{
    if (Undo::UndoService* undo = getUndoService())
        undo->commitUndo();
    dragRange_ = {};
    // Hides the tip only if this control has shown one, so a tip put up by another control is left
    // alone.
    if (timeTipShown_) {
        Window::ToolTips::hide();
        timeTipShown_ = false;
    }
}

void EditLayerObjectControl::notifyTrim()
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr || (drag_.mode != DragMode::ResizeStart && drag_.mode != DragMode::ResizeEnd))
        return;
    // A copy: an input's answer may change the selection.
    const std::vector<std::shared_ptr<Edit::Object>> selected = owner->getScene().selection.objects;
    // The frames belong to the objects by index. If endDrag has just let a clicked object go, the
    // sizes differ and no event is sent.
    if (selected.size() != edgeFrames_.size() || selected.empty())
        return;
    Edit::UpdateSection scope(*edit);
    // The drag's undo group is open: an input that begins the group in this
    // scope must not drop the drag's items, and the scope must not commit
    // it (commitDragUndo does, so the drag stays one step with the inputs'
    // own changes).
    scope.undoGroup = true;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const std::shared_ptr<Edit::Object>& object = selected[i];
        // Only an object whose first effect is an input is told; the others have no source that
        // depends on the trimmed edge.
        if (object->effects.empty() || !object->effects.front() ||
            object->effects.front()->type != Effect::EffectType::Input)
            continue;
        Effect::ItemEvent event;
        // Type 4 reports a moved start and type 5 a moved end. value carries the edge's frame at
        // the press, while the object already holds the new one, so the input can work out the
        // difference.
        event.type = drag_.mode == DragMode::ResizeStart ? 4 : 5;
        event.scope = &scope;
        event.object = object.get();
        event.effect = object->effects.front();
        event.value = edgeFrames_[i];
        event.effect->itemEvent(event);
    }
    // Has to be cleared before scope is destroyed at the end of the method, or the scope would
    // treat the group as its own.
    scope.undoGroup = false;
}

void EditLayerObjectControl::showMoveTimeTip()
{
    const std::shared_ptr<Edit::Object> hover = hover_.object;
    if (owner->getOptions().showMoveObjectTime == 0 || !hover || hover_.part == HitPart::Body)
        return;
    const Edit::Scene& scene = owner->getScene();
    std::int64_t frame = hover->start;
    if (hover_.part == HitPart::End) {
        // The tip shows the edge as drawn, which is the frame after the last one.
        frame = std::int64_t{hover->end} + 1;
    } else if (hover_.part == HitPart::Section) {
        const std::int32_t s = hover_.section;
        if (s < 1 || s > static_cast<std::int32_t>(hover->sectionOffsets.size()))
            return;
        frame = std::int64_t{hover->start} + hover->sectionOffsets[static_cast<std::size_t>(s - 1)];
    }
    const double rate = scene.getVideoRate();
    const double scale = scene.getVideoScale();
    // Written as a negation so that a NaN rate is turned away together with zero and negative
    // ones, before the divisions below.
    if (!(rate > 0.0))
        return;
    const std::wstring absolute = System::formatTimeCode(static_cast<double>(frame) * scale / rate);
    // Time since the object's start, in seconds: 300 frames at rate 30000 and scale 1001 are
    // 10.01. On the start edge it is 0.
    const double t = static_cast<double>(frame - hover->start) * scale / rate;
    const double magnitude = std::abs(t);
    const auto whole = static_cast<std::int64_t>(magnitude);
    const std::int64_t minutes = whole / 60;
    const std::int64_t seconds = whole - 60 * minutes;
    // Cuts off and does not round, so the hundredths never reach 100 and need no carry. 75.5
    // seconds become 1 minute, 15 seconds and 50 hundredths, shown as 01:15.50.
    const std::int64_t hundredths = static_cast<std::int64_t>(magnitude * 100.0) % 100;
    const std::string relative = fmt::format("{}{:02d}:{:02d}.{:02d}", t < 0 ? "-" : "", minutes, seconds, hundredths);
    // Copying char by char into the wide string works because the formatted text holds only ASCII
    // digits and signs.
    const std::wstring text = absolute + L" ( " + std::wstring(relative.begin(), relative.end()) + L" )";
    const TimelineAxis axis = owner->getAxis();
    std::int32_t x = unclippedRect.x + axis.x(frame);
    // Places the tip 3 pixels below the object's row. With layerIndex 4, scrollLayer 2 and rows of
    // 20 pixels it is (4 + 1 - 2) * 20 + 3 = 63 pixels below the area's top.
    std::int32_t y = narrow(std::int64_t{unclippedRect.y} + 3 +
                            (std::int64_t{hover->layerIndex} + 1 - axis.scrollLayer) * axis.layerHeight);
    if (Window::WindowService* service = Window::WindowService::current())
        service->getMainWindow().clientToScreen(x, y);
    Window::ToolTips::show(x, y, text, 0);
    timeTipShown_ = true;
}

// ---- the press's end ----

void EditLayerObjectControl::procMouseRelease()
{
    endDrag(true);
    // endDrag finishes only object drags, and nothing at all without an edit service, so this call
    // ends the Cursor, Band and Pan modes. After an object drag the mode is already None, and the
    // undo group is not committed a second time.
    finishDrag();
}

void EditLayerObjectControl::procKeyRelease()
{
    // Ends an object drag and clears the selection just as a mouse release does, but leaves a
    // Cursor, Band or Pan mode in place until the button goes up.
    endDrag(true);
}

void EditLayerObjectControl::endDrag(bool release)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    Edit::Scene& scene = owner->getScene();
    bool repaint = false;
    bool dragged = false;
    if (band_.dx != 0 && band_.dy != 0) {
        band_ = Band{};
        repaint = true;
    }
    if (isObjectDragMode(drag_.mode)) {
        // Tells a click from a drag: the mode is set on the press already, so it alone does not
        // show that the pointer moved.
        const bool moved = mouseService != nullptr && mouseService->drag && mouseService->dragStarted;
        Edit::Selection& selection = scene.selection;
        if (!moved) {
            // A click on an object that was selected already lets it go.
            if (Edit::Object* pending = selection.reHitObject; pending != nullptr && pending->selected) {
                // The flag and the list have to change together, since selectInBand and
                // selectByPredicate trust the flag to tell whether an object is already in the
                // list.
                pending->selected = 0;
                std::erase_if(selection.objects, [pending](const auto& each) { return each.get() == pending; });
                selection.reHitObject = nullptr;
                repaint = true;
            }
        } else {
            dragged = true;
        }
        finishDrag();
    }
    // Must follow finishDrag: notifyTrim still needs the selected objects there, and clearing
    // first would leave it without any.
    if (release)
        edit->clearSelectObject(this);
    // Sent only once the undo group is closed, so a listener that makes an edit of its own does
    // not end up inside the drag's step.
    if (dragged) {
        if (Event::EventService* hub = getEventService())
            hub->fire<Event::EventService::ObjectsChanged>(nullptr);
    } else if (repaint) {
        owner->refresh(-1);
    }
}

void EditLayerObjectControl::finishDrag()
{
    if (isObjectDragMode(drag_.mode)) {
        // The order matters: notifyTrim reads drag_.mode and edgeFrames_ and lets inputs add to
        // the open undo group, so the commit comes second and the resets last.
        notifyTrim();
        commitDragUndo();
    }
    drag_.mode = DragMode::None;
    edgeFrames_.clear();
}

// ---- wheel ----

void EditLayerObjectControl::procMouseWheel(std::int32_t x, std::int32_t, std::int32_t delta)
{
    const Edit::Scene& scene = owner->getScene();
    const TimelineAxis axis = owner->getAxis();
    if (ctrlKey) {
        // The frame under the pointer is passed along as the fixed point of the zoom.
        owner->setZoom(scene.zoom.step(delta >= 1 ? 1 : -1), axis.frame(x));
        return;
    }
    std::int32_t layer = scene.displayLayer;
    std::int32_t frame = scene.displayFrame;
    if (owner->getOptions().layerWheelMode != 0) {
        // Turning the wheel down goes to higher layers, one per call whatever the size of delta.
        layer = clampToRange(std::int64_t{layer} + (delta < 1 ? 1 : -1), 0,
                             std::int64_t{owner->getLayerRange()} - owner->getVisibleRows());
    } else {
        // 100 pixels' worth of frames per notch.
        const std::int64_t step = 1000000 / axis.zoom;
        // Turning the wheel up goes back in time. At zoom 20000 a step is 1000000 / 20000 = 50
        // frames.
        frame = clampToRange(std::int64_t{frame} + (delta > 0 ? -step : step), 0,
                             std::int64_t{owner->getFrameRange()} - owner->getVisibleFrames());
    }
    owner->setScroll(layer, frame, scene.cursorFrame);
}

// ---- selection ----

void EditLayerObjectControl::keyCaptureOnCtrl()
{
    // The first holder keeps the key, so further calls during the same Ctrl press change nothing
    // and another control's hold is not taken away.
    if (mouseService != nullptr && mouseService->keyHoldTarget == nullptr) {
        mouseService->keyHoldTarget = this;
        mouseService->keyHoldKey = kAreaCtrlKey;
    }
}

void EditLayerObjectControl::notifySelection()
{
    if (Event::EventService* hub = getEventService())
        hub->fire<Event::EventService::SelectionChanged>();
}

void EditLayerObjectControl::selectLayerPart(const std::shared_ptr<Edit::Object>& object, HitPart part)
{
    Edit::Scene& scene = owner->getScene();
    const Edit::SceneLayer& slot = scene.getLayer(object->layerIndex);
    // A copy: adding never changes the layer, but the list is not ours.
    const std::vector<std::shared_ptr<Edit::Object>> objects = slot.objects;
    // The whole layer is taken for the body. A start hit ends the range before the pressed object
    // and an end hit begins it after that object; procMouseDown adds the object itself afterwards.
    auto first = objects.begin();
    auto last = objects.end();
    if (part == HitPart::Start) {
        // The bound is an iterator into slot.objects, so it is turned into an index before it is
        // used on the copy, which has the same order.
        last = first + (slot.upperBound(object->start - 1) - slot.objects.begin());
    } else if (part == HitPart::End) {
        first = objects.begin() + (slot.lowerBound(object->end + 1) - slot.objects.begin());
    }
    for (auto it = first; it != last; ++it)
        scene.selection.addSelectObject(*it);
    keyCaptureOnCtrl();
    if (!scene.selection.objects.empty())
        notifySelection();
}

void EditLayerObjectControl::selectGroupEdges(const std::shared_ptr<Edit::Object>& object, HitPart part, bool shift)
{
    Edit::EditService* edit = getEditService();
    Edit::Scene& scene = owner->getScene();
    // An existing selection is resized as it is.
    if (edit == nullptr || !scene.selection.objects.empty())
        return;
    // The pressed object goes in first and so becomes the front of the selection, the one whose
    // limits resizeEdge applies to all the others.
    edit->addSelectObject(object, false);
    if (object->group) {
        for (const std::shared_ptr<Edit::Object>& member : object->group->getObjectList(scene)) {
            if (member->selected)
                continue;
            // Without Shift only members with the same edge on the same frame join in. If the
            // pressed object starts at 100, a member that also starts at 100 is resized with it
            // and one that starts at 120 is not. Shift takes the whole group.
            if (!shift && part == HitPart::Start && member->start != object->start)
                continue;
            if (!shift && part == HitPart::End && member->end != object->end)
                continue;
            edit->addSelectObject(member, false);
        }
    }
    if (!scene.selection.objects.empty())
        notifySelection();
}

void EditLayerObjectControl::selectInBand()
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    const Edit::Scene& scene = owner->getScene();
    const TimelineAxis axis = owner->getAxis();
    const std::int32_t width = unclippedRect.width;
    const std::int32_t height = unclippedRect.height;
    // The band is cut to the area, so dragging past its border does not pick up objects that are
    // out of view.
    const std::int32_t firstFrame = axis.frame(std::max(band_.left, 0));
    const std::int32_t lastFrame = axis.frame(std::min(band_.right, width));
    const std::int32_t firstLayer = axis.layer(std::max(band_.top, 0));
    const std::int32_t lastLayer = axis.layer(std::min(band_.bottom, height));
    for (std::int32_t layer = firstLayer; layer <= lastLayer; ++layer) {
        const Edit::SceneLayer& slot = scene.getLayer(layer);
        // Stopping at the first start after the band relies on the layer being sorted by start.
        // Objects are only ever added here, so one that the band has touched stays selected when
        // the band shrinks again.
        for (auto it = slot.lowerBound(firstFrame); it != slot.objects.end() && (*it)->start <= lastFrame; ++it)
            if (!(*it)->selected)
                edit->addSelectObject(*it, false);
    }
    notifySelection();
}

void EditLayerObjectControl::selectByPredicate(const std::function<bool(const Edit::Object&)>& predicate)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    const Edit::Scene& scene = owner->getScene();
    for (std::int32_t layer = 0; layer <= scene.getLastUsedLayer(); ++layer) {
        const Edit::SceneLayer& slot = scene.getLayer(layer);
        // Objects on locked layers are left out, whatever the predicate says.
        if (slot.layer->lock)
            continue;
        for (const std::shared_ptr<Edit::Object>& object : slot.objects)
            if (!object->selected && predicate(*object))
                edit->addSelectObject(object, false);
    }
    // The test is on the whole selection, not on what was added, so a selection that existed
    // before is announced again even if the predicate matched nothing.
    if (scene.selection.objects.empty())
        return;
    // Takes the Ctrl hold so that letting the key go ends this selection through procKeyRelease,
    // as it does after a Ctrl click.
    keyCaptureOnCtrl();
    notifySelection();
}

void EditLayerObjectControl::selectAll()
{
    selectByPredicate([](const Edit::Object&) { return true; });
}

void EditLayerObjectControl::selectFromCursor()
{
    // An object lying across the cursor belongs to neither side: with the cursor at 100, one from
    // 90 to 110 is left out by this method and by selectUntilCursor.
    const std::int32_t cursor = owner->getScene().cursorFrame;
    selectByPredicate([cursor](const Edit::Object& object) { return object.start >= cursor; });
}

void EditLayerObjectControl::selectUntilCursor()
{
    // end is the last frame covered, so an object ending exactly on the cursor still counts. A
    // one-frame object on the cursor is therefore taken by both methods.
    const std::int32_t cursor = owner->getScene().cursorFrame;
    selectByPredicate([cursor](const Edit::Object& object) { return object.end <= cursor; });
}

} // namespace Component
