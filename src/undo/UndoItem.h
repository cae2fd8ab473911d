#pragma once

// One recorded change of one target: the state before the edit (captured
// when the item is pushed, before the caller changes anything) and the state
// after it (captured when the group is committed). Undo puts the before
// state back, redo the after state; both tell the open edit scope what to
// refresh.

namespace Edit {
class UpdateSection;
}

namespace Undo {

class UndoItem {
public:
    UndoItem() = default;
    virtual ~UndoItem() = default;
    UndoItem(const UndoItem&) = delete;
    UndoItem& operator=(const UndoItem&) = delete;

    // Captures the after state and returns whether the target changed; it
    // may drop what an unchanged part would need.
    virtual bool commit() = 0;
    virtual void storeBefore() = 0;
    virtual void storeAfter() = 0;
    // Restore the before / after state and set the scope's refresh flags.
    virtual void undo(Edit::UpdateSection& scope) = 0;
    virtual void redo(Edit::UpdateSection& scope) = 0;
};

} // namespace Undo
