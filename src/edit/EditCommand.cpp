/*
 * Carries out the edits of the timeline: objects are deleted, cut, split, pasted, moved, grouped
 * and switched, and their effects, section points and aliases changed. A typical command takes its
 * objects from getTargets, opens an UpdateSection, sets flags for what must be refreshed, begins
 * an undo step, records an object and then changes it. Cuts, trims and splits share
 * replaceByPieces, and gaps are closed by removeLayerGap. A deleted object is marked by layer -1,
 * so loops over lists taken earlier must skip it. Without an edit service the editing commands
 * return early; without an undo service they go ahead unrecorded.
 */
#include "edit/EditCommand.h"
#include "dialog/AliasDialog.h"
#include "dialog/ErrorDialog.h"
#include "dialog/FrameLengthDialog.h"
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/GroupNumberMap.h"
#include "edit/LayerObjectManager.h"
#include "edit/ObjectBlock.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectHost.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "event/EventService.h"
#include "media/SvgDocument.h"
#include "render/RenderService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/BaseMenu.h"
#include "window/TimelineGeometry.h"
#include "window/WindowMouse.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

namespace Edit {

namespace {

// May be null. The editing commands test it and return, and helpers that run inside an open scope,
// such as addSectionKeepingCurves, rely on that test.
EditService* editService()
{
    return EditService::current();
}

Undo::UndoService* undoService(EditService& edit)
{
    return edit.getUndoService();
}

// The log formats use %d, which takes an int; a std::size_t passed there would have the wrong
// type.
int count(std::size_t size)
{
    return static_cast<int>(size);
}

// Sends the object's input effect (its first effect, when of type input) an
// item event; objects without an input hear nothing. The input's answer:
// false when it did not act on the event, or refused it.
bool sendItemEvent(UpdateSection& scope, Object& object, std::int32_t type, std::intptr_t value)
{
    // A null first effect counts as no input. createObjectFromFile passes this result on as its
    // initializer's answer, so false there takes the new object away again.
    if (object.effects.empty() || !object.effects.front() || object.effects.front()->type != Effect::EffectType::Input)
        return false;
    // The event carries bare pointers to the scope and the object, and value may be an address
    // too, so its content is good for the length of this call.
    Effect::ItemEvent event;
    event.type = type;
    event.scope = &scope;
    event.object = &object;
    event.effect = object.effects.front();
    event.value = value;
    return event.effect->itemEvent(event);
}

// What a change of one object's chain or flags refreshes: the setting
// window's panels, the time-curve, colour and text editors and the
// object-changed listeners (with object).
void setChainChangeFlags(UpdateSection& scope, const std::shared_ptr<Object>& object)
{
    scope.updateEffect = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.updateTextSetting = true;
    scope.notifyObject = true;
    scope.object = object;
}

void clearSelection(Scene& scene)
{
    scene.selection.clear();
}

// Marks the object's slot for sorting (and its control ranges for a
// layer-range object) after its frames changed.
void markMoved(Scene& scene, const Object& object)
{
    // An object taken off its layer has index -1 and no slot to mark.
    if (!isValidLayerIndex(object.layerIndex))
        return;
    // Searches with lowerBound and std::prev count on the slot's list being in frame order, which
    // a moved object may have broken.
    SceneLayer& slot = scene.getLayerSlot(object.layerIndex);
    slot.sortNeeded = 1;
    if (object.layerRange)
        slot.rangesNeeded = 1;
}

// Puts the output effect name on object the way a new object gets it:
// its definition's defaults, one value per section point, and the chain
// tidied afterwards.
void setOutputByName(Object& object, const wchar_t* name)
{
    // The defaults go in before the resize, because they bring the values that are then fitted to
    // this object's sections. A section count of 3 gives 4 values.
    Effect::EffectDefine& definition = EffectManager::getRegistry(object).findEffect(name);
    const EffectManager::EffectPointer effect = EffectManager::setEffectByDefine(object, definition);
    effect->setItemData(*definition.loadDefaultSetting());
    EffectManager::resizeSectionValue(*effect, object.getSectionCount() + 1);
    EffectManager::adjustEffectList(object);
}

// Whether no object on the layer overlaps [start, end]. Looks at every
// object of the slot, so objects created in the open scope (not sorted yet)
// count, and objects that left the layer do not.
bool isLayerFree(const Scene& scene, std::int32_t layer, std::int32_t start, std::int32_t end)
{
    // Both ends are inclusive: an object over 10 to 19 blocks 19 to 30 but leaves 20 to 30 free.
    for (const auto& object : scene.getLayer(layer).objects)
        if (object->layerIndex == layer && object->start <= end && start <= object->end)
            return false;
    return true;
}

} // namespace

// The selection is used whole when it holds anything; the focused object is a target when nothing
// is selected, unless its layer is -1, which marks it as deleted. The list is a copy, so a command
// can clear the selection and still walk its targets. fromSelection tells the command whether
// there is a selection to clear.
EditCommand::Targets EditCommand::getTargets(const Scene& scene)
{
    Targets targets;
    if (!scene.selection.objects.empty()) {
        targets.objects = scene.selection.objects;
        targets.fromSelection = true;
    } else if (const auto& focus = scene.getFocusObject(); focus && focus->layerIndex != -1) {
        targets.objects.push_back(focus);
    }
    return targets;
}

// Deletion is a mark: the object is not taken out of its slot's list here but gets layer -1, which
// is why other loops compare layerIndex with the layer they walk. The slot has to be found before
// the index is overwritten. A second call finds no valid layer and touches no slot.
void EditCommand::markDeleted(UpdateSection& scope, Object& object)
{
    if (isValidLayerIndex(object.layerIndex)) {
        SceneLayer& slot = scope.scene->getLayerSlot(object.layerIndex);
        slot.removeNeeded = 1;
        if (object.layerRange)
            slot.rangesNeeded = 1;
    }
    object.layerIndex = -1;
    scope.updateLayer = true;
}

// Objects already off their layer are passed over, so they get no second undo record. The record
// is pushed while the object still has its layer, and the deletion mark follows.
void EditCommand::deleteWithUndo(UpdateSection& scope, EditService& edit, const std::vector<ObjectPointer>& objects)
{
    Undo::UndoService* undo = undoService(edit);
    for (const auto& object : objects) {
        if (object->layerIndex == -1)
            continue;
        if (undo)
            undo->pushObjectCreateDelete(object);
        markDeleted(scope, *object);
    }
}

// An unchanged range ends here with neither a redraw nor an event, so a listener that answers by
// setting the same range again does not start a loop. -1 for both means no range. Otherwise both
// frames belong to the range, so 10 to 19 covers ten frames.
void EditCommand::setFrameRange(Scene& scene, std::int32_t start, std::int32_t end, const std::function<void()>& redraw)
{
    if (scene.frameRangeStart == start && scene.frameRangeEnd == end)
        return;
    scene.frameRangeStart = start;
    scene.frameRangeEnd = end;
    if (redraw)
        redraw();
    if (EditService* edit = editService())
        if (Event::EventService* hub = edit->getEventService())
            hub->fire<Event::EventService::SelectRange>(start, end);
}

void EditCommand::clearFrameRange(Scene& scene, const std::function<void()>& redraw)
{
    setFrameRange(scene, -1, -1, redraw);
}

// ---- delete ----

void EditCommand::deleteObject()
{
    EditService* edit = editService();
    if (!edit)
        return;
    // Targets are settled before the scope opens, so a call with nothing to delete begins no undo
    // step.
    const Targets targets = getTargets(*edit->getCurrentScene());
    if (targets.objects.empty())
        return;
    System::Log::info("Edit::EditCommand::deleteObject", "delete object num=%d", count(targets.objects.size()));
    UpdateSection scope(*edit);
    scope.updateLayer = true;
    scope.notifyObject = true;
    scope.updateTimeSetting = true;
    scope.beginUndo();
    deleteWithUndo(scope, *edit, targets.objects);
    // The selection would otherwise go on naming objects whose layer is -1.
    if (targets.fromSelection)
        clearSelection(*scope.scene);
}

// ---- pieces ----

std::vector<EditCommand::ObjectPointer> EditCommand::replaceByPieces(UpdateSection& scope, ObjectPointer object,
                                                                     const std::vector<std::int32_t>& frames,
                                                                     const std::vector<bool>& keep,
                                                                     ObjectBlock* clipboard, bool joinSourceGroup)
{
    // frames must be ascending and hold at least one frame, since the last split is read below
    // without a test. For an object over 50 to 199 and the frames 100 and 150, the pieces are 50
    // to 99, 100 to 149 and 150 to 199, and keep {true, false, true} leaves the outer two. A
    // missing keep entry counts as false. object is held by value, so the source stays alive even
    // if the caller's list lets go of it.
    Scene& scene = *scope.scene;
    Undo::UndoService* undo = editService() ? undoService(*editService()) : nullptr;
    const std::int32_t layer = object->layerIndex;

    // Cut at each frame in turn; the right piece of one cut is cut again at
    // the next frame and then discarded. splits holds {source, left, right}.
    struct Split {
        ObjectPointer source;
        ObjectPointer left;
        ObjectPointer right;
    };
    std::vector<Split> splits;
    std::vector<ObjectPointer> made;
    ObjectPointer rest = object;
    for (std::int32_t frame : frames) {
        // Both pieces stand at 0 to 0 until split fills them in. They are noted in made at once,
        // so that a failed cut can take back whatever was created so far.
        ObjectPointer left = scene.createObject(layer, 0, 0);
        ObjectPointer right = scene.createObject(layer, 0, 0);
        made.push_back(left);
        made.push_back(right);
        // A refused cut cancels the whole call: the pieces go, the source keeps its layer, this
        // call has pushed no undo record yet, and the empty result tells the caller.
        if (!rest->split(frame, *left, *right, &scene)) {
            for (const auto& piece : made)
                markDeleted(scope, *piece);
            return {};
        }
        splits.push_back({rest, left, right});
        rest = right;
    }
    for (const Split& split : splits) {
        // Sent once all cuts have succeeded, so no input hears of a piece that a later failure
        // would drop. The value is the address of the object that was cut, which for a second cut
        // is the first right piece and not the original object.
        sendItemEvent(scope, *split.left, 3, reinterpret_cast<std::intptr_t>(split.source.get()));
        sendItemEvent(scope, *split.right, 3, reinterpret_cast<std::intptr_t>(split.source.get()));
    }

    // The final pieces in frame order: every left piece, then the last right.
    std::vector<ObjectPointer> pieces;
    for (const Split& split : splits)
        pieces.push_back(split.left);
    pieces.push_back(splits.back().right);

    std::vector<ObjectPointer> kept;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Kept pieces get a creation record. The others need none, as they exist neither before
        // nor after this command.
        if (i < keep.size() && keep[i]) {
            if (undo)
                undo->pushObjectCreate(pieces[i]);
            kept.push_back(pieces[i]);
        }
    }
    // splitObject passes false and groups the halves itself, while cuts and trims leave what
    // remains in the source's group.
    if (joinSourceGroup && object->group) {
        for (const auto& piece : kept) {
            if (undo)
                undo->pushObjectGroup(piece);
            piece->joinGroup(object->group);
        }
    }
    if (undo)
        undo->pushObjectCreateDelete(object);
    markDeleted(scope, *object);
    // Intermediate right pieces and the parts that go are taken off again,
    // the parts for the clipboard copied first.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i < keep.size() && keep[i])
            continue;
        if (clipboard)
            clipboard->pushCopy(*pieces[i]);
        markDeleted(scope, *pieces[i]);
    }
    for (std::size_t i = 0; i + 1 < splits.size(); ++i)
        markDeleted(scope, *splits[i].right);

    // A focus on the source would now name a deleted object, so it moves to the last kept piece.
    // With no piece kept it is left alone, and getTargets ignores a focus on layer -1.
    if (scene.getFocusObject() == object && !kept.empty()) {
        scene.setFocusObject(kept.back());
        scope.notifyFocus = true;
    }
    return kept;
}

// The parts before first and from after onward stay, and the middle goes to the clipboard. This
// and the three helpers below each keep at least one piece, so an empty result can only mean a
// refused cut; they then return false and the object is still whole.
bool EditCommand::cutObjectMiddle(UpdateSection& scope, const ObjectPointer& object, std::int32_t first,
                                  std::int32_t after, ObjectBlock& clipboard)
{
    return !replaceByPieces(scope, object, {first, after}, {true, false, true}, &clipboard, true).empty();
}

// The left piece stays; frame is the first frame that goes.
bool EditCommand::cutObjectRight(UpdateSection& scope, const ObjectPointer& object, std::int32_t frame,
                                 ObjectBlock& clipboard)
{
    return !replaceByPieces(scope, object, {frame}, {true, false}, &clipboard, true).empty();
}

// The right piece stays, and frame is its first frame.
bool EditCommand::cutObjectLeft(UpdateSection& scope, const ObjectPointer& object, std::int32_t frame,
                                ObjectBlock& clipboard)
{
    return !replaceByPieces(scope, object, {frame}, {false, true}, &clipboard, true).empty();
}

// The reverse of cutObjectMiddle: first to after - 1 stays, and the two outer parts go to the
// clipboard.
bool EditCommand::trimObjectBoth(UpdateSection& scope, const ObjectPointer& object, std::int32_t first,
                                 std::int32_t after, ObjectBlock& clipboard)
{
    return !replaceByPieces(scope, object, {first, after}, {false, true, false}, &clipboard, true).empty();
}

// ---- split ----

void EditCommand::splitObject(std::int32_t frame)
{
    EditService* edit = editService();
    if (!edit)
        return;
    const Targets targets = getTargets(*edit->getCurrentScene());
    if (targets.objects.empty())
        return;
    System::Log::info("Edit::EditCommand::splitObject", "split object num=%d frame=%d", count(targets.objects.size()),
                      frame);
    UpdateSection scope(*edit);
    scope.updateLayer = true;
    scope.notifyObject = true;
    scope.updateTimeSetting = true;
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    // There is one map for each side because both look up the same former group. When members of
    // two groups are cut at one frame, four groups come out: a left and a right one for each.
    GroupNumberMap leftGroups;
    GroupNumberMap rightGroups;
    for (const auto& object : targets.objects) {
        // Both halves need at least one frame: an object over 10 to 19 can be cut at 11 to 19,
        // while a cut at 10 would leave nothing on the left.
        if (object->layerIndex == -1 || !(object->start < frame && frame <= object->end))
            continue;
        // Held here across the cut, so that the group's address is still a valid key for the maps
        // after the source has been deleted.
        const std::shared_ptr<Group> group = object->group;
        const std::vector<ObjectPointer> pieces = replaceByPieces(scope, object, {frame}, {true, true}, nullptr, false);
        if (pieces.size() != 2 || !group)
            continue;
        // All left pieces of one former group form one new group, all right
        // pieces another.
        const std::int32_t leftNumber = leftGroups.getNumber(group.get());
        const std::int32_t rightNumber = rightGroups.getNumber(group.get());
        const std::shared_ptr<Group> leftGroup = leftGroups.getGroup(leftNumber);
        const std::shared_ptr<Group> rightGroup = rightGroups.getGroup(rightNumber);
        for (const auto& [piece, newGroup] : {std::pair{pieces[0], leftGroup}, std::pair{pieces[1], rightGroup}}) {
            if (undo)
                undo->pushObjectGroup(piece);
            piece->leaveGroup();
            piece->joinGroup(newGroup);
        }
    }
}

// ---- cut, range cut, trim ----

void EditCommand::closeCutGap(UpdateSection& scope, const ObjectBlock& clipboard)
{
    // The rebuild comes first, because removeLayerGap searches the layer lists and the pieces made
    // by a cut have to be in them in order. The clipboard copies still carry the layer and frames
    // of what was cut, so they serve as the list of ranges to close.
    scope.scene->rebuildLayers();
    LayerGapTable table;
    for (const auto& object : clipboard.objects)
        table[object->layerIndex].push_back({object->start, object->end});
    removeLayerGap(scope, table);
}

// Moves the objects behind each range left by the total length of the ranges before them. With
// ranges 10 to 19 and 40 to 49 on a layer, an object at 20 to 39 moves by 10 to 10 to 29, and one
// at 50 to 59 moves by 20 to 30 to 39. The ranges may come in any order, as they are sorted here,
// but must not overlap, since each length is subtracted in full.
void EditCommand::removeLayerGap(UpdateSection& scope, LayerGapTable& table)
{
    Scene& scene = *scope.scene;
    Undo::UndoService* undo = editService() ? undoService(*editService()) : nullptr;
    for (auto& [layer, ranges] : table) {
        if (ranges.empty() || !isValidLayerIndex(layer))
            continue;
        std::sort(ranges.begin(), ranges.end());
        // Both ends belong to a range, hence the + 1. The sum is kept in 64 bits because it grows
        // with each range.
        std::int64_t shift = -(static_cast<std::int64_t>(ranges.front().second) - ranges.front().first + 1);
        std::size_t next = 1;
        const SceneLayer& slot = scene.getLayer(layer);
        // Copy the list: pushes and moves do not change it, but the slot may
        // be grown by getLayerSlot below.
        const SceneLayer::ObjectList objects(slot.lowerBound(ranges.front().second), slot.objects.cend());
        for (const auto& object : objects) {
            if (object->layerIndex != layer)
                continue;
            // A further range counts once the object ends behind it. The index carries on from
            // object to object and never goes back, so the objects have to come in frame order.
            while (next < ranges.size() && ranges[next].second < object->end) {
                shift -= static_cast<std::int64_t>(ranges[next].second) - ranges[next].first + 1;
                ++next;
            }
            if (undo)
                undo->pushObjectUpdate(object);
            object->start = static_cast<std::int32_t>(object->start + shift);
            object->end = static_cast<std::int32_t>(object->end + shift);
            markMoved(scene, *object);
        }
    }
    scope.updateLayer = true;
}

void EditCommand::cutObject(bool closeGap)
{
    EditService* edit = editService();
    if (!edit)
        return;
    Scene& current = *edit->getCurrentScene();
    const Targets targets = getTargets(current);
    if (targets.objects.empty())
        return;
    // With a frame range set, the cut is limited to the frames inside it, and cutRangeObject looks
    // up the targets again for itself.
    if (current.frameRangeStart >= 0 && current.frameRangeEnd >= 0) {
        System::Log::info("Edit::EditCommand::cutObject", "cut range object num=%d", count(targets.objects.size()));
        cutRangeObject(closeGap);
        return;
    }
    System::Log::info("Edit::EditCommand::cutObject", "cut object num=%d", count(targets.objects.size()));
    // The copy has to come before the delete: markDeleted overwrites the layer, which the copies
    // need for a later paste and for closeCutGap.
    copyObject();
    UpdateSection scope(*edit);
    scope.updateLayer = true;
    scope.updateSection = true;
    scope.notifyObject = true;
    scope.updateTimeSetting = true;
    scope.beginUndo();
    deleteWithUndo(scope, *edit, targets.objects);
    if (closeGap)
        closeCutGap(scope, edit->getClipboard());
    if (targets.fromSelection)
        clearSelection(*scope.scene);
}

void EditCommand::cutRangeObject(bool closeGap)
{
    EditService* edit = editService();
    if (!edit)
        return;
    Scene& current = *edit->getCurrentScene();
    const Targets targets = getTargets(current);
    if (targets.objects.empty() || current.frameRangeStart < 0 || current.frameRangeEnd < 0)
        return;
    // a is the first frame that goes and b the first one behind the range: 100 to 149 gives a 100
    // and b 150, so b can be used directly as a cut frame and b - a is the length.
    const std::int32_t a = current.frameRangeStart;
    const std::int32_t b = current.frameRangeEnd + 1;
    ObjectBlock& clipboard = edit->getClipboard();
    // Cleared once up front, because the helpers below add their parts one after another.
    clipboard.clear();
    UpdateSection scope(*edit);
    scope.updateLayer = true;
    scope.updateSection = true;
    scope.notifyObject = true;
    scope.updateTimeSetting = true;
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    Scene& scene = *scope.scene;
    for (const auto& object : targets.objects) {
        if (object->layerIndex == -1)
            continue;
        const std::int32_t start = object->start;
        const std::int32_t end = object->end;
        // Each test asks whether a cut at that frame leaves something on both sides. For the range
        // 100 to 149, an object at 50 to 199 loses its middle, 50 to 120 its right part and 120 to
        // 199 its left part, while 110 to 130 meets neither test and goes whole in the last
        // branch.
        const bool cutsLeft = start < a && a <= end;
        const bool cutsRight = start < b && b <= end;
        if (cutsLeft && cutsRight) {
            cutObjectMiddle(scope, object, a, b, clipboard);
        } else if (cutsLeft) {
            cutObjectRight(scope, object, a, clipboard);
        } else if (cutsRight) {
            cutObjectLeft(scope, object, b, clipboard);
        } else if (a <= start && end < b) {
            clipboard.pushCopy(*object);
            if (undo)
                undo->pushObjectCreateDelete(object);
            markDeleted(scope, *object);
        }
    }
    if (targets.fromSelection)
        clearSelection(scene);
    if (!closeGap)
        return;
    closeCutGap(scope, clipboard);
    // The cursor follows the closed range: inside it goes to its start,
    // after it moves left by its length.
    if (scene.cursorFrame > a) {
        // With the range 100 to 149, a cursor at 120 goes to 100 and one at 200 to 150. The first
        // frame behind the range, 150, lands on 100 by either rule.
        std::int32_t cursor = scene.cursorFrame <= b ? a : scene.cursorFrame - (b - a);
        // Closing the gap may have brought the end of the scene nearer, so the cursor is held
        // within it; a negative end counts as 0.
        cursor = std::clamp(cursor, 0, std::max(0, scene.getLastEndFrame()));
        scene.cursorFrame = cursor;
        scope.notifyFrame = true;
    }
    // The frames of the range now hold other material, so the marking goes. A cut that leaves the
    // gap open returns above and keeps it.
    clearFrameRange(scene);
}

void EditCommand::trimObject()
{
    EditService* edit = editService();
    if (!edit)
        return;
    Scene& current = *edit->getCurrentScene();
    const Targets targets = getTargets(current);
    if (targets.objects.empty() || current.frameRangeStart < 0 || current.frameRangeEnd < 0)
        return;
    const std::int32_t a = current.frameRangeStart;
    const std::int32_t b = current.frameRangeEnd + 1;
    System::Log::info("Edit::EditCommand::trimObject", "clip object num=%d", count(targets.objects.size()));
    ObjectBlock& clipboard = edit->getClipboard();
    clipboard.clear();
    UpdateSection scope(*edit);
    scope.updateLayer = true;
    scope.updateSection = true;
    scope.notifyObject = true;
    scope.updateTimeSetting = true;
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    Scene& scene = *scope.scene;
    // The kept piece is a new object and the helpers return only success or failure, so the
    // source's layer and old frames are remembered to find the piece again below.
    struct Moved {
        std::int32_t layer;
        std::int32_t start;
        std::int32_t end;
    };
    std::vector<Moved> moved;
    for (const auto& object : targets.objects) {
        if (object->layerIndex == -1)
            continue;
        const std::int32_t layer = object->layerIndex;
        const std::int32_t start = object->start;
        const std::int32_t end = object->end;
        const bool cutsLeft = start < a && a <= end;
        const bool cutsRight = start < b && b <= end;
        bool done = false;
        // Here the part inside the range is what stays, so the helpers are used the other way
        // round from cutRangeObject: crossing the left edge drops the left part, crossing the
        // right edge the right part. An object that neither edge crosses is left as it is, inside
        // the range or outside.
        if (cutsLeft && cutsRight)
            done = trimObjectBoth(scope, object, a, b, clipboard);
        else if (cutsLeft)
            done = cutObjectLeft(scope, object, a, clipboard);
        else if (cutsRight)
            done = cutObjectRight(scope, object, b, clipboard);
        // A cut at the right edge alone leaves the start where it was, so there is nothing to move
        // back.
        if (cutsLeft && done)
            moved.push_back({layer, start, end});
    }
    if (targets.fromSelection)
        clearSelection(scene);
    // findNearestObject searches the layer lists, so the pieces made above have to be sorted into
    // them first.
    scene.rebuildLayers();
    // The kept part moves back to where the target started.
    for (const Moved& record : moved) {
        const ObjectPointer& piece = scene.getLayer(record.layer).findNearestObject(record.start, record.end);
        if (!piece)
            continue;
        // An object at 50 to 199 trimmed to the range 100 to 149 has a delta of -50 and ends up at
        // 50 to 99.
        const std::int32_t delta = record.start - piece->start;
        if (undo)
            undo->pushObjectUpdate(piece);
        piece->start += delta;
        piece->end += delta;
        markMoved(scene, *piece);
    }
    clearFrameRange(scene);
}

// ---- copy, paste, duplicate ----

void EditCommand::copyObject()
{
    EditService* edit = editService();
    if (!edit)
        return;
    const Targets targets = getTargets(*edit->getCurrentScene());
    if (targets.objects.empty())
        return;
    System::Log::info("Edit::EditCommand::copyObject", "copy object num=%d", count(targets.objects.size()));
    ObjectBlock& clipboard = edit->getClipboard();
    // Reached with at least one target, so a copy of nothing leaves the earlier clipboard content
    // in place.
    clipboard.clear();
    for (const auto& object : targets.objects)
        clipboard.pushCopy(*object);
    clipboard.updateRange();
}

void EditCommand::pasteObject(std::int32_t layer, std::int32_t frame)
{
    EditService* edit = editService();
    if (!edit || edit->getClipboard().empty())
        return;
    System::Log::info("Edit::EditCommand::pasteObject", "paste object num=%d", count(edit->getClipboard().size()));
    edit->getClipboard().paste(layer, frame, false);
}

void EditCommand::pasteObject()
{
    EditService* edit = editService();
    if (!edit || edit->getClipboard().empty())
        return;
    ObjectBlock& clipboard = edit->getClipboard();
    System::Log::info("Edit::EditCommand::pasteObject", "paste object num=%d", count(clipboard.size()));
    Window::TimelineGeometry geometry;
    if (Window::TimelineGeometry::get(geometry) && geometry.isMouseInObjectArea()) {
        std::int64_t layer = geometry.firstLayer;
        // With firstLayer 2, rows 40 pixels high and the mouse 130 pixels below the origin, the
        // layer is 2 + 3 = 5. A height of zero cannot be divided by and leaves firstLayer.
        if (geometry.layerHeight > 0)
            layer += (geometry.mouseY - geometry.originY) / geometry.layerHeight;
        std::int64_t frame = geometry.firstFrame;
        // zoom is the number of pixels that 10000 frames take: at 5000, a mouse 60 pixels right of
        // the origin means 120 frames. The product is made in 64 bits before the division.
        if (geometry.zoom > 0)
            frame += static_cast<std::int64_t>(geometry.mouseX - geometry.originX) * 10000 / geometry.zoom;
        layer = std::clamp<std::int64_t>(layer, 0, kMaxLayerIndex);
        frame = std::clamp<std::int64_t>(frame, 0, INT32_MAX);
        clipboard.paste(static_cast<std::int32_t>(layer), static_cast<std::int32_t>(frame), false);
        return;
    }
    // With the mouse elsewhere the block goes by the cursor, shifted as a whole. For a block over
    // frames 100 to 199, a cursor at 300 gives a frame shift of 200, while one at 150 lies within
    // the block's own frames and gives 0, so the copies keep their times.
    const ObjectListRange range = clipboard.updateRange();
    const std::int32_t cursor = edit->getCurrentScene()->cursorFrame;
    const std::int32_t frameDelta =
        (range.firstFrame <= cursor && cursor <= range.lastFrame) ? 0 : cursor - range.firstFrame;
    std::int32_t layerDelta = range.lastLayer - range.firstLayer;
    // The loop has no body, so it moves on solely through what canInsert does to layerDelta. It
    // ends when the block fits or when its last layer would pass kMaxLayerIndex, and the
    // comparison after it tells the two cases apart.
    while (range.lastLayer + layerDelta <= kMaxLayerIndex && !clipboard.canInsert(frameDelta, layerDelta)) {}
    if (range.lastLayer + layerDelta > kMaxLayerIndex) {
        System::Log::warn("Edit::EditCommand::pasteObject", "no free layers below layer %d", range.lastLayer);
        return;
    }
    // insert takes the layer shift first and canInsert the frame shift first. Both are 32-bit
    // integers here, so swapped arguments would still compile.
    clipboard.insert(layerDelta, frameDelta, false);
}

void EditCommand::duplicateObject()
{
    EditService* edit = editService();
    if (!edit)
        return;
    const Targets targets = getTargets(*edit->getCurrentScene());
    if (targets.objects.empty())
        return;
    System::Log::info("Edit::EditCommand::duplicateObject", "duplicate object num=%d", count(targets.objects.size()));
    // Works on a block of its own, so the clipboard keeps what was copied before. The frame shift
    // is 0 throughout: the duplicates keep their times and differ in layer. As in pasteObject,
    // running out of layers ends in a warning with nothing inserted.
    ObjectBlock block;
    for (const auto& object : targets.objects)
        block.pushCopy(*object);
    const ObjectListRange range = block.updateRange();
    std::int32_t layerDelta = range.lastLayer - range.firstLayer;
    while (range.lastLayer + layerDelta <= kMaxLayerIndex && !block.canInsert(0, layerDelta)) {}
    if (range.lastLayer + layerDelta > kMaxLayerIndex) {
        System::Log::warn("Edit::EditCommand::duplicateObject", "no free layers below layer %d", range.lastLayer);
        return;
    }
    block.insert(layerDelta, 0, false);
}

// ---- separate audio ----

bool EditCommand::isSeparateAudioObject()
{
    EditService* edit = editService();
    if (!edit)
        return false;
    // True for a single target whose first effect is a video and audio input and whose second
    // effect handles both as well. Two selected objects give false, as does a null among the first
    // two effects. separateAudioObject asks this before anything else and then reads effects[0]
    // without a test of its own.
    const Targets targets = getTargets(*edit->getCurrentScene());
    if (targets.objects.size() != 1)
        return false;
    const Object& object = *targets.objects.front();
    if (object.effects.size() < 2 || !object.effects[0] || !object.effects[1])
        return false;
    const Effect::EffectBase& input = *object.effects[0];
    if (input.type != Effect::EffectType::Input || input.media != Effect::EffectMedia::VideoAudio)
        return false;
    if (object.effects[1]->media != Effect::EffectMedia::VideoAudio)
        return false;
    return object.effects[0]->getMediaValue(0) != 0;
}

void EditCommand::separateAudioObject()
{
    EditService* edit = editService();
    if (!edit || !isSeparateAudioObject())
        return;
    const ObjectPointer object = getTargets(*edit->getCurrentScene()).objects.front();
    System::Log::info("Edit::EditCommand::separateAudioObject", "separate audio layer=%d", object->layerIndex);
    UpdateSection scope(*edit);
    scope.updateLayer = true;
    scope.updateEffect = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.updateTextSetting = true;
    scope.notifyObject = true;
    scope.object = object;
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    Scene& scene = *scope.scene;
    // At least one track is made, even when the input reports 0.
    const std::int32_t tracks = std::max(1, object->effects[0]->getMediaValue(1));
    // The search starts on the object's own layer, which the object itself fills, so the first
    // sound lands further down. From layer 3 with layer 4 taken, track 0 goes to 5 and the search
    // for track 1 starts at 6.
    std::int32_t layer = object->layerIndex;
    for (std::int32_t track = 0; track < tracks; ++track) {
        // The first layer from here down that is free over the object's
        // frames. The test sees objects made in this scope too, and the next
        // track's search starts below the layer just used, so two tracks
        // never share frames on one layer.
        while (layer < kMaxLayerIndex && !isLayerFree(scene, layer, object->start, object->end))
            ++layer;
        // The loop above also stops at the last layer, free or not, so the result has to be tested
        // again.
        if (!isLayerFree(scene, layer, object->start, object->end))
            break;
        const ObjectPointer sound = scene.createObject(layer, object->start, object->end);
        // The section points are copied along with the effects, because the effects' value lists
        // hold one entry for each point.
        sound->clipping = object->clipping;
        sound->camera = object->camera;
        sound->sectionOffsets = object->sectionOffsets;
        EffectManager::copyEffectList(*object, *sound);
        sound->layerIndex = layer;
        // A single track needs no choice, so the copied input is then left as it is.
        if (tracks > 1)
            sendItemEvent(scope, *sound, 6, track);
        if (undo) {
            undo->pushObjectCreate(sound);
            undo->pushObjectEffect(sound);
        }
        // The sound object keeps the copied input and gets an audio output. The source gets a
        // drawing output after the loop, so it no longer plays the sound itself.
        setOutputByName(*sound, L"音声再生");
        ++layer;
    }
    if (undo)
        undo->pushObjectEffect(object);
    setOutputByName(*object, L"標準描画");
}

// ---- aliases ----

namespace {

constexpr const wchar_t* kAliasSaveFailed = L"エイリアスの保存に失敗しました";
constexpr const wchar_t* kAliasLoadFailed = L"エイリアスの読み込みに失敗しました";
constexpr const wchar_t* kAliasOverwrite = L"同名のエイリアスが存在しています\n上書きしますか？";

// Asks for the name and label (again after a refused overwrite), writes the
// file through write and rebuilds the alias list. Cancel writes nothing.
void saveAlias(const std::wstring& caption, const wchar_t* extension,
               const std::function<void(System::IniFile::Save&)>& write)
{
    // Without the registry the dialog offers no labels and no list is rebuilt, but the alias file
    // is still written.
    Effect::EffectService* registry = Effect::EffectService::current();
    std::vector<std::wstring> labels;
    if (registry)
        for (const std::wstring* label : registry->getLabelList())
            labels.push_back(*label);
    const Dialog::AliasDialog dialog(caption);
    Dialog::AliasDialog::Answer answer;
    std::wstring path;
    // answer lives outside the loop, so after a refused overwrite the dialog is handed the earlier
    // name and label again.
    for (;;) {
        if (!dialog.show(labels, answer))
            return;
        path = L"%Alias%/" + answer.name + L"." + extension;
        System::FileName::expandVariable(path);
        if (!System::FileName::exists(path) || Dialog::showConfirm(kAliasOverwrite))
            break;
    }
    // An exception from opening, filling or committing the file ends in the error box and goes no
    // further.
    try {
        System::IniFile::Save writer(path);
        write(writer);
        writer.commit();
    } catch (const std::exception&) {
        Dialog::showError(kAliasSaveFailed);
    }
    // Rebuilt after a failed write too: the folder is what the menus list.
    if (registry) {
        // The label belongs to the entry of the file just written, so it is set after the reload
        // has brought the list up to date.
        registry->reloadAliases();
        registry->setAliasLabel(answer.name, answer.label);
    }
}

} // namespace

void EditCommand::saveObjectAlias()
{
    EditService* edit = editService();
    if (!edit)
        return;
    const Targets targets = getTargets(*edit->getCurrentScene());
    if (targets.objects.empty())
        return;
    saveAlias(L"オブジェクト", L"object", [&](System::IniFile::Save& writer) {
        // One object is written as the section Object without its layer, several as the sections
        // 0, 1, 2 and so on, each with its layer. loadObjectAlias tells the two forms apart by
        // whether Object exists.
        if (targets.objects.size() == 1) {
            const Object& object = *targets.objects.front();
            writer.writeSection(std::string("Object"));
            object.saveIniSectionFrame(writer);
            object.saveIniSectionFlag(writer);
            object.saveEffectIniFile(writer, "Object");
            return;
        }
        // A group is a pointer in memory, so the file gets a number in its place, the same one for
        // all members of a group. Objects without a group get no entry.
        GroupNumberMap groups;
        for (std::size_t i = 0; i < targets.objects.size(); ++i) {
            const Object& object = *targets.objects[i];
            const std::string section = std::to_string(i);
            writer.writeSection(section);
            writer.writeRaw("layer", std::to_string(object.layerIndex));
            object.saveIniSectionFrame(writer);
            object.saveIniSectionFlag(writer);
            if (object.group)
                writer.writeRaw("group", std::to_string(groups.getNumber(object.group.get())));
            object.saveEffectIniFile(writer, section);
        }
    });
}

void EditCommand::saveFocusObjectAlias(const Object& object)
{
    // Unlike the single-object form of saveObjectAlias, this writes no frames, only the flags and
    // the effects.
    saveAlias(L"全体", L"object", [&](System::IniFile::Save& writer) {
        writer.writeSection(std::string("Object"));
        object.saveIniSectionFlag(writer);
        object.saveEffectIniFile(writer, "Object");
    });
}

void EditCommand::saveEffectAlias(const Effect::EffectBase& effect)
{
    // The const_cast is there for getDisplayName, which supplies the caption of the dialog. The
    // effect's text is always stored under Effect.0, whatever its place in the object's chain.
    saveAlias(const_cast<Effect::EffectBase&>(effect).getDisplayName(), L"effect", [&](System::IniFile::Save& writer) {
        writer.writeSection(std::string("Effect.0"));
        writer.writeText(effect.makeIniSectionText());
    });
}

void EditCommand::loadObjectAlias(const std::wstring& path, std::int32_t layer, std::int32_t frame)
{
    EditService* edit = editService();
    if (!edit)
        return;
    System::Log::info("Edit::EditCommand::loadObjectAlias", "load object [%s] layer=%d frame=%d",
                      System::toUtf8String(path).c_str(), layer, frame);
    try {
        System::IniFile ini;
        // A file that cannot be read (what is no regular file among them)
        // fails like a broken alias, not as an empty one.
        if (!ini.loadFile(path)) {
            Dialog::postError(kAliasLoadFailed);
            return;
        }
        // The extension is lowered first, so GLOW.EFFECT counts as an effect alias too. Any other
        // extension, or none, is read as an object alias.
        std::wstring extension;
        if (const std::size_t dot = path.rfind(L'.'); dot != std::wstring::npos)
            extension = path.substr(dot + 1);
        for (wchar_t& c : extension)
            c = static_cast<wchar_t>(std::towlower(c));
        const bool effectAlias = extension == L"effect";
        if (!effectAlias && !ini.getSection("Object").exists()) {
            ObjectBlock block;
            GroupNumberMap groups;
            // Sections are read from 0 upward until one is missing or empty, so a file with 0, 1
            // and 3 loads the first two. groups is shared by the whole loop, so that equal numbers
            // in different sections can lead to one group.
            for (int n = 0;; ++n) {
                const System::IniFile::SectionRef section = ini.getSection(std::to_string(n));
                if (!section.exists() || section.getKeys().empty())
                    break;
                LayerObjectManager::pushObjectAliasFileToObjectList(ini, section, groups, block);
            }
            if (block.empty())
                return;
            block.updateRange();
            block.paste(layer, frame, true);
            return;
        }
        UpdateSection scope(*edit);
        scope.beginUndo();
        Scene& scene = *scope.scene;
        // zoom is held at 1 or more because it divides. At 10000 the default end is frame + 80; by
        // the scale that pasteObject uses, 800000 / zoom is 80 pixels of timeline whatever the
        // zoom.
        const std::int32_t zoom = std::max(scene.zoom.get(), 1);
        const std::int32_t defaultEnd = frame + 800000 / zoom;
        const std::shared_ptr<Object> object =
            effectAlias ? LayerObjectManager::loadObjectAliasFileEffect(scene, ini, layer, frame, defaultEnd)
                        : LayerObjectManager::loadObjectAliasFile(scene, ini, layer, frame, defaultEnd);
        if (Undo::UndoService* undo = undoService(*edit))
            undo->pushObjectCreate(object);
        scope.updateLayer = true;
        scope.notifyObject = true;
        if (scene.getFocusObject() != object) {
            scene.setFocusObject(object);
            scope.notifyFocus = true;
        }
    } catch (const std::exception&) {
        Dialog::postError(kAliasLoadFailed);
    }
}

void EditCommand::loadEffectAlias(const ObjectPointer& object, const std::wstring& path,
                                  std::shared_ptr<Effect::EffectBase> after, bool replace)
{
    EditService* edit = editService();
    if (!edit || !object)
        return;
    System::Log::info("Edit::EditCommand::loadEffectAlias", "load effect [%s] layer=%d frame=%d",
                      System::toUtf8String(path).c_str(), object->layerIndex, object->start);
    try {
        System::IniFile ini;
        ini.loadFile(path);
        UpdateSection scope(*edit);
        scope.updateEffect = true;
        scope.object = object;
        scope.notifyObject = true;
        scope.beginUndo();
        if (Undo::UndoService* undo = undoService(*edit))
            undo->pushObjectEffect(object);
        // The effect in after is still in the chain at this point, as it is passed to give the
        // place for the loaded ones, and is taken out afterwards when replace is set. after is
        // held by value, so it outlives its place in the chain. The chain is adjusted last, once
        // its members are final.
        object->loadEffectAliasFile(ini, after);
        if (replace && after)
            Object::removeEffect(*object, after);
        EffectManager::adjustEffectList(*object);
    } catch (const std::exception&) {
        Dialog::postError(kAliasLoadFailed);
    }
}

// ---- effects ----

void EditCommand::setEffect(const std::wstring& name, const ObjectPointer& object,
                            std::shared_ptr<Effect::EffectBase> after, bool replace)
{
    EditService* edit = editService();
    if (!edit || !object)
        return;
    System::Log::infoW("Edit::EditCommand::setEffect", L"set effect [%ls] layer=%d frame=%d", name.c_str(),
                       object->layerIndex, object->start);
    UpdateSection scope(*edit);
    scope.updateEffect = true;
    scope.object = object;
    scope.notifyObject = true;
    scope.beginUndo();
    if (Undo::UndoService* undo = undoService(*edit))
        undo->pushObjectEffect(object);
    // The same order as in loadEffectAlias: record, add, drop the replaced effect, then adjust the
    // chain. replace without an effect in after removes nothing.
    EffectManager::addEffectByName(*object, name, after);
    if (replace && after)
        Object::removeEffect(*object, after);
    EffectManager::adjustEffectList(*object);
}

void EditCommand::installMenuCommands()
{
    // The menu definitions reach these edits through the callbacks set here, until
    // uninstallMenuCommands puts an empty set in their place. The lambdas adapt the arguments:
    // createObject gets no initializer, and setEffect takes the effect's name from the definition.
    Effect::EffectMenuDefine::EditCommands commands;
    commands.createObject = [](const std::wstring& name, std::int32_t layer, std::int32_t frame) {
        createObject(name, layer, frame, nullptr);
    };
    commands.loadObjectAlias = &EditCommand::loadObjectAlias;
    commands.setEffect = [](const Effect::EffectMenuDefine& define, const ObjectPointer& object,
                            const std::shared_ptr<Effect::EffectBase>& after,
                            bool replace) { setEffect(define.getName(), object, after, replace); };
    commands.loadEffectAlias = [](const ObjectPointer& object, const std::wstring& path,
                                  const std::shared_ptr<Effect::EffectBase>& after,
                                  bool replace) { loadEffectAlias(object, path, after, replace); };
    Effect::EffectMenuDefine::setEditCommands(std::move(commands));
}

void EditCommand::uninstallMenuCommands()
{
    Effect::EffectMenuDefine::setEditCommands({});
}

void EditCommand::removeEffect(const ObjectPointer& object, const std::shared_ptr<Effect::EffectBase>& effect)
{
    EditService* edit = editService();
    if (!edit || !object || !effect)
        return;
    System::Log::infoW("Edit::EditCommand::removeEffect", L"remove effect [%ls] layer=%d frame=%d", effect->name,
                       object->layerIndex, object->start);
    UpdateSection scope(*edit);
    setChainChangeFlags(scope, object);
    scope.beginUndo();
    if (Undo::UndoService* undo = undoService(*edit))
        undo->pushObjectEffect(object);
    Object::removeEffect(*object, effect);
}

// ---- sections ----

namespace {

// Held in 64 bits, so that a sum such as end + length can be worked out wide and compared with it
// before anything is stored in 32 bits.
constexpr std::int64_t kMaxFrame = std::numeric_limits<std::int32_t>::max();

// Opens the flags every section point change sets.
void setSectionFlags(UpdateSection& scope)
{
    scope.updateEffect = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.updateTextSetting = true;
    scope.notifyObject = true;
}

// Flags of the commands that move objects in time or change lengths.
void setLengthFlags(UpdateSection& scope)
{
    scope.updateLayer = true;
    scope.updateSection = true;
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
}

// Adds a section point with presets taken at frame, so each value curve
// keeps its shape.
void addSectionKeepingCurves(UpdateSection& scope, const std::shared_ptr<Object>& object, std::int32_t frame)
{
    if (Undo::UndoService* undo = undoService(*editService()))
        undo->pushObjectSection(object);
    // The presets are taken while the object still lacks the new point. Once addSection has
    // divided the section, the old curve could no longer be read at frame.
    Object::Presets presets;
    EffectManager::makeValuePresets(*object, presets, scope.scene.get(), *object, frame, 0);
    object->addSection(frame, &presets);
}

// Asks the length dialog; false when cancelled.
bool askFrameLength(const Scene& scene, const wchar_t* title, std::int32_t& frames)
{
    // frames goes in as the start value and comes back changed on OK alone. The callers test or
    // clamp the answer themselves: insertNullFrame refuses 0 and less, the length commands raise
    // it to 1.
    Dialog::FrameLengthDialog dialog;
    dialog.title = title;
    dialog.videoRate = scene.getVideoRate();
    dialog.videoScale = scene.getVideoScale();
    dialog.frames = frames;
    if (!dialog.show())
        return false;
    frames = dialog.frames;
    return true;
}

} // namespace

void EditCommand::createSection(const ObjectPointer& object, std::int32_t frame)
{
    EditService* edit = editService();
    if (!edit || !object)
        return;
    // frame is not tested here, so the caller must name one where a section point can go; the
    // overload below checks each target with isInnerSectionFrame.
    System::Log::info("Edit::EditCommand::createSection", "create section layer=%d frame=%d", object->layerIndex,
                      frame);
    UpdateSection scope(*edit);
    setSectionFlags(scope);
    scope.object = object;
    scope.beginUndo();
    addSectionKeepingCurves(scope, object, frame);
}

void EditCommand::createSection(std::int32_t frame)
{
    EditService* edit = editService();
    if (!edit)
        return;
    const Targets targets = getTargets(*edit->getCurrentScene());
    if (targets.objects.empty())
        return;
    System::Log::info("Edit::EditCommand::createSection", "create section frame=%d num=%d", frame,
                      count(targets.objects.size()));
    UpdateSection scope(*edit);
    setSectionFlags(scope);
    scope.beginUndo();
    // Targets without frame in their inner part are passed over, and the rest share one undo step.
    for (const auto& object : targets.objects)
        if (object->isInnerSectionFrame(frame))
            addSectionKeepingCurves(scope, object, frame);
}

void EditCommand::deleteSection(const ObjectPointer& object, std::int32_t pointIndex)
{
    EditService* edit = editService();
    if (!edit || !object)
        return;
    System::Log::info("Edit::EditCommand::deleteSection", "delete section layer=%d frame=%d section=%d",
                      object->layerIndex, object->start, pointIndex);
    UpdateSection scope(*edit);
    setSectionFlags(scope);
    scope.object = object;
    scope.beginUndo();
    if (Undo::UndoService* undo = undoService(*edit))
        undo->pushObjectSection(object);
    object->removeSection(pointIndex);
}

void EditCommand::deleteSection(std::int32_t frame)
{
    EditService* edit = editService();
    if (!edit)
        return;
    const Targets targets = getTargets(*edit->getCurrentScene());
    if (targets.objects.empty())
        return;
    System::Log::info("Edit::EditCommand::deleteSection", "delete section frame=%d num=%d", frame,
                      count(targets.objects.size()));
    UpdateSection scope(*edit);
    setSectionFlags(scope);
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    for (const auto& object : targets.objects) {
        // k is the section that frame falls in. Point 0 is the object's own start and points past
        // n its end, so neither can be removed, and a point counts only when it lies exactly on
        // frame. With points at frames 30 and 60, frame 60 removes the second and frame 61
        // nothing.
        const std::int32_t k = object->getSectionIndex(frame);
        const auto n = static_cast<std::int32_t>(object->sectionOffsets.size());
        if (k < 1 || k > n || object->getSectionPoint(k) != frame)
            continue;
        if (undo)
            undo->pushObjectSection(object);
        object->removeSection(k);
    }
}

// ---- gaps and empty frames ----

void EditCommand::removeObjectLeftGap()
{
    EditService* edit = editService();
    if (!edit)
        return;
    const Targets targets = getTargets(*edit->getCurrentScene());
    if (targets.objects.empty())
        return;
    System::Log::info("Edit::EditCommand::removeObjectLeftGap", "remove left gap num=%d",
                      count(targets.objects.size()));
    UpdateSection scope(*edit);
    setLengthFlags(scope);
    scope.beginUndo();
    Scene& scene = *scope.scene;
    LayerGapTable table;
    for (const auto& object : targets.objects) {
        if (!isValidLayerIndex(object->layerIndex))
            continue;
        const SceneLayer& slot = scene.getLayer(object->layerIndex);
        // The list is in frame order, so the entry before the one found is the left neighbour. A
        // neighbour ending at 19 and a target starting at 30 leave the gap 20 to 29; the first
        // object of a layer measures its gap from frame 0. Touching objects add no range.
        const auto found = slot.lowerBound(object->start);
        if (found == slot.objects.cend())
            continue;
        const std::int32_t start = (*found)->start;
        if (found == slot.objects.cbegin()) {
            if (start > 0)
                table[object->layerIndex].push_back({0, start - 1});
        } else if (const std::int32_t previousEnd = (*std::prev(found))->end; previousEnd + 1 < start) {
            table[object->layerIndex].push_back({previousEnd + 1, start - 1});
        }
    }
    if (targets.fromSelection)
        clearSelection(scene);
    // Several targets on one layer give several gaps, which are summed up as the objects move.
    // Whatever lies behind a target moves along with it, selected or not.
    removeLayerGap(scope, table);
}

void EditCommand::insertNullFrame(std::int32_t frame)
{
    EditService* edit = editService();
    if (!edit)
        return;
    Scene& current = *edit->getCurrentScene();
    // The dialog starts at 0. Cancel and a length of 0 or less both end here, before an undo step
    // is begun.
    std::int32_t length = 0;
    if (!askFrameLength(current, L"空のフレームを挿入", length) || length <= 0)
        return;
    // Frames are 32-bit: refuse a length that would carry any moved end past
    // the largest frame, rather than wrap it around to a negative one.
    std::int64_t lastMovedEnd = -1;
    // Finds the largest end among the objects that would move; -1 remains when there are none, and
    // then any length passes. The whole scene is looked at before the first change, so a refusal
    // leaves it as it was.
    for (std::int32_t layer = 0; layer <= current.getLastUsedLayer(); ++layer)
        for (const auto& object : current.getLayerObjects(layer))
            if (object->layerIndex == layer && object->start >= frame)
                lastMovedEnd = std::max<std::int64_t>(lastMovedEnd, object->end);
    if (lastMovedEnd >= 0 && lastMovedEnd + length > kMaxFrame) {
        System::Log::warn("Edit::EditCommand::insertNullFrame",
                          "insert null frame length=%d moves an object past the last frame", length);
        return;
    }
    System::Log::info("Edit::EditCommand::insertNullFrame", "insert null frame length=%d", length);
    UpdateSection scope(*edit);
    setLengthFlags(scope);
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    Scene& scene = *scope.scene;
    for (std::int32_t layer = 0; layer <= scene.getLastUsedLayer(); ++layer) {
        const SceneLayer& slot = scene.getLayer(layer);
        // The start decides: an object that begins before frame and runs across it stays where it
        // is, neither split nor stretched. The search may return such an object, so the loop tests
        // the start again. The list is a copy, as in removeLayerGap.
        const SceneLayer::ObjectList objects(slot.lowerBound(frame), slot.objects.cend());
        for (const auto& object : objects) {
            if (object->layerIndex != layer || object->start < frame)
                continue;
            if (undo)
                undo->pushObjectUpdate(object);
            object->start += length;
            object->end += length;
            markMoved(scene, *object);
        }
    }
}

// ---- lengths ----

void EditCommand::changeObjectLength()
{
    EditService* edit = editService();
    if (!edit)
        return;
    Scene& current = *edit->getCurrentScene();
    const Targets targets = getTargets(current);
    if (targets.objects.empty())
        return;
    // The dialog starts from the length of the first target, 10 for frames 10 to 19, and the
    // answer then goes to all targets.
    std::int32_t length = targets.objects.front()->end - targets.objects.front()->start + 1;
    if (!askFrameLength(current, L"オブジェクトの長さを変更", length))
        return;
    length = std::max(length, 1);
    // All targets are checked before any is changed, so a single one that would pass the last
    // frame refuses the whole command.
    for (const auto& object : targets.objects) {
        if (static_cast<std::int64_t>(object->start) + length - 1 > kMaxFrame) {
            System::Log::warn("Edit::EditCommand::changeObjectLength",
                              "change object length length=%d moves an end past the last frame", length);
            return;
        }
    }
    System::Log::info("Edit::EditCommand::changeObjectLength", "change object length num=%d length=%d",
                      count(targets.objects.size()), length);
    UpdateSection scope(*edit);
    setLengthFlags(scope);
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    for (const auto& object : targets.objects) {
        if (undo)
            undo->pushObjectUpdate(object);
        scope.scene->stretchObject(*object, length);
    }
}

void EditCommand::changeSectionLength(const ObjectPointer& object, std::int32_t section)
{
    EditService* edit = editService();
    // n section points make n + 1 sections, so an index equal to the number of points is the last
    // section and still valid.
    if (!edit || !object || section < 0 || section > static_cast<std::int32_t>(object->sectionOffsets.size()))
        return;
    std::int32_t length = object->getSectionPoint(section + 1) - object->getSectionPoint(section);
    if (!askFrameLength(*edit->getCurrentScene(), L"区間の長さを変更", length))
        return;
    length = std::max(length, 1);
    // The object's end moves by the difference between the new and the old length: with the end at
    // 99, a section going from 30 to 50 frames brings it to 119. The check comes after the clamp,
    // so it sees the length that is really applied.
    const std::int64_t span = object->getSectionPoint(section + 1) - object->getSectionPoint(section);
    if (static_cast<std::int64_t>(object->end) + length - span > kMaxFrame) {
        System::Log::warn("Edit::EditCommand::changeSectionLength",
                          "change section length length=%d moves the end past the last frame", length);
        return;
    }
    System::Log::info("Edit::EditCommand::changeSectionLength", "change section length section=%d length=%d", section,
                      length);
    UpdateSection scope(*edit);
    setLengthFlags(scope);
    scope.beginUndo();
    if (Undo::UndoService* undo = undoService(*edit))
        undo->pushObjectUpdate(object);
    scope.scene->setSectionLength(*object, section, length);
}

void EditCommand::changeSectionSpaceEvenly(const ObjectPointer& object)
{
    EditService* edit = editService();
    if (!edit || !object || object->sectionOffsets.empty())
        return;
    System::Log::info("Edit::EditCommand::changeSectionSpaceEvenly", "change section space evenly");
    UpdateSection scope(*edit);
    scope.updateLayer = true;
    scope.updateSection = true;
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.object = object;
    scope.beginUndo();
    if (Undo::UndoService* undo = undoService(*edit))
        undo->pushObjectUpdate(object);
    // In 64 bits: boundary index times length overflows 32 bits for objects
    // of more than about a million frames. Each result is below the length.
    const std::int64_t length = static_cast<std::int64_t>(object->end) - object->start + 1;
    const std::int64_t sections = static_cast<std::int64_t>(object->sectionOffsets.size()) + 1;
    // The offsets count from the object's start. An object of 100 frames with two points has three
    // sections, and its points go to 33 and 66. Each point is worked out from the full length, so
    // rounding does not add up from one to the next.
    for (std::size_t j = 1; j <= object->sectionOffsets.size(); ++j)
        object->sectionOffsets[j - 1] = static_cast<std::int32_t>(static_cast<std::int64_t>(j) * length / sections);
}

// ---- object creation ----

EditCommand::ObjectPointer EditCommand::createObject(const std::wstring& name, std::int32_t layer, std::int32_t frame,
                                                     const ObjectInitializer& initializer)
{
    EditService* edit = editService();
    if (!edit)
        return {};
    System::Log::infoW("Edit::EditCommand::createObject", L"create object [%ls] layer=%d frame=%d", name.c_str(), layer,
                       frame);
    UpdateSection scope(*edit);
    scope.updateLayer = true;
    scope.notifyObject = true;
    scope.updateTimeSetting = true;
    scope.beginUndo();
    Scene& scene = *scope.scene;

    // A new object spans 800000 / zoom frames after the objects it meets,
    // cut short before the next one. 64-bit so a start far into the scene
    // cannot wrap.
    const std::int32_t zoom = std::max(scene.zoom.get(), 1);
    std::int64_t start = frame;
    std::int64_t end = frame + 800000 / zoom;
    // The new object may be the first on its layer, so the slot is added before getLayer is asked
    // for it.
    scene.addLayerSlot(layer);
    const SceneLayer& slot = scene.getLayer(layer);
    // Walks the layer to find a free place. With an object over 0 to 49, another from 60 and zoom
    // 10000, a new one at frame 20 begins as 20 to 100, moves behind the first as 50 to 130 and is
    // cut to 50 to 59. Touching neighbours push it on one after another. The first object that
    // starts later ends the walk.
    for (auto it = slot.lowerBound(frame); it != slot.objects.cend(); ++it) {
        const Object& other = **it;
        if (other.layerIndex != layer)
            continue;
        if (other.start <= start) {
            const std::int64_t delta = static_cast<std::int64_t>(other.end) - start + 1;
            start += delta;
            end += delta;
            continue;
        }
        if (end >= other.start)
            end = other.start - 1;
        break;
    }
    // start is limited first and end then held between it and the last frame, so the object always
    // has at least one frame.
    start = std::min(start, kMaxFrame);
    end = std::clamp(end, start, kMaxFrame);
    ObjectPointer object =
        scene.createObjectByEffect(name, layer, static_cast<std::int32_t>(start), static_cast<std::int32_t>(end));
    // The initializer runs before the undo record is pushed, so an object it refuses is taken off
    // again without one, and the focus stays where it was.
    if (initializer && !initializer(scope, object)) {
        markDeleted(scope, *object);
        return {};
    }
    if (Undo::UndoService* undo = undoService(*edit))
        undo->pushObjectCreate(object);
    if (scene.getFocusObject() != object) {
        scene.setFocusObject(object);
        scope.notifyFocus = true;
    }
    return object;
}

namespace {

// The scene name of a file: after path variables are expanded, the name after the last "/" or "\" up to the
// last "." in it; the whole name without a ".".
std::wstring sceneNameOfFile(std::wstring path)
{
    if (!path.empty() && path.front() == L'%')
        System::FileName::expandVariable(path);
    // The last dot decides, so clips/intro.final.mp4 gives intro.final. A name whose single dot
    // comes first, such as .mp4, comes out empty.
    const std::size_t slash = path.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

} // namespace

void EditCommand::createSceneFromFile(const std::wstring& path)
{
    EditService* edit = editService();
    if (!edit)
        return;
    const Effect::EffectService* registry = Effect::EffectService::current();
    const wchar_t* inputName = registry ? registry->getInputEffectName(path) : nullptr;
    // A path with a line break could be neither a scene name nor an item
    // path in the project file: refused like an unsupported file.
    if (!inputName || path.find_first_of(L"\r\n") != std::wstring::npos) {
        Dialog::postError(L"このファイルには対応していません");
        return;
    }
    // These are the values for a file without video: a sound file gives a scene of 32 by 32 with
    // rate and scale 1 and its own audio rate. A file without sound keeps the audio rate of the
    // current scene.
    EditService::SceneValues values;
    values.width = 32;
    values.height = 32;
    values.rate = 1;
    values.scale = 1;
    values.audioRate = edit->getCurrentScene()->audioRate;
    // An SVG file gets 256 by 256 without the effect host being asked, and keeps rate and scale 1.
    if (Media::SvgDocument::canLoadFile(path)) {
        values.width = 256;
        values.height = 256;
    } else {
        Effect::EffectHost* host = Effect::EffectHost::current();
        const std::optional<Effect::MediaFileInfo> info = host ? host->getMediaFile(path) : std::nullopt;
        if (!info) {
            Dialog::postError(L"このファイルには対応していません");
            return;
        }
        if (info->hasVideo) {
            values.width = info->width;
            values.height = info->height;
            values.rate = info->rate;
            values.scale = info->scale;
        }
        if (info->hasAudio)
            values.audioRate = info->audioRate;
    }
    values.name = sceneNameOfFile(path);
    // The object is made once the scene exists, and at layer 0 and frame 0. A refused scene ends
    // the command before any object is created.
    if (!edit->createScene(values))
        return;
    createObjectFromFile(path, 0, 0);
}

namespace {

// The input effect that takes the file at path, or null.
const wchar_t* inputEffectNameOf(const std::wstring& path)
{
    const Effect::EffectService* effects = Effect::EffectService::current();
    const wchar_t* inputName = effects ? effects->getInputEffectName(path) : nullptr;
    // A path with a line break could not be stored in the project file.
    if (inputName == nullptr || path.find_first_of(L"\r\n") != std::wstring::npos)
        return nullptr;
    return inputName;
}

} // namespace

EditCommand::ObjectPointer EditCommand::createObjectFromFile(const std::wstring& path, std::int32_t layer,
                                                             std::int32_t frame)
{
    const wchar_t* inputName = inputEffectNameOf(path);
    if (inputName == nullptr)
        return {};
    // The layers are rebuilt before the event, so the input meets the new object in its place on
    // the layer. The address of the path holds for this call, as path outlives createObject. When
    // the input refuses the file, the false answer makes createObject drop the object and return
    // null.
    return createObject(inputName, layer, frame, [&path](UpdateSection& scope, const ObjectPointer& object) {
        scope.scene->rebuildLayers();
        return sendItemEvent(scope, *object, 2, reinterpret_cast<std::intptr_t>(path.c_str()));
    });
}

bool EditCommand::createObjectsFromFiles(const std::vector<std::wstring>& paths, std::int32_t layer, std::int32_t frame)
{
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Each file goes one layer further down at the same frame: three files from layer 4 take
        // the layers 4, 5 and 6.
        const auto target = static_cast<std::int32_t>(layer + static_cast<std::int64_t>(i));
        if (System::FileName::getFileExtension(paths[i]) == L"object") {
            loadObjectAlias(paths[i], target, frame);
        } else if (inputEffectNameOf(paths[i]) == nullptr) {
            // The first unsupported file ends the run. Objects made from the files before it stay,
            // each with an undo step of its own.
            Dialog::postError(L"このファイルには対応していません");
            return false;
        } else {
            createObjectFromFile(paths[i], target, frame);
        }
    }
    return true;
}

// ---- groups ----

void EditCommand::setGroup()
{
    EditService* edit = editService();
    if (!edit)
        return;
    // Works on the selection alone: the focused object does not count, since a group takes two or
    // more. The list is copied before the scope opens.
    const std::vector<ObjectPointer> objects = edit->getCurrentScene()->selection.objects;
    if (objects.size() < 2)
        return;
    System::Log::info("Edit::EditCommand::setGroup", "set group object num=%d", count(objects.size()));
    UpdateSection scope(*edit);
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    const auto group = std::make_shared<Group>();
    for (const auto& object : objects) {
        if (undo)
            undo->pushObjectGroup(object);
        // Leaving the old group first matters when the selection cuts across groups: the selected
        // members change to the new group, and the others keep the old one.
        object->leaveGroup();
        object->joinGroup(group);
    }
}

void EditCommand::clearGroup()
{
    EditService* edit = editService();
    if (!edit)
        return;
    const Targets targets = getTargets(*edit->getCurrentScene());
    System::Log::info("Edit::EditCommand::clearGroup", "clear group object");
    UpdateSection scope(*edit);
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    for (const auto& object : targets.objects) {
        if (undo)
            undo->pushObjectGroup(object);
        object->leaveGroup();
    }
}

// ---- enable and lock ----

namespace {

// The objects a click on object's mark acts on: every target with Ctrl when
// object is among them, else object alone.
std::vector<std::shared_ptr<Object>> clickedObjects(const std::shared_ptr<Object>& object,
                                                    const Window::WindowMouse* control)
{
    EditService* edit = editService();
    // control may be null, which counts as Ctrl not held.
    if (edit && control && control->ctrlKey) {
        const EditCommand::Targets targets = EditCommand::getTargets(*edit->getCurrentScene());
        if (std::find(targets.objects.begin(), targets.objects.end(), object) != targets.objects.end())
            return targets.objects;
    }
    return {object};
}

// Lighter than setChainChangeFlags: the state of the effects is refreshed through
// updateEffectState instead of updateEffect, and the text editor is left out, as no effect is
// added or removed.
void setEffectStateFlags(UpdateSection& scope)
{
    scope.updateEffectState = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.notifyObject = true;
}

} // namespace

// With Ctrl, the one state in enable goes to all targets, so objects with mixed states end up
// equal instead of each being flipped.
void EditCommand::toggleEnableObject(const ObjectPointer& object, bool enable, const Window::WindowMouse* control)
{
    if (object)
        setEnableObject(clickedObjects(object, control), enable);
}

void EditCommand::toggleLockObject(const ObjectPointer& object, bool lock, const Window::WindowMouse* control)
{
    if (object)
        setLockObject(clickedObjects(object, control), lock);
}

void EditCommand::setEnableObject(const std::vector<ObjectPointer>& objects, bool enable)
{
    EditService* edit = editService();
    if (!edit || objects.empty())
        return;
    System::Log::info("Edit::EditCommand::setEnableObject", "set enable effect num=%d enable=%d", count(objects.size()),
                      enable ? 1 : 0);
    UpdateSection scope(*edit);
    setEffectStateFlags(scope);
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    for (const auto& object : objects) {
        if (object->effects.empty() || !object->effects.front())
            continue;
        // A filter object is switched as a whole; any other object by its
        // input, so its filters keep their own switches.
        const bool wholeChain = object->effects.front()->type == Effect::EffectType::Filter;
        for (const auto& effect : object->effects) {
            if (!effect)
                continue;
            if (undo)
                undo->pushEffectUpdate(effect);
            // The effect stores the opposite flag, so enabling clears disable.
            effect->disable = !enable;
            // The first effect is known not to be null here, so the first pass has switched the
            // input and the loop can end.
            if (!wholeChain)
                break;
        }
    }
}

void EditCommand::setLockObject(const std::vector<ObjectPointer>& objects, bool lock)
{
    EditService* edit = editService();
    if (!edit || objects.empty())
        return;
    System::Log::info("Edit::EditCommand::setLockObject", "set lock effect num=%d lock=%d", count(objects.size()),
                      lock ? 1 : 0);
    UpdateSection scope(*edit);
    setEffectStateFlags(scope);
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    for (const auto& object : objects) {
        // Unlike enabling, a lock covers the whole chain whatever the type of the first effect.
        for (const auto& effect : object->effects) {
            if (!effect)
                continue;
            if (undo)
                undo->pushEffectUpdate(effect);
            effect->lock = lock;
        }
    }
}

namespace {

// What an edit of one effect's switch refreshes: the values shown, the
// time-curve and colour editors and the object-changed listeners.
void openEffectSwitchScope(UpdateSection& scope, const EditCommand::ObjectPointer& object)
{
    setEffectStateFlags(scope);
    scope.object = object;
    scope.beginUndo();
}

// The object's flags show on the panels' buttons: they are rebuilt.
void openObjectFlagScope(UpdateSection& scope, const EditCommand::ObjectPointer& object)
{
    setChainChangeFlags(scope, object);
    scope.beginUndo();
}

// Clipping and camera exclude each other: setting one flag clears the
// other, one undo step. The log line "<text> layer=%d frame=%d enable=%d".
void setExclusiveObjectFlag(const EditCommand::ObjectPointer& object, bool enable, std::uint8_t Object::*flag,
                            std::uint8_t Object::*other, const char* place, const char* text)
{
    EditService* edit = editService();
    if (!edit || !object)
        return;
    System::Log::info(place, "%s layer=%d frame=%d enable=%d", text, object->layerIndex, object->start, enable ? 1 : 0);
    UpdateSection scope(*edit);
    openObjectFlagScope(scope, object);
    if (Undo::UndoService* undo = undoService(*edit))
        undo->pushObjectFlag(object);
    (*object).*flag = enable ? 1 : 0;
    // Enabling one flag clears the other, but disabling does not set it, so both may be 0.
    if (enable)
        (*object).*other = 0;
}

} // namespace

void EditCommand::setEnableEffect(const ObjectPointer& object, const std::shared_ptr<Effect::EffectBase>& effect,
                                  bool enable)
{
    EditService* edit = editService();
    if (!edit || !object || !effect)
        return;
    System::Log::infoW("Edit::EditCommand::setEnableEffect", L"set enable effect [%ls] layer=%d frame=%d enable=%d",
                       effect->name, object->layerIndex, object->start, enable ? 1 : 0);
    UpdateSection scope(*edit);
    openEffectSwitchScope(scope, object);
    if (Undo::UndoService* undo = undoService(*edit))
        undo->pushEffectUpdate(effect);
    effect->disable = !enable;
}

void EditCommand::setLockEffect(const ObjectPointer& object, const std::shared_ptr<Effect::EffectBase>& effect,
                                bool lock)
{
    EditService* edit = editService();
    if (!edit || !object || !effect)
        return;
    System::Log::infoW("Edit::EditCommand::setLockEffect", L"set lock effect [%ls] layer=%d frame=%d lock=%d",
                       effect->name, object->layerIndex, object->start, lock ? 1 : 0);
    UpdateSection scope(*edit);
    openEffectSwitchScope(scope, object);
    Undo::UndoService* undo = undoService(*edit);
    if (undo)
        undo->pushEffectUpdate(effect);
    effect->lock = lock;
    // The input's panel also shows its output: both lock together.
    if (effect->type == Effect::EffectType::Input && object->effects.size() >= 2 && object->effects[1]) {
        // The second effect gets an undo record of its own, because the change reaches two
        // effects.
        if (undo)
            undo->pushEffectUpdate(object->effects[1]);
        object->effects[1]->lock = lock;
    }
}

void EditCommand::setEnableClippingObject(const ObjectPointer& object, bool enable)
{
    // The member pointers name the flag to set and then the one to clear; setEnableCameraObject
    // passes the same two in the other order.
    setExclusiveObjectFlag(object, enable, &Object::clipping, &Object::camera,
                           "Edit::EditCommand::setEnableClippingObject", "set enable clipping");
}

void EditCommand::setEnableCameraObject(const ObjectPointer& object, bool enable)
{
    setExclusiveObjectFlag(object, enable, &Object::camera, &Object::clipping,
                           "Edit::EditCommand::setEnableCameraObject", "set enable camera");
}

// ---- movements ----

void EditCommand::setMovementSettings(const ObjectPointer& object, Effect::EffectItemNumber& item,
                                      const std::vector<double>& settings)
{
    EditService* edit = editService();
    if (!edit || !object)
        return;
    System::Log::info("Edit::EditCommand::setMovementSettings", "set movement settings layer=%d frame=%d",
                      object->layerIndex, object->start);
    UpdateSection scope(*edit);
    scope.notifyObject = true;
    scope.updateTimeSetting = true;
    scope.object = object;
    scope.beginUndo();
    if (Undo::UndoService* undo = undoService(*edit))
        undo->pushObjectSection(object);
    // An item outside a linked group takes the values alone. In a linked group they go to all
    // members, item among them, so the group keeps one common movement.
    if (!item.group || !item.group->linked) {
        item.movementParams = settings;
        return;
    }
    for (Effect::EffectItemNumber* member : item.group->members)
        if (member)
            member->movementParams = settings;
}

void EditCommand::showMovementValueDialog(const ObjectPointer& object, Effect::EffectItemNumber& item)
{
    std::vector<double> settings = item.getMovementParams();
    // An item without movement parameters has nothing to ask for, and front below needs at least
    // one.
    if (settings.empty())
        return;
    Dialog::InputNumberDialog dialog;
    if (item.movement)
        dialog.title =
            Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, item.movement->name);
    dialog.label = L"設定値";
    // The limits are those of a 32-bit integer. Only the first parameter is edited; the others go
    // back as they came.
    dialog.minimum = -2147483648.0;
    dialog.maximum = 2147483647.0;
    dialog.value = settings.front();
    if (!dialog.show())
        return;
    settings.front() = dialog.value;
    setMovementSettings(object, item, settings);
}

void EditCommand::toggleMovementGroup(const ObjectPointer& object, Effect::EffectItemNumberGroup& group,
                                      Effect::EffectItemNumber& item)
{
    EditService* edit = editService();
    if (!edit || !object)
        return;
    System::Log::info("Edit::EditCommand::toggleMovementGroup", "toggle move group layer=%d frame=%d",
                      object->layerIndex, object->start);
    UpdateSection scope(*edit);
    setSectionFlags(scope);
    scope.object = object;
    scope.beginUndo();
    if (Undo::UndoService* undo = undoService(*edit))
        undo->pushObjectSection(object);
    group.linked = !group.linked;
    // Unlinking ends here, and the members keep the movement they have at that moment.
    if (!group.linked || !item.group || !item.group->linked)
        return;
    // Linking: the other members follow the clicked item's movement.
    for (Effect::EffectItemNumber* member : item.group->members) {
        if (!member || member == &item)
            continue;
        member->movement = item.movement;
        member->flags = item.flags;
        member->timeCurve = item.timeCurve;
        member->movementParams = item.movementParams;
        // Resized last, when the member already has its new movement, to one value for each
        // section point: a section count of 3 gives 4.
        member->resizeValues(object->getSectionCount() + 1);
    }
}

// ---- control layer ranges ----

void EditCommand::adjustLayerRange()
{
    EditService* edit = editService();
    if (!edit)
        return;
    const Selection& selection = edit->getCurrentScene()->selection;
    // Takes at least two objects, one of them with a layer range; otherwise there is nothing to
    // stretch a range to.
    if (!selection.hasLayerRangeObject || selection.objects.size() < 2)
        return;
    // Both values are copied before the scope opens, so the loop works from fixed ones even if the
    // selection changes meanwhile.
    const std::vector<ObjectPointer> objects = selection.objects;
    const std::int32_t highest = selection.highestLayer;
    UpdateSection scope(*edit);
    scope.updateLayer = true;
    setEffectStateFlags(scope);
    scope.beginUndo();
    Undo::UndoService* undo = undoService(*edit);
    for (const auto& object : objects) {
        if (!object->layerRange || object->layerIndex >= highest || object->effects.empty() || !object->effects.front())
            continue;
        Effect::EffectItemInteger* range = object->effects.front()->getLayerRange();
        if (!range)
            continue;
        if (undo)
            undo->pushObjectLayerRange(object);
        // The value counts the layers from the object down to the lowest selected one: on layer 2
        // with highest 5 it is 3. An object on the highest layer was skipped above, as its value
        // would be 0.
        range->value = highest - object->layerIndex;
        scope.scene->getLayerSlot(object->layerIndex).rangesNeeded = 1;
    }
}

// ---- display aids ----

namespace {

// Stores a display aid of the preview in the video worker's settings and
// has the preview drawn again; not an edit of the project, so no undo.
void setDisplayAid(const char* function, const char* format, std::int32_t Render::RenderVideoWorker::*value,
                   bool enable)
{
    EditService* edit = editService();
    if (!edit)
        return;
    // format has to take exactly one int, the new state as 1 or 0.
    System::Log::info(function, format, enable ? 1 : 0);
    // The refresh flags are set whether or not a render service is there; without one the new
    // state is stored nowhere.
    UpdateSection scope(*edit);
    scope.notifyObject = true;
    scope.updateTimeSetting = true;
    if (Render::RenderService* render = Render::RenderService::current())
        render->getVideoWorker().*value = enable ? 1 : 0;
}

} // namespace

void EditCommand::setGridXY(bool enable)
{
    // The member pointer picks the setting, so the four view commands share one path and differ in
    // their log text and field.
    setDisplayAid("Edit::EditCommand::setGridXY", "set xy grid enable=%d", &Render::RenderVideoWorker::gridXY, enable);
}

void EditCommand::setCameraGrid(bool enable)
{
    setDisplayAid("Edit::EditCommand::setCameraGrid", "set camera grid enable=%d",
                  &Render::RenderVideoWorker::cameraGrid, enable);
}

void EditCommand::setCameraFreeView(bool enable)
{
    setDisplayAid("Edit::EditCommand::setCameraFreeView", "set camera free view enable=%d",
                  &Render::RenderVideoWorker::cameraFreeView, enable);
}

void EditCommand::setVisibleClippingObjectView(bool enable)
{
    setDisplayAid("Edit::EditCommand::setVisibleClippingObjectView", "set visible clipping object enable=%d",
                  &Render::RenderVideoWorker::visibleClippingObject, enable);
}

namespace {

EditCommand::LevelMeterHook& levelMeterHook()
{
    // Built at first use and kept until the program ends, so setLevelMeterHook and
    // setVisibleLevelMeter meet at one hook whichever of them runs first.
    static EditCommand::LevelMeterHook hook;
    return hook;
}

} // namespace

void EditCommand::setLevelMeterHook(LevelMeterHook hook)
{
    levelMeterHook() = std::move(hook);
}

void EditCommand::setVisibleLevelMeter(bool enable)
{
    System::Log::info("Edit::EditCommand::setVisibleLevelMeter", "set visible level meter enable=%d", enable ? 1 : 0);
    // An installed hook takes over completely, and the player's flag is then not touched here.
    // With neither a hook nor a render service the call only logs.
    if (const LevelMeterHook& hook = levelMeterHook())
        hook(enable);
    else if (Render::RenderService* render = Render::RenderService::current())
        render->getPlayer().visibleLevelMeter = enable ? 1 : 0;
}

namespace {

EditCommand::TimelineOptionHook& timelineOptionHook()
{
    static EditCommand::TimelineOptionHook hook;
    return hook;
}

} // namespace

void EditCommand::setTimelineOptionHook(TimelineOptionHook hook)
{
    // Replaces the earlier hook, and an empty one removes it. setTempoGrid and setWaveform share
    // it and are told apart by the TimelineOption they pass.
    timelineOptionHook() = std::move(hook);
}

void EditCommand::setTempoGrid(bool enable)
{
    System::Log::info("Edit::EditCommand::setTempoGrid", "set tempo grid enable=%d", enable ? 1 : 0);
    // There is no second place to store the state as with the level meter: without a hook this
    // changes nothing.
    if (const TimelineOptionHook& hook = timelineOptionHook())
        hook(TimelineOption::TempoGrid, enable);
}

void EditCommand::setWaveform(bool enable)
{
    System::Log::info("Edit::EditCommand::setWaveform", "set waveform enable=%d", enable ? 1 : 0);
    if (const TimelineOptionHook& hook = timelineOptionHook())
        hook(TimelineOption::Waveform, enable);
}

// ---- object menus ----

void EditCommand::insertObjectEditMenu(EditService& edit, Window::BaseMenu& menu)
{
    // The enabled states are worked out once, while the menu is built. The entries hold no objects
    // and the commands look up their targets again when chosen, so a state that has gone stale
    // ends at worst in an early return.
    const bool hasTarget = !getTargets(*edit.getCurrentScene()).objects.empty();
    menu.insertItem(L"切り取り", [] { cutObject(false); }).setEnabled(hasTarget);
    menu.insertItem(L"コピー", [] { copyObject(); }).setEnabled(hasTarget);
    // Pasting depends on the clipboard and not on a target, so it stays available with nothing
    // selected.
    menu.insertItem(L"貼り付け", [] { pasteObject(); }).setEnabled(!edit.getClipboard().empty());
    menu.insertItem(L"削除", [] { deleteObject(); }).setEnabled(hasTarget);
    menu.insertItem(L"複製", [] { duplicateObject(); }).setEnabled(hasTarget);
}

void EditCommand::insertObjectGroupMenu(EditService& edit, Window::BaseMenu& menu)
{
    const Scene& scene = *edit.getCurrentScene();
    const std::vector<ObjectPointer>& selected = scene.selection.objects;
    menu.insertItem(L"グループ化", [] { setGroup(); }).setEnabled(selected.size() >= 2);
    // Ungrouping is offered when every selected object has a group, so one ungrouped object among
    // three disables it. The focused object decides when nothing is selected, in line with
    // getTargets. std::all_of is true for an empty list, hence the test for an empty selection
    // before it.
    bool canClear = false;
    if (!selected.empty())
        canClear = std::all_of(selected.begin(), selected.end(), [](const ObjectPointer& o) { return o->group; });
    else if (const auto& focus = scene.getFocusObject(); focus && focus->layerIndex != -1)
        canClear = focus->group != nullptr;
    menu.insertItem(L"グループ解除", [] { clearGroup(); }).setEnabled(canClear);
}

} // namespace Edit
