/*
 * Detached object copies pass through here from block to timeline. pushCopy fills the list,
 * getObjectListRange reduces it to one frame span per layer, and findCollision tests such a span
 * against a scene's layer. paste resolves collisions by moving later in time, while canInsert
 * leaves the time alone and raises the layer delta for its caller. insert tests no collisions
 * itself, so the deltas it gets must already have been checked. The cached range ties these steps
 * together: paste refreshes it, canInsert fills it when it is empty, and insert drops the layer
 * spans at the end.
 */
#include "edit/ObjectBlock.h"

#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/GroupNumberMap.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "undo/UndoService.h"

#include <algorithm>
#include <string>

namespace Edit {

ObjectListRange getObjectListRange(const std::vector<std::shared_ptr<Object>>& objects)
{
    ObjectListRange range;
    if (objects.empty())
        return range;
    const Object& first = *objects.front();
    // Seeded from the first object because the zeros of a fresh range would pull every minimum
    // down to 0.
    range.firstLayer = range.lastLayer = first.layerIndex;
    range.firstFrame = first.start;
    range.lastFrame = first.end;
    for (const auto& object : objects) {
        range.firstLayer = std::min(range.firstLayer, object->layerIndex);
        range.lastLayer = std::max(range.lastLayer, object->layerIndex);
        range.firstFrame = std::min(range.firstFrame, object->start);
        range.lastFrame = std::max(range.lastFrame, object->end);
        // The first object of a layer creates its span and later ones widen it. Objects at 10 to
        // 20 and 40 to 50 on one layer give a single span of 10 to 50.
        auto [entry, made] =
            range.layerRanges.try_emplace(object->layerIndex, ObjectListRange::LayerRange{object->start, object->end});
        if (!made) {
            entry->second.firstStart = std::min(entry->second.firstStart, object->start);
            entry->second.lastEnd = std::max(entry->second.lastEnd, object->end);
        }
    }
    return range;
}

void ObjectBlock::pushCopy(const Object& object)
{
    auto copy = std::make_shared<Object>();
    copy->registry = object.registry;
    copy->clipping = object.clipping;
    copy->camera = object.camera;
    copy->layerIndex = object.layerIndex;
    copy->start = object.start;
    copy->end = object.end;
    copy->sectionOffsets = object.sectionOffsets;
    // The group pointer only: a detached copy is no member, so the group's
    // member set keeps listing timeline objects alone.
    copy->group = object.group;
    EffectManager::copyEffectList(object, *copy);
    // Only the list grows here; range keeps its old values. After adding to a block whose spans
    // are already computed, call updateRange before canInsert.
    objects.push_back(std::move(copy));
}

const ObjectListRange& ObjectBlock::updateRange()
{
    range = getObjectListRange(objects);
    return range;
}

bool ObjectBlock::findCollision(const Scene& scene, std::int32_t layer, std::int32_t start, std::int32_t end,
                                std::int32_t& collidingEnd)
{
    const SceneLayer& slot = scene.getLayer(layer);
    // The last object on the layer starting at or before end; objects that
    // left the layer in an open scope are passed over.
    for (auto at = slot.upperBound(end); at != slot.objects.begin();) {
        --at;
        if ((*at)->layerIndex != layer)
            continue;
        // Both ends are inclusive, so an object ending at start still collides. The nearest
        // earlier object settles the answer, which relies on objects of one layer not overlapping
        // each other.
        if ((*at)->end < start)
            return false;
        collidingEnd = (*at)->end;
        return true;
    }
    return false;
}

void ObjectBlock::paste(std::int32_t layer, std::int32_t frame, bool selectFirst)
{
    EditService* edit = EditService::current();
    if (!edit || objects.empty())
        return;
    const Scene& scene = *edit->getCurrentScene();
    updateRange();
    // A block on layers 2 to 4 pasted at layer 7 gets a delta of 5 and ends on layer 9.
    const std::int32_t layerDelta = layer - range.firstLayer;
    // A block that would reach past the last layer is not pasted (logged).
    if (static_cast<std::int64_t>(range.lastLayer) + layerDelta > kMaxLayerIndex || layer < 0) {
        System::Log::warn("Edit::ObjectBlock::paste", "no room for layers %d to %d at layer %d", range.firstLayer,
                          range.lastLayer, layer);
        return;
    }
    std::int64_t frameDelta = static_cast<std::int64_t>(frame) - range.firstFrame;
    // Each collision ends at or after the tested start, so the delta grows by at least 1 per round
    // and the search only moves forward. A span of 10 to 30 with delta 5 covers 15 to 35; an
    // object ending at 20 makes the delta 20 + 1 - 10 = 11, and the span then starts at 21.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [blockLayer, span] : range.layerRanges) {
            std::int32_t collidingEnd = 0;
            if (findCollision(scene, blockLayer + layerDelta, static_cast<std::int32_t>(span.firstStart + frameDelta),
                              static_cast<std::int32_t>(span.lastEnd + frameDelta), collidingEnd)) {
                // Start this layer's span right after the colliding object and
                // test every layer again.
                frameDelta = static_cast<std::int64_t>(collidingEnd) + 1 - span.firstStart;
                moved = true;
                break;
            }
        }
    }
    insert(layerDelta, static_cast<std::int32_t>(frameDelta), selectFirst);
}

bool ObjectBlock::canInsert(const Scene& scene, std::int32_t frameDelta, std::int32_t& layerDelta)
{
    // Spans are reused between calls, so a caller can retry with the raised layerDelta without
    // recomputing them.
    if (range.layerRanges.empty() && !objects.empty())
        updateRange();
    for (const auto& [blockLayer, span] : range.layerRanges) {
        std::int32_t collidingEnd = 0;
        if (findCollision(scene, blockLayer + layerDelta, span.firstStart + frameDelta, span.lastEnd + frameDelta,
                          collidingEnd)) {
            // Raised once per call, whatever the number of colliding layers, because the first
            // collision returns. The caller decides whether the new layer is still allowed.
            ++layerDelta;
            return false;
        }
    }
    return true;
}

bool ObjectBlock::canInsert(std::int32_t frameDelta, std::int32_t& layerDelta)
{
    EditService* edit = EditService::current();
    if (!edit)
        return true;
    return canInsert(*edit->getCurrentScene(), frameDelta, layerDelta);
}

void ObjectBlock::insert(std::int32_t layerDelta, std::int32_t frameDelta, bool selectFirst)
{
    EditService* edit = EditService::current();
    if (!edit || objects.empty())
        return;
    // Every copy must land on a layer the model allows: refuse the whole
    // block before anything changes rather than leave part of it placed.
    for (const auto& source : objects) {
        // The sum is taken in 64 bits so that a large delta cannot wrap into the valid range.
        const std::int64_t layer = static_cast<std::int64_t>(source->layerIndex) + layerDelta;
        if (layer < 0 || layer > kMaxLayerIndex) {
            const std::string note = "layer=" + std::to_string(layer);
            throw System::makeException("Edit::ObjectBlock::insert", "invalid layer index.", note.c_str());
        }
    }
    UpdateSection scope(*edit);
    scope.beginUndo();
    scope.updateLayer = true;
    scope.updateSection = true;
    scope.notifyObject = true;
    scope.updateTimeSetting = true;
    Undo::UndoService* undo = edit->getUndoService();
    Scene& scene = *scope.scene;
    GroupNumberMap groups;
    std::shared_ptr<Object> first;
    for (const auto& source : objects) {
        const std::shared_ptr<Object> object =
            scene.createObject(source->layerIndex + layerDelta, source->start + frameDelta, source->end + frameDelta);
        object->clipping = source->clipping;
        object->camera = source->camera;
        object->sectionOffsets = source->sectionOffsets;
        EffectManager::copyEffectList(*source, *object);
        if (object->layerRange)
            scene.getLayerSlot(object->layerIndex).rangesNeeded = 1;
        if (undo)
            undo->pushObjectCreate(object);
        if (source->group) {
            // Sources that share a group pointer get the same number and so the same new group.
            // The map lives for one insert, which keeps a second insert of the block in groups of
            // its own.
            const std::shared_ptr<Group>& group = groups.getGroup(groups.getNumber(source->group.get()));
            // Recorded before joinGroup so that the state to go back to has no group.
            if (undo)
                undo->pushObjectGroup(object);
            object->joinGroup(group);
        }
        if (!first)
            first = object;
    }
    // The focus notification is raised only when the focus really changes.
    if (selectFirst && first && scene.getFocusObject() != first) {
        scene.setFocusObject(first);
        scope.notifyFocus = true;
    }
    // Empty spans make the next canInsert recompute the range from the objects.
    range.layerRanges.clear();
}

} // namespace Edit
