#pragma once

// Mix-in base of the classes that work on the open project: holds the pointer
// of the edit service that exists when the object is made (null when none
// does). It neither makes the service nor keeps it alive; start-up's holder
// does, and makes it before every pane and menu that uses it.

#include "edit/EditService.h"

namespace Edit {

class EditInstance {
protected:
    EditInstance() : edit_(EditService::current()) {}

    EditService* getEditService() const { return edit_; }

    EditService* edit_;
};

} // namespace Edit
