#pragma once

// An undo item over one target and one record type. The record type gives
// the state it keeps and three static operations:
//     static void store(Record& record, const Target& target);
//     static void restore(const Record& record, Edit::UpdateSection& scope,
//                         const std::shared_ptr<Target>& target); // sets flags
//     static bool commit(Record& before, Record& after);          // changed?
// The item holds its target by shared pointer, so a deleted object, a
// detached layer setting or a removed effect lives as long as an item that
// can bring it back.

#include "undo/UndoItem.h"

#include <memory>
#include <utility>

namespace Undo {

template <class Target, class Record>
class UndoItemTemplate : public UndoItem {
public:
    explicit UndoItemTemplate(std::shared_ptr<Target> itemTarget) : target(std::move(itemTarget)) {}

    bool commit() override
    {
        storeAfter();
        return Record::commit(before, after);
    }
    void storeBefore() override { Record::store(before, *target); }
    void storeAfter() override { Record::store(after, *target); }
    void undo(Edit::UpdateSection& scope) override { Record::restore(before, scope, target); }
    void redo(Edit::UpdateSection& scope) override { Record::restore(after, scope, target); }

    std::shared_ptr<Target> target;
    Record before;
    Record after;
};

} // namespace Undo
