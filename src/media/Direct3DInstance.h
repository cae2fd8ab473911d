#pragma once

// Mix-in base of the classes that draw: holds the pointer of the Direct3D
// service that exists when the object is made. It neither makes the service
// nor keeps it alive; start-up's holder does.

#include "media/Direct3DService.h"

namespace Media {

class Direct3DInstance {
protected:
    Direct3DInstance() : direct3D(Direct3DService::current()) {}

    Direct3DService* direct3D;
};

} // namespace Media
