#pragma once

// Mix-in base of the classes that ask the renderer for frames or drive the
// player: holds the pointer of the render service that exists when the
// object is made (null when none does). It neither makes the service nor
// keeps it alive; start-up's holder does.

#include "render/RenderService.h"

namespace Render {

class RenderInstance {
protected:
    RenderInstance() : render_(RenderService::current()) {}

    RenderService* getRenderService() const { return render_; }

    RenderService* render_;
};

} // namespace Render
