/*
 * Captures, puts back and compares the state behind each kind of undoable change to objects and
 * layers. store copies the present values into a record, restore applies a record to the live
 * object or layer, and commit tells whether the before and after records differ. Changes of layer
 * or layer order go through the scene, and most restores then raise flags on the edit scope for
 * what must be refreshed. Several object restores also mark the layer slot the object is on, which
 * has to be found while the object still carries its old layer index.
 */
#include "edit/ObjectUndo.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"

namespace Edit {

namespace {

// The slot of the object's layer in the scope's scene, or null when the
// index has none (the shared empty layer is never marked).
SceneLayer* findSlot(UpdateSection& scope, std::int32_t layerIndex)
{
    // An object off the timeline carries -1 and gets null here, so callers simply skip the
    // marking.
    if (!scope.scene || !isValidLayerIndex(layerIndex) ||
        static_cast<std::size_t>(layerIndex) >= scope.scene->getLayers().size())
        return nullptr;
    return &scope.scene->getLayerSlot(layerIndex);
}

// Shared by the effect, flag and layer-range records. updateLayer is not among these flags, so a
// record that needs it sets it itself.
void setObjectFlags(UpdateSection& scope)
{
    scope.updateEffect = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.updateTextSetting = true;
}

} // namespace

// ---- ObjectUndoUpdate ----

void ObjectUndoUpdate::store(ObjectUndoUpdate& record, const Object& object)
{
    record.layerIndex = object.layerIndex;
    record.start = object.start;
    record.end = object.end;
    // No offsets are stored as no value, which commit counts as size 0 and restore takes as
    // leaving the object's offsets alone.
    if (object.sectionOffsets.empty())
        record.sections.reset();
    else
        record.sections = object.sectionOffsets;
}

void ObjectUndoUpdate::restore(const ObjectUndoUpdate& record, UpdateSection& scope,
                               const std::shared_ptr<Object>& object)
{
    object->start = record.start;
    object->end = record.end;
    // Looked up before setObjectLayer below, so the mark lands on the layer the object is leaving.
    // The changed start can break the slot's order, hence the sort.
    if (SceneLayer* slot = findSlot(scope, object->layerIndex)) {
        slot->sortNeeded = 1;
        if (object->layerRange)
            slot->rangesNeeded = 1;
    }
    if (record.layerIndex != object->layerIndex && scope.scene)
        scope.scene->setObjectLayer(object, record.layerIndex);
    if (record.sections)
        object->sectionOffsets = *record.sections;
    scope.updateLayer = true;
    scope.updateSection = true;
    scope.updateTimeSetting = true;
}

// Needs both records stored, since it may strip the offsets from the two of them. Offsets going
// from {10, 20} to {15, 25} keep their count, so both lists stay and the change counts even with
// equal frames. From {10, 20} to {10} the lists are dropped and only start, end and layer decide.
bool ObjectUndoUpdate::commit(ObjectUndoUpdate& before, ObjectUndoUpdate& after)
{
    const std::size_t a = after.sections ? after.sections->size() : 0;
    const std::size_t b = before.sections ? before.sections->size() : 0;
    if (a == b && a > 0 && *after.sections != *before.sections)
        return true;
    // Unshifted, or changed in number (another record's business): neither
    // undo nor redo touches the offsets.
    before.sections.reset();
    after.sections.reset();
    return before.start != after.start || before.end != after.end || before.layerIndex != after.layerIndex;
}

// ---- ObjectUndoCreateDelete ----

void ObjectUndoCreateDelete::store(ObjectUndoCreateDelete& record, const Object& object)
{
    record.layerIndex = object.layerIndex;
}

void ObjectUndoCreateDelete::restore(const ObjectUndoCreateDelete& record, UpdateSection& scope,
                                     const std::shared_ptr<Object>& object)
{
    // A layer of -1 takes the object off the timeline. It is not erased from the slot's list here;
    // the slot is marked for removal instead.
    if (record.layerIndex == -1) {
        if (SceneLayer* slot = findSlot(scope, object->layerIndex)) {
            slot->removeNeeded = 1;
            if (object->layerRange)
                slot->rangesNeeded = 1;
        }
        // Must follow the slot lookup above, which needs the old index to find the layer to mark.
        object->layerIndex = -1;
    } else if (scope.scene) {
        scope.scene->setObjectLayer(object, record.layerIndex);
    }
    scope.updateLayer = true;
}

bool ObjectUndoCreateDelete::commit(ObjectUndoCreateDelete& before, ObjectUndoCreateDelete& after)
{
    return before.layerIndex != after.layerIndex;
}

// ---- ObjectUndoSection ----

void ObjectUndoSection::store(ObjectUndoSection& record, const Object& object)
{
    record.sectionOffsets = object.sectionOffsets;
}

void ObjectUndoSection::restore(const ObjectUndoSection& record, UpdateSection& scope,
                                const std::shared_ptr<Object>& object)
{
    // The whole list is replaced, so an empty record removes the sections, unlike in
    // ObjectUndoUpdate, where nothing stored means nothing touched.
    object->sectionOffsets = record.sectionOffsets;
    scope.updateSection = true;
    scope.updateTimeSetting = true;
}

bool ObjectUndoSection::commit(ObjectUndoSection& before, ObjectUndoSection& after)
{
    return before.sectionOffsets != after.sectionOffsets;
}

// ---- ObjectUndoGroup ----

void ObjectUndoGroup::store(ObjectUndoGroup& record, const Object& object)
{
    record.group = object.group;
}

void ObjectUndoGroup::restore(const ObjectUndoGroup& record, UpdateSection&, const std::shared_ptr<Object>& object)
{
    // Leaving before joining keeps the member sets in step with the object's group pointer, which
    // a plain assignment would not do. With a null group in the record the object ends up
    // ungrouped. No refresh flag is raised for this change.
    object->leaveGroup();
    if (record.group)
        object->joinGroup(record.group);
}

bool ObjectUndoGroup::commit(ObjectUndoGroup& before, ObjectUndoGroup& after)
{
    return before.group != after.group;
}

// ---- ObjectUndoEffect ----

void ObjectUndoEffect::store(ObjectUndoEffect& record, const Object& object)
{
    record.effects = object.effects;
}

void ObjectUndoEffect::restore(const ObjectUndoEffect& record, UpdateSection& scope,
                               const std::shared_ptr<Object>& object)
{
    // The record shares the effects with the object, so this brings back which effects there are
    // and their order, not the values inside them.
    object->effects = record.effects;
    setObjectFlags(scope);
}

bool ObjectUndoEffect::commit(ObjectUndoEffect& before, ObjectUndoEffect& after)
{
    // Compares pointers in order: adding, removing or reordering effects counts as a change, while
    // editing a value inside one does not.
    return before.effects != after.effects;
}

// ---- ObjectUndoFlag ----

void ObjectUndoFlag::store(ObjectUndoFlag& record, const Object& object)
{
    record.clipping = object.clipping;
    record.camera = object.camera;
}

void ObjectUndoFlag::restore(const ObjectUndoFlag& record, UpdateSection& scope, const std::shared_ptr<Object>& object)
{
    object->clipping = record.clipping;
    object->camera = record.camera;
    setObjectFlags(scope);
}

bool ObjectUndoFlag::commit(ObjectUndoFlag& before, ObjectUndoFlag& after)
{
    return before.clipping != after.clipping || before.camera != after.camera;
}

// ---- ObjectUndoLayerRange ----

void ObjectUndoLayerRange::store(ObjectUndoLayerRange& record, const Object& object)
{
    // The first effect must have a layer-range item, since its pointer is used directly. An object
    // without effects is recorded as 0, and restore then has nothing to write to.
    record.layerCount = object.effects.empty() ? 0 : object.effects.front()->getLayerRange()->value;
}

void ObjectUndoLayerRange::restore(const ObjectUndoLayerRange& record, UpdateSection& scope,
                                   const std::shared_ptr<Object>& object)
{
    // The slot is marked because the count decides how many layers the object's range covers.
    if (SceneLayer* slot = findSlot(scope, object->layerIndex))
        slot->rangesNeeded = 1;
    if (!object->effects.empty())
        object->effects.front()->getLayerRange()->value = record.layerCount;
    // Set here because setObjectFlags leaves it out.
    scope.updateLayer = true;
    setObjectFlags(scope);
}

bool ObjectUndoLayerRange::commit(ObjectUndoLayerRange& before, ObjectUndoLayerRange& after)
{
    return before.layerCount != after.layerCount;
}

// ---- LayerUndoUpdate ----

void LayerUndoUpdate::store(LayerUndoUpdate& record, const Layer& layer)
{
    record.hide = layer.hide;
    record.lock = layer.lock;
    record.name = layer.name;
}

void LayerUndoUpdate::restore(const LayerUndoUpdate& record, UpdateSection& scope, const std::shared_ptr<Layer>& layer)
{
    layer->hide = record.hide;
    layer->lock = record.lock;
    layer->name = record.name;
    // Name, hide and lock do not move anything, so updateLayer stays untouched, unlike in the two
    // layer records below.
    scope.notifyObject = true;
    scope.notifyLayer = true;
    scope.updateTimeSetting = true;
}

bool LayerUndoUpdate::commit(LayerUndoUpdate& before, LayerUndoUpdate& after)
{
    return before.hide != after.hide || before.lock != after.lock || before.name != after.name;
}

// ---- LayerUndoMove ----

void LayerUndoMove::store(LayerUndoMove& record, const Layer& layer)
{
    record.layerIndex = layer.index;
}

void LayerUndoMove::restore(const LayerUndoMove& record, UpdateSection& scope, const std::shared_ptr<Layer>& layer)
{
    // The move starts from the layer's present index rather than a stored one, so the same code
    // serves undo and redo.
    if (scope.scene)
        scope.scene->moveLayer(layer->index, record.layerIndex);
    scope.updateLayer = true;
    scope.notifyObject = true;
    scope.notifyLayer = true;
    scope.updateTimeSetting = true;
}

bool LayerUndoMove::commit(LayerUndoMove& before, LayerUndoMove& after)
{
    return before.layerIndex != after.layerIndex;
}

// ---- LayerUndoCreateDelete ----

void LayerUndoCreateDelete::store(LayerUndoCreateDelete& record, const Layer& layer)
{
    record.layerIndex = layer.index;
}

void LayerUndoCreateDelete::restore(const LayerUndoCreateDelete& record, UpdateSection& scope,
                                    const std::shared_ptr<Layer>& layer)
{
    if (scope.scene) {
        if (record.layerIndex != -1) {
            // The layer gets its index before it enters the scene, so it is already consistent
            // when insertLayer receives it.
            layer->index = record.layerIndex;
            scope.scene->insertLayer(record.layerIndex, layer);
        } else {
            // Deletion goes by the index the layer has now, as the record holds only -1 in this
            // case.
            scope.scene->deleteLayer(layer->index);
        }
    }
    scope.updateLayer = true;
    scope.notifyObject = true;
    scope.notifyLayer = true;
    scope.updateTimeSetting = true;
}

bool LayerUndoCreateDelete::commit(LayerUndoCreateDelete& before, LayerUndoCreateDelete& after)
{
    return before.layerIndex != after.layerIndex;
}

} // namespace Edit
