#pragma once

// The undo records of objects and layer settings, one per kind of change.
// Each is the Record of an Undo::UndoItemTemplate (see there for the three
// operations); restore sets the edit scope's refresh flags its change needs.
// The "layer slot" of an object is the slot of its layer index in the scope's
// scene; an index with no slot marks nothing.

#include "undo/UndoItemTemplate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
}

namespace Edit {

class Group;
class Layer;
class Object;
class UpdateSection;

// Layer, start and end, and the section offsets when the object has any.
// The offsets stay in the records only when their count is the same before
// and after (a move or stretch shifted them); adding or removing sections is
// ObjectUndoSection's.
struct ObjectUndoUpdate {
    std::int32_t layerIndex = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::optional<std::vector<std::int32_t>> sections;

    static void store(ObjectUndoUpdate& record, const Object& object);
    static void restore(const ObjectUndoUpdate& record, UpdateSection& scope, const std::shared_ptr<Object>& object);
    static bool commit(ObjectUndoUpdate& before, ObjectUndoUpdate& after);
};

// Whether the object is on the timeline: its layer, or -1.
struct ObjectUndoCreateDelete {
    std::int32_t layerIndex = -1;

    static void store(ObjectUndoCreateDelete& record, const Object& object);
    static void restore(const ObjectUndoCreateDelete& record, UpdateSection& scope,
                        const std::shared_ptr<Object>& object);
    static bool commit(ObjectUndoCreateDelete& before, ObjectUndoCreateDelete& after);
};

struct ObjectUndoSection {
    std::vector<std::int32_t> sectionOffsets;

    static void store(ObjectUndoSection& record, const Object& object);
    static void restore(const ObjectUndoSection& record, UpdateSection& scope, const std::shared_ptr<Object>& object);
    static bool commit(ObjectUndoSection& before, ObjectUndoSection& after);
};

struct ObjectUndoGroup {
    std::shared_ptr<Group> group;

    static void store(ObjectUndoGroup& record, const Object& object);
    static void restore(const ObjectUndoGroup& record, UpdateSection& scope, const std::shared_ptr<Object>& object);
    static bool commit(ObjectUndoGroup& before, ObjectUndoGroup& after);
};

// The effect chain by identity: the effects themselves are not copied.
struct ObjectUndoEffect {
    std::vector<std::shared_ptr<Effect::EffectBase>> effects;

    static void store(ObjectUndoEffect& record, const Object& object);
    static void restore(const ObjectUndoEffect& record, UpdateSection& scope, const std::shared_ptr<Object>& object);
    static bool commit(ObjectUndoEffect& before, ObjectUndoEffect& after);
};

struct ObjectUndoFlag {
    std::uint8_t clipping = 0;
    std::uint8_t camera = 1;

    static void store(ObjectUndoFlag& record, const Object& object);
    static void restore(const ObjectUndoFlag& record, UpdateSection& scope, const std::shared_ptr<Object>& object);
    static bool commit(ObjectUndoFlag& before, ObjectUndoFlag& after);
};

// The layer count of the layer-range item of the object's first effect.
struct ObjectUndoLayerRange {
    std::int32_t layerCount = 0;

    static void store(ObjectUndoLayerRange& record, const Object& object);
    static void restore(const ObjectUndoLayerRange& record, UpdateSection& scope,
                        const std::shared_ptr<Object>& object);
    static bool commit(ObjectUndoLayerRange& before, ObjectUndoLayerRange& after);
};

struct LayerUndoUpdate {
    std::uint8_t hide = 0;
    std::uint8_t lock = 0;
    std::wstring name;

    static void store(LayerUndoUpdate& record, const Layer& layer);
    static void restore(const LayerUndoUpdate& record, UpdateSection& scope, const std::shared_ptr<Layer>& layer);
    static bool commit(LayerUndoUpdate& before, LayerUndoUpdate& after);
};

struct LayerUndoMove {
    std::int32_t layerIndex = 0;

    static void store(LayerUndoMove& record, const Layer& layer);
    static void restore(const LayerUndoMove& record, UpdateSection& scope, const std::shared_ptr<Layer>& layer);
    static bool commit(LayerUndoMove& before, LayerUndoMove& after);
};

// The layer's index, or -1 while the layer does not exist.
struct LayerUndoCreateDelete {
    std::int32_t layerIndex = -1;

    static void store(LayerUndoCreateDelete& record, const Layer& layer);
    static void restore(const LayerUndoCreateDelete& record, UpdateSection& scope, const std::shared_ptr<Layer>& layer);
    static bool commit(LayerUndoCreateDelete& before, LayerUndoCreateDelete& after);
};

using ObjectUpdateItem = Undo::UndoItemTemplate<Object, ObjectUndoUpdate>;
using ObjectCreateDeleteItem = Undo::UndoItemTemplate<Object, ObjectUndoCreateDelete>;
using ObjectSectionItem = Undo::UndoItemTemplate<Object, ObjectUndoSection>;
using ObjectGroupItem = Undo::UndoItemTemplate<Object, ObjectUndoGroup>;
using ObjectEffectItem = Undo::UndoItemTemplate<Object, ObjectUndoEffect>;
using ObjectFlagItem = Undo::UndoItemTemplate<Object, ObjectUndoFlag>;
using ObjectLayerRangeItem = Undo::UndoItemTemplate<Object, ObjectUndoLayerRange>;
using LayerUpdateItem = Undo::UndoItemTemplate<Layer, LayerUndoUpdate>;
using LayerMoveItem = Undo::UndoItemTemplate<Layer, LayerUndoMove>;
using LayerCreateDeleteItem = Undo::UndoItemTemplate<Layer, LayerUndoCreateDelete>;

} // namespace Edit
