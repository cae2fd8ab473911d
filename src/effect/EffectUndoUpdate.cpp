/*
 * Takes copies of an effect's item values and two flags, reduces a before and after pair to what
 * changed, and writes a record back. The order is store for each state, then commit once on the
 * pair, then restore from either record. Slots are matched to items by index alone, so item order
 * has to stay the same as well as the count.
 */
#include "effect/EffectUndoUpdate.h"

#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemText.h"
#include "system/Exception.h"

namespace Effect {

namespace {

void checkItemCount(std::size_t slots, std::size_t items, const char* place)
{
    if (slots != items)
        throw System::makeException(place, "different number of items.", nullptr);
}

} // namespace

void EffectUndoUpdate::store(EffectUndoUpdate& record, const EffectBase& effect)
{
    record.items.clear();
    record.items.reserve(effect.items.size());
    for (const EffectItem* item : effect.items)
        record.items.push_back(item->clone());
    record.disable = effect.disable ? 1 : 0;
    record.lock = effect.lock ? 1 : 0;
}

void EffectUndoUpdate::restore(const EffectUndoUpdate& record, Edit::UpdateSection& scope,
                               const std::shared_ptr<EffectBase>& effect)
{
    // Checked before anything is written, so a mismatch leaves the effect and the scope untouched.
    checkItemCount(record.items.size(), effect->items.size(), "Effect::EffectUndoUpdate::restore");
    scope.updateEffect = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.updateTextSetting = true;
    for (std::size_t index = 0; index < record.items.size(); ++index) {
        if (record.items[index])
            effect->items[index]->copyFrom(*record.items[index]);
    }
    effect->disable = record.disable != 0;
    effect->lock = record.lock != 0;
}

bool EffectUndoUpdate::commit(EffectUndoUpdate& before, EffectUndoUpdate& after)
{
    checkItemCount(before.items.size(), after.items.size(), "Effect::EffectUndoUpdate::commit");
    bool changed = false;
    for (std::size_t index = 0; index < before.items.size(); ++index) {
        auto& old = before.items[index];
        auto& now = after.items[index];
        if (!old || !now)
            continue;
        // Has to come before the text is cut, since a text item's isEqual compares only the text
        // and not the edit range.
        if (old->isEqual(*now)) {
            old.reset();
            now.reset();
            continue;
        }
        changed = true;
        // A second commit on the same pair would lose the range: "c" and "X", cut from "abcd" and
        // "abXd", have no common ends, so prefix 2 and suffix 1 would be overwritten with 0.
        if (old->kind == ItemKind::Text)
            EffectItemText::setEditRange(old->to<EffectItemText>(), now->to<EffectItemText>());
    }
    // When only a flag differs, each compared slot has been emptied and the result is still true.
    return changed || before.disable != after.disable || before.lock != after.lock;
}

bool EffectUndoUpdate::hasOnlyEffectItem(const EffectUndoUpdate& record, const EffectBase& effect,
                                         const EffectItem* item)
{
    checkItemCount(record.items.size(), effect.items.size(), "Effect::EffectUndoUpdate::hasOnlyEffectItem");
    bool found = false;
    for (std::size_t index = 0; index < record.items.size(); ++index) {
        if (!record.items[index])
            continue;
        if (effect.items[index] != item)
            return false;
        found = true;
    }
    // False for a record with no copies left, such as one where only a flag changed.
    return found;
}

} // namespace Effect
