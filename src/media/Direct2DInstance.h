#pragma once

// Mix-in base of the classes that draw in 2-D: holds the pointer of the
// Direct2D service that exists when the object is made (null when none
// does). It neither makes the service nor keeps it alive; start-up's holder
// does.

#include "media/Direct2DService.h"

namespace Media {

class Direct2DInstance {
protected:
    Direct2DInstance() : direct2D_(Direct2DService::current()) {}

    Direct2DService* getDirect2DService() const { return direct2D_; }

    Direct2DService* direct2D_;
};

} // namespace Media
