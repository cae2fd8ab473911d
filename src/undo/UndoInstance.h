#pragma once

// Mix-in base of the classes that record edits for undo: holds the pointer of
// the undo service that exists when the object is made (null when none does).
// It neither makes the service nor keeps it alive; start-up's holder does.

#include "undo/UndoService.h"

namespace Undo {

class UndoInstance {
protected:
    UndoInstance() : undo_(UndoService::current()) {}

    UndoService* getUndoService() const { return undo_; }

    UndoService* undo_;
};

} // namespace Undo
