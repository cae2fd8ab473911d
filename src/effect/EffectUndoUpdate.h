#pragma once

// The undo record of an effect's values: one copy per item of the effect (a
// slot is emptied at commit when its item did not change), the disable flag
// and the lock flag. The hide flag is not recorded. The effect must keep its
// number of items while a record refers to it: every operation that finds
// another number throws "different number of items.".

#include "undo/UndoItemTemplate.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Edit {
class UpdateSection;
}

namespace Effect {

class EffectBase;
class EffectItem;

struct EffectUndoUpdate {
    std::vector<std::unique_ptr<EffectItem>> items;
    std::uint8_t disable = 0;
    std::uint8_t lock = 0;

    // A copy of every item in item order, and both flags.
    static void store(EffectUndoUpdate& record, const EffectBase& effect);
    // Copies every kept item back into the effect's item at the same index
    // (others stay as they are now), sets both flags and the scope's effect,
    // time, colour and text refresh flags.
    static void restore(const EffectUndoUpdate& record, Edit::UpdateSection& scope,
                        const std::shared_ptr<EffectBase>& effect);
    // Empties the slots whose two copies are equal; a changed text keeps
    // only its changed range. True when an item or a flag changed.
    static bool commit(EffectUndoUpdate& before, EffectUndoUpdate& after);
    // Whether the record keeps a copy of item and of no other item.
    static bool hasOnlyEffectItem(const EffectUndoUpdate& record, const EffectBase& effect, const EffectItem* item);
};

using EffectUpdateItem = Undo::UndoItemTemplate<EffectBase, EffectUndoUpdate>;

} // namespace Effect
